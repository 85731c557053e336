/*
 * Pins the byte layout of preset files and of the state blobs inside them, and how both decoders
 * treat damaged input. Small helpers assemble expected or broken bytes by hand, so that a mistake
 * shared by an encoder and its decoder still shows. The preset tests wrap metadata text and a
 * state into a file and compare what decoding gives; the blob tests cover valid, shortened and
 * damaged input and check the kind of error reported. The golden test joins both layers by taking
 * a blob through a file and back.
 */
#include "framework/standalone/preset_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbo {
namespace {

// The golden bytes below embed this id, lowest byte first, so a change of the text breaks both
// that test and the hash test.
constexpr std::uint64_t kKorvelId = plugin_id("bklm.korvel");

std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            // One step back and the loop's two forward move past a single space: in "53 01" the
            // space at index 2 leads to 1 and then 3. At index 0 the unsigned value wraps and
            // comes round to 1.
            --i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Shifting instead of copying memory makes the result independent of the host's byte order: 17
// gives 11 00 00 00 in hex.
std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

std::string le64(std::uint64_t v) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

PresetMeta tagged(std::vector<std::string> tags) {
    PresetMeta meta;
    meta.tags = std::move(tags);
    return meta;
}

PresetMeta named(std::string uuid, std::string name) {
    PresetMeta meta;
    meta.uuid = std::move(uuid);
    meta.name = std::move(name);
    return meta;
}

// A preset file around the given metadata text and state, built by hand.
std::string raw_preset(std::string_view meta, std::string_view state = "") {
    // Both lengths count the bytes really passed in, so the result is consistent until a test cuts
    // or replaces a part. Empty metadata and state leave 12 bytes of head and 8 of state length,
    // 20 in all.
    return "NMPS" + le32(1) + le32(static_cast<std::uint32_t>(meta.size())) + std::string(meta) +
           le64(state.size()) + std::string(state);
}

TEST(PluginId, IsFnv1a64OfTheIdText) {
    static_assert(plugin_id("") == 0xcbf29ce484222325ULL);
    static_assert(plugin_id("abc") == 0xe71fa2190541574bULL);
    EXPECT_EQ(kKorvelId, 0x17a63eb291e197deULL);
}

TEST(PresetFile, EncodesTheGoldenBytes) {
    const StateValue values[] = {{7, 0.5}};
    const auto blob = StateBlob::encode(kKorvelId, values, "{}", "");
    const auto file = PresetFile::encode(named("u", "Kick"), blob);
    const auto expected = from_hex(
        "4e4d5053 01000000 11000000"                     // magic, version, metadata length 17
        "757569643d750a 6e616d653d4b69636b0a"            // "uuid=u\n" "name=Kick\n"
        "3200000000000000"                               // state length 50
        "4f415354 01000000 de97e191b23ea617 01000000"    // magic, version, plug-in id, one value
        "07000000 000000000000e03f"                      // host id 7, 0.5
        "0200000000000000 7b7d"                          // first block "{}"
        "0000000000000000");                             // empty second block
    // The sum is 12 bytes of head, 17 of metadata, 8 of state length and 50 of state. The state
    // itself is 20 of head, 12 for the one value, 10 for the first block and 8 for the empty
    // second one.
    ASSERT_EQ(file.size(), 87u);
    EXPECT_EQ(file, expected);

    const auto view = PresetFile::decode(file);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->meta, (named("u", "Kick")));
    EXPECT_EQ(view->state, blob);
    const auto decoded = StateBlob::decode(view->state, kKorvelId);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (StateBlob{.values = {{7, 0.5}}, .plugin_state = "{}", .extra_state = ""}));
}

TEST(PresetFile, WritesEveryFieldAndReadsItBack) {
    auto meta = named("id", "Snare\nTwo");
    meta.category = "Drums";
    meta.comment = "\r\n";
    meta.tags = {"a,b", "c"};
    meta.is_default = true;
    const auto file = PresetFile::encode(meta, "state");
    // Line breaks are dropped from values because each field takes one line, and commas from tags
    // because a comma separates them. A comment of line breaks alone still writes its key, while
    // the unset author writes no line.
    EXPECT_EQ(file, raw_preset("uuid=id\nname=SnareTwo\ncategory=Drums\ncomment=\ntags=ab,c\ndefault=1\n", "state"));
    const auto view = PresetFile::decode(file);
    ASSERT_TRUE(view);
    meta.name = "SnareTwo";
    meta.comment.clear();
    meta.tags = {"ab", "c"};
    EXPECT_EQ(view->meta, meta);
    EXPECT_EQ(view->state, "state");
    const auto owned = decode_preset_file(file);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->state, "state");
}

TEST(PresetFile, TagListsThatCleanToNothing) {
    // A single tag that cleans to nothing writes no line, since "tags=" would read back as one
    // empty tag. Two empty tags still have the comma between them, so their line stays.
    EXPECT_EQ(PresetFile::encode(tagged({","}), ""), raw_preset(""));
    EXPECT_EQ(PresetFile::encode(tagged({"", ""}), ""), raw_preset("tags=,\n"));
}

TEST(PresetFile, ReadsMetadataLines) {
    struct Case {
        const char* label;
        std::string_view text;
        std::string name;
        std::vector<std::string> tags;
        bool is_default;
        std::string author;
    };
    // A carriage return is cut only in front of a line feed: "name=x\r\n" gives "x", but an
    // unterminated "name=x\r" keeps it in the value.
    const Case cases[] = {
        {"value keeps later equals signs", "name=a=b\n", "a=b", {}, false, ""},
        {"keys are exact and untrimmed", "Name=x\nname =x\nname\n", "", {}, false, ""},
        {"crlf line", "name=x\r\n", "x", {}, false, ""},
        {"last line keeps its carriage return", "name=x\r", "x\r", {}, false, ""},
        {"last line wins", "name=a\nname=b\n", "b", {}, false, ""},
        {"default only for 1", "default=1\ndefault=0\n", "", {}, false, ""},
        {"default=true clears", "default=true\n", "", {}, false, ""},
        {"default set", "default=1", "", {}, true, ""},
        {"tags keep empty pieces", "tags=a,,b\n", "", {"a", "", "b"}, false, ""},
        {"empty tags value is one empty tag", "tags=\n", "", {""}, false, ""},
        {"unknown keys skipped", "colour=red\nauthor=me\n", "", {}, false, "me"},
    };
    for (const auto& c : cases) {
        const auto view = PresetFile::decode(raw_preset(c.text));
        ASSERT_TRUE(view) << c.label;
        // Starting from a fresh PresetMeta also checks that fields no case sets, such as uuid and
        // category, keep their defaults.
        PresetMeta expected;
        expected.name = c.name;
        expected.tags = c.tags;
        expected.is_default = c.is_default;
        expected.author = c.author;
        EXPECT_EQ(view->meta, expected) << c.label;
    }
}

TEST(PresetFile, RefusesDamagedFiles) {
    const auto good = raw_preset("name=x\n", "abc");
    ASSERT_TRUE(PresetFile::decode(good));

    const auto empty = raw_preset("");
    ASSERT_EQ(empty.size(), 20u);
    const auto view = PresetFile::decode(empty);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->meta, PresetMeta{});
    EXPECT_TRUE(view->state.empty());

    EXPECT_TRUE(PresetFile::decode(good + "xxxx")) << "bytes after the state are ignored";

    struct Case {
        const char* label;
        std::string bytes;
    };
    // The overflow case uses the largest 64-bit length: added to the 20 bytes before it, the sum
    // wraps to 19, which a plain end check would accept.
    const Case cases[] = {
        {"19 bytes", empty.substr(0, 19)},
        {"under 12 bytes", good.substr(0, 11)},
        {"magic", "NMPX" + good.substr(4)},
        {"version", good.substr(0, 4) + le32(2) + good.substr(8)},
        {"state cut short", good.substr(0, good.size() - 1)},
        {"metadata longer than the file", "NMPS" + le32(1) + le32(0xffffffffu) + std::string(8, '\0')},
        {"state length overflows", "NMPS" + le32(1) + le32(0) + le64(~std::uint64_t{0})},
        {"metadata not UTF-8", raw_preset("name=\xff\n", "abc")},
    };
    for (const auto& c : cases) EXPECT_FALSE(PresetFile::decode(c.bytes)) << c.label;
}

TEST(StateBlob, RoundTripsAndTreatsEmptyFirstBlockAsAbsent) {
    // The largest 32-bit id and a number beyond the range of a float show that both fields keep
    // their full width.
    const StateValue values[] = {{1, -0.25}, {0xffffffffu, 1e300}};
    const auto bytes = StateBlob::encode(kKorvelId, values, "", "extra");
    const auto blob = StateBlob::decode(bytes, kKorvelId);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->values, (std::vector<StateValue>{{1, -0.25}, {0xffffffffu, 1e300}}));
    EXPECT_FALSE(blob->plugin_state);
    EXPECT_EQ(blob->extra_state, "extra");
    EXPECT_TRUE(StateBlob::decode(bytes + "trailing", kKorvelId)) << "bytes after the second block are ignored";
}

TEST(StateBlob, TellsEachDefectApart) {
    using Kind = StateBlobError::Kind;
    const auto head = [](std::uint32_t version, std::uint64_t id, std::uint32_t count) {
        return "OAST" + le32(version) + le64(id) + le32(count);
    };
    // The first block is complete here, so the cases built on it can fail only in the second.
    const auto with_first = head(1, kKorvelId, 0) + le64(3) + "abc";
    struct Case {
        const char* label;
        std::string bytes;
        Kind kind;
    };
    // Below 8 bytes even the right magic counts as BadMagic; from 8 on, a short input is
    // Truncated. In the count case two values need 24 bytes and only 20 follow the head. The last
    // row shows that damage is reported ahead of a foreign id.
    const Case cases[] = {
        {"under 8 bytes", "OAST" + le32(1).substr(0, 3), Kind::BadMagic},
        {"wrong magic", "OASX" + head(1, kKorvelId, 0).substr(4) + le64(0), Kind::BadMagic},
        {"8 bytes of good head", "OAST" + le32(1), Kind::Truncated},
        {"19 bytes", head(1, kKorvelId, 0).substr(0, 19), Kind::Truncated},
        {"count past the end", head(1, kKorvelId, 2) + le32(1) + le64(0) + le64(0), Kind::Truncated},
        {"no first block length", head(1, kKorvelId, 0) + "1234567", Kind::Truncated},
        {"first block cut short", head(1, kKorvelId, 0) + le64(4) + "abc", Kind::Truncated},
        {"first block length overflows", head(1, kKorvelId, 0) + le64(~std::uint64_t{0}) + "a", Kind::Truncated},
        {"second block cut short", with_first + le64(2) + "x", Kind::Truncated},
        {"second block length overflows", with_first + le64(~std::uint64_t{0}), Kind::Truncated},
        {"damaged blob of another plug-in", head(1, 42, 0) + le64(9), Kind::Truncated},
    };
    for (const auto& c : cases) {
        const auto blob = StateBlob::decode(c.bytes, kKorvelId);
        ASSERT_FALSE(blob) << c.label;
        EXPECT_EQ(blob.error().kind, c.kind) << c.label;
        EXPECT_FALSE(StateBlob::decode_for(c.bytes, kKorvelId)) << c.label;
    }

    // This input also lacks its block lengths, so BadVersion shows that the version is judged
    // before the rest of the layout.
    const auto version = StateBlob::decode(head(2, kKorvelId, 0), kKorvelId);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().kind, Kind::BadVersion);
    EXPECT_EQ(version.error().version, 2u);
}

TEST(StateBlob, HugeCountInASmallInputIsTruncated) {
    // Four billion values of 12 bytes would take 48 GB, while 20 bytes follow the head. The count
    // has to be held against the input's size before any room is reserved for it.
    auto bytes = "OAST" + le32(1) + le64(kKorvelId) + le32(4'000'000'000u);
    bytes.resize(40, '\0');
    const auto blob = StateBlob::decode(bytes, kKorvelId);
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().kind, StateBlobError::Kind::Truncated);
}

// A blob may end right after its first block, and four leftover bytes are too few for a length. A
// whole length whose content is missing is Truncated instead, as the defect table above has it.
TEST(StateBlob, ShortOrMissingSecondBlockIsEmpty) {
    const auto first = "OAST" + le32(1) + le64(kKorvelId) + le32(0) + le64(2) + "{}";
    for (const auto& bytes : {first, first + "1234"}) {
        const auto blob = StateBlob::decode(bytes, kKorvelId);
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->plugin_state, "{}");
        EXPECT_TRUE(blob->extra_state.empty());
    }
}

TEST(StateBlob, AnotherPluginsBlobCarriesItsIdAndContent) {
    const StateValue values[] = {{3, 1.0}};
    const auto other = plugin_id("com.example.other");
    const auto bytes = StateBlob::encode(other, values, "s", "e");
    const auto blob = StateBlob::decode(bytes, kKorvelId);
    ASSERT_FALSE(blob);
    // OtherPlugin is reported for a blob that is otherwise sound, which is why the error can carry
    // the decoded content along with the id.
    EXPECT_EQ(blob.error().kind, StateBlobError::Kind::OtherPlugin);
    EXPECT_EQ(blob.error().plugin_id, other);
    EXPECT_EQ(blob.error().blob, (StateBlob{.values = {{3, 1.0}}, .plugin_state = "s", .extra_state = "e"}));
    EXPECT_FALSE(StateBlob::decode_for(bytes, kKorvelId));
    EXPECT_TRUE(StateBlob::decode_for(bytes, other));
}

}  // namespace
}  // namespace nimbo
