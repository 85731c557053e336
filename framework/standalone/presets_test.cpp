/*
 * Checks PresetLibrary and its helper functions against real files in a temporary folder. The
 * fixture points APPDATA into that folder and spells out the expected user and factory paths by
 * hand; tests write preset files there, then scan, find, load or save through a library built for
 * the purpose and compare both the returned presets and the bytes on disk. The plain tests at the
 * top cover the text rules for file names, relative folders, uris and uuids on which the folder
 * layout and lookups rest. The later tests cover what a scan lists and in which order, when it may
 * rewrite a file to add a uuid, and when a save replaces a file or takes a numbered name beside
 * it.
 */
#include "framework/standalone/presets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/core/testing_env.h"
#include "framework/testing/file_system.h"

namespace nimbo {
namespace {
namespace fs = std::filesystem;
using testing::ScopedEnv;

// Serves both as the id put() writes into a state blob by default and as the id library() is built
// with, so a file belongs to this plug-in unless a test passes another id.
constexpr std::uint64_t kId = plugin_id("bklm.korvel");

// A fresh folder per test with APPDATA pointed into it, and a library whose factory folder lies
// beside the user folder.
class PresetLibraryTest : public ::testing::Test {
protected:
    // The process id and the test name in the folder name keep tests that run at the same time out
    // of each other's files.
    PresetLibraryTest()
        : root_(fs::temp_directory_path() /
                ("korvel-presets-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          app_data_("APPDATA", (root_ / "appdata").string().c_str()) {
        // Clears what an earlier run with the same process id may have left. Only the factory
        // folder is made here; the user folder stays missing until a test or a save creates it.
        fs::remove_all(root_);
        fs::create_directories(root_ / "factory");
    }
    ~PresetLibraryTest() override { fs::remove_all(root_); }

    // Builds a new library on each call, so a test that calls it twice checks what the files carry
    // over and not what one object remembers. The factory folder is set explicitly, which keeps
    // the lookup beside the test program out of play.
    PresetLibrary library() const {
        PresetLibrary lib("Bklm", "korVel", kId, std::nullopt);
        lib.set_factory_folder(factory());
        return lib;
    }
    // Written out by hand and not asked of the library, so that a change in the library's folder
    // layout makes the tests fail.
    fs::path user() const { return root_ / "appdata" / "nimbo" / "Bklm" / "korVel" / "presets"; }
    fs::path factory() const { return root_ / "factory"; }

    // Writes a preset file holding one parameter value and the given plug-in state.
    static void put(const fs::path& file, const PresetMeta& meta, std::string_view state = "{}",
                    std::uint64_t id = kId) {
        fs::create_directories(file.parent_path());
        const StateValue values[] = {{7, 0.5}};
        // An ASSERT macro needs a function returning void, and its failure leaves only put(); the
        // calling test goes on.
        ASSERT_TRUE(write_file(file, PresetFile::encode(meta, StateBlob::encode(id, values, state, ""))));
    }
    // An empty uuid stands for a preset that has none yet, which is the state the uuid rewrite
    // tests start from.
    static PresetMeta meta(std::string name, std::string uuid = "", std::string category = "") {
        PresetMeta m;
        m.name = std::move(name);
        m.uuid = std::move(uuid);
        m.category = std::move(category);
        return m;
    }
    // A failed read gives a marker text, so comparing it with real file bytes fails with a
    // readable message instead of throwing.
    static std::string contents(const fs::path& file) { return read_file(file).value_or("<unreadable>"); }

    // Must stay declared before app_data_, whose value is built from it: members are initialized
    // in declaration order.
    fs::path root_;
    ScopedEnv app_data_;
};

// The part of a preset that the order test compares; the defaulted equality lets whole vectors be
// compared at once.
struct Listed {
    std::string name;
    PresetKind kind;
    std::optional<std::string> category;

    bool operator==(const Listed&) const = default;
};

// Keeps the order of the scan, so comparing the result checks the sorting as well as the contents.
std::vector<Listed> listing(const std::vector<Preset>& presets) {
    std::vector<Listed> out;
    for (const auto& p : presets) out.push_back({p.name, p.kind, p.category});
    return out;
}

TEST(SanitizeFileName, MakesOneSafeName) {
    // A run of refused characters becomes a single dash, as "a<>:b" gives "a-b", and blanks, dots
    // and dashes are trimmed from both ends, so "..." ends up empty. Valid UTF-8 such as the
    // accented letter is kept, while a stray byte becomes the replacement character. Literals are
    // split after some hex escapes because a following "b" or "c" would be read as another hex
    // digit.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a/b", "a-b"},        {"a<>:b", "a-b"},   {" .hidden. ", "hidden"}, {"...", ""},
        {"///", ""},           {"-x-", "x"},       {"Kick", "Kick"},         {"a\tb\x7f" "c", "a-b-c"},
        {"\"q\"|*?\\", "q"},   {"caf\xc3\xa9", "caf\xc3\xa9"},              {"a\xc2\x85" "b", "a-b"},
        {"\xe2\x80\x83x\xe2\x80\x83", "x"},   {"a\xff" "b", "a\xef\xbf\xbd" "b"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(sanitize_file_name(text), expected) << text;
}

TEST(ParseRelativeFolder, KeepsSanitizedComponentsAndRefusesClimbing) {
    // Both slashes separate components. In the second case " a " is trimmed to "a", "." and the
    // empty tail drop out, and "b:c" is sanitized to "b-c". One ".." refuses the whole text
    // instead of being dropped, and a text that leaves no component gives none.
    const std::pair<std::string_view, std::optional<fs::path>> cases[] = {
        {"Vendor/Presets", fs::path("Vendor") / "Presets"},
        {" a \\ . \\b:c//", fs::path("a") / "b-c"},
        {"a/../b", std::nullopt},
        {"./ /.", std::nullopt},
        {"", std::nullopt},
        {"...", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_relative_folder(text), expected) << text;
}

TEST(PresetUri, BuildsAndParses) {
    // Vendor and product pass through the file name rules, so the slash in "Drum/Synth" cannot be
    // taken for a separator between the uri's parts.
    EXPECT_EQ(preset_uri("My Co.", "Drum/Synth", "1234"), "nimbo-preset://My Co/Drum-Synth/1234");
    // Only the first two slashes after the scheme separate parts; the remainder, slashes included,
    // is the id.
    EXPECT_EQ(parse_preset_uri("nimbo-preset://v/p/a/b"), (PresetUri{"v", "p", "a/b"}));
    // In turn: an empty id, an empty product, an empty vendor, no id part, a scheme in the wrong
    // letter case, and no scheme.
    for (const std::string_view bad : {"nimbo-preset://v/p/", "nimbo-preset://v//x", "nimbo-preset:///p/x",
                                       "nimbo-preset://v/p", "Nimbo-preset://v/p/x", "v/p/x"}) {
        EXPECT_FALSE(parse_preset_uri(bad)) << bad;
    }
}

TEST(NewUuid, IsRandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const auto uuid = new_uuid();
        ASSERT_EQ(uuid.size(), 36u);
        // Position 14 opens the third group and holds the version digit. Position 19 opens the
        // fourth and holds the variant, whose two top bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ(uuid[14], '4');
        EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos) << uuid;
        for (const std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[dash], '-');
        EXPECT_TRUE(std::ranges::all_of(uuid, [](char c) { return c == '-' || (std::isxdigit(c) && !std::isupper(c)); }));
        seen.insert(uuid);
    }
    // The set drops duplicates, so a size of 64 means that no uuid came up twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST_F(PresetLibraryTest, UserFolderFollowsTheApplicationDataFolder) {
    EXPECT_EQ(PresetLibrary::user_dir("Bklm", "korVel", std::nullopt), user());
    EXPECT_EQ(PresetLibrary::user_dir("a/b", "c", std::nullopt), root_ / "appdata" / "nimbo" / "a-b" / "c" / "presets");
    // A folder given by the plug-in sits directly under the application data folder, without the
    // nimbo, vendor and product levels.
    EXPECT_EQ(PresetLibrary::user_dir("V", "P", "Mine/Kits"), root_ / "appdata" / "Mine" / "Kits");
    // A folder that tries to climb is refused as a whole, and the default layout is used in its
    // place.
    EXPECT_EQ(PresetLibrary::user_dir("V", "P", "../x"), root_ / "appdata" / "nimbo" / "V" / "P" / "presets");
    EXPECT_EQ(library().user_folder(), user());
    EXPECT_EQ(library().pack_folder(), user() / "packs");

    // With all three variables gone there is no base folder left to build on. This comes last
    // because the checks above need APPDATA.
    ScopedEnv app_data("APPDATA", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(PresetLibrary::user_dir("V", "P", std::nullopt), std::nullopt);
}

TEST_F(PresetLibraryTest, FactoryFolderFromTheOptionOrBesideTheProgram) {
    const auto program = root_ / "bin" / "korvel.exe";
    const auto beside = root_ / "bin" / "korvel.presets";
    // The folder beside the program does not exist yet, so there is nothing to return; the same
    // call succeeds once it has been created. The program file itself is never made: its path
    // alone gives the folder, with ".exe" replaced by ".presets".
    EXPECT_EQ(PresetLibrary::factory_dir(std::nullopt, program), std::nullopt);
    fs::create_directories(beside);
    EXPECT_EQ(PresetLibrary::factory_dir(std::nullopt, program), beside);
    EXPECT_EQ(PresetLibrary::factory_dir(factory(), program), factory());
    EXPECT_EQ(PresetLibrary::factory_dir(root_ / "missing", program), beside) << "a missing folder falls back";
    EXPECT_EQ(PresetLibrary::factory_dir(root_ / "missing", std::nullopt), std::nullopt);
    ASSERT_TRUE(program_path());
    EXPECT_TRUE(fs::exists(*program_path()));

    // The id text is the one kId is made from, so the library must arrive at the same id from the
    // descriptor alone.
    PluginDescriptor descriptor;
    descriptor.name = "korVel";
    descriptor.vendor = "Bklm";
    descriptor.id_text = "bklm.korvel";
    const auto lib = PresetLibrary::for_plugin(descriptor, factory());
    EXPECT_EQ(lib.factory_folder(), factory());
    EXPECT_EQ(lib.user_folder(), user());
    EXPECT_EQ(lib.id(), kId);
}

TEST_F(PresetLibraryTest, ListsByKindCategoryAndName) {
    put(factory() / "b.nimbopreset", meta("b", "f1"));
    put(factory() / "z.nimbopreset", meta("A", "f2", "Z"));
    put(factory() / "Drums" / "A.nimbopreset", meta("A", "f3"));
    put(factory() / "A.nimbopreset", meta("A", "f4"));
    put(user() / "a.nimbopreset", meta("a", "u1"));
    put(user() / "B.nimbopreset", meta("B", "u2"));
    put(user() / "packs" / "0.nimbopreset", meta("0", "p1"));
    put(user() / "packs" / "P" / "x.nimbopreset", meta("x", "p2"));

    const auto presets = library().scan();
    // Kinds come in the order factory, user, pack; within a kind, presets without a category lead,
    // then category and name decide. Capitals sort before small letters, so "B" precedes "a" and
    // "P" precedes "packs". The category in the metadata counts, as "Z" shows for a file in the
    // top folder; without one the enclosing folder names it, as with "Drums".
    const std::vector<Listed> expected = {
        {"A", PresetKind::Factory, std::nullopt},    {"b", PresetKind::Factory, std::nullopt},
        {"A", PresetKind::Factory, "Drums"},         {"A", PresetKind::Factory, "Z"},
        {"B", PresetKind::User, std::nullopt},       {"a", PresetKind::User, std::nullopt},
        {"x", PresetKind::Pack, "P"},                {"0", PresetKind::Pack, "packs"},
    };
    EXPECT_EQ(listing(presets), expected);
    // Of the four factory presets named "A" or "b", the uncategorized "A" with uuid f4 sorts
    // first.
    EXPECT_EQ(presets[0].uri, "nimbo-preset://Bklm/korVel/f4");
    EXPECT_EQ(presets[0].path, factory() / "A.nimbopreset");
}

TEST_F(PresetLibraryTest, LeavesOutWhatIsNotAPresetOfThisPlugin) {
    put(user() / "Kick.nimbopreset", meta("kept", "1"));
    // Another base name: a file system that ignores letter case would take it for the first file.
    put(user() / "Snare.NIMBOPRESET", meta("upper case", "2"));
    put(user() / "Kick.nimbopreset.bak", meta("backup", "3"));
    // A well-formed file whose state carries another plug-in's id, so only the id can be the
    // reason to leave it out.
    put(user() / "Other.nimbopreset", meta("other plug-in", "4"), "{}", plugin_id("com.example.other"));
    ASSERT_TRUE(write_file(user() / "Damaged.nimbopreset", "NMPS"));
    // Marks the depth limit from both sides: six folders below the user folder are still searched,
    // the seventh is not.
    put(user() / "1/2/3/4/5/6/Deep.nimbopreset", meta("six deep", "5"));
    put(user() / "1/2/3/4/5/6/7/Deeper.nimbopreset", meta("seven deep", "6"));
    fs::create_directories(user() / "Kick.nimbopreset.d");  // a folder with the extension is walked, not read

    std::vector<std::string> names;
    for (const auto& p : library().scan()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "six deep"}));
}

TEST_F(PresetLibraryTest, FirstScanGivesUserPresetsAUuidOnce) {
    const auto user_file = user() / "Kick.nimbopreset";
    const auto factory_file = factory() / "Snare.nimbopreset";
    auto with_extras = meta("Kick");
    // Tags and a distinct plug-in state are there to show whether the rewrite loses anything
    // besides adding the uuid.
    with_extras.tags = {"dry"};
    put(user_file, with_extras, "{\"k\":1}");
    put(factory_file, meta("Snare"));
    const auto factory_before = contents(factory_file);

    const auto first = library().scan();
    ASSERT_EQ(first.size(), 2u);
    // Factory presets sort before user presets, so the indexes are fixed.
    const auto& snare = first[0];
    const auto& kick = first[1];
    EXPECT_EQ(snare.uuid, "");
    // Without a uuid the uri ends after the product's slash and identifies no particular preset.
    EXPECT_EQ(snare.uri, "nimbo-preset://Bklm/korVel/");
    EXPECT_EQ(contents(factory_file), factory_before) << "factory files are never rewritten";

    ASSERT_EQ(kick.uuid.size(), 36u);
    EXPECT_EQ(kick.uri, "nimbo-preset://Bklm/korVel/" + kick.uuid);
    const auto rewritten = contents(user_file);
    const auto file = PresetFile::decode(rewritten);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->meta.uuid, kick.uuid);
    EXPECT_EQ(file->meta.tags, std::vector<std::string>{"dry"});
    ASSERT_TRUE(StateBlob::decode(file->state, kId));
    EXPECT_EQ(StateBlob::decode(file->state, kId)->plugin_state, "{\"k\":1}");
    EXPECT_EQ(std::distance(fs::directory_iterator(user()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    // A second library finds the uuid already in the file, so it must report the same presets and
    // leave the bytes unchanged.
    const auto second = library().scan();
    EXPECT_EQ(second, first);
    EXPECT_EQ(contents(user_file), rewritten);
}

// The raw bytes of a preset file whose metadata text is exactly `meta_text`.
std::string raw_preset(std::string_view meta_text, std::string_view state) {
    std::string out = "NMPS";
    // Appends the lowest bytes first, so le(1, 4) adds 01 00 00 00.
    const auto le = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    le(1, 4);
    // Each length goes right before its bytes: four bytes wide for the metadata, eight for the
    // state.
    le(meta_text.size(), 4);
    out += meta_text;
    le(state.size(), 8);
    out += state;
    return out;
}

TEST_F(PresetLibraryTest, TheUuidRewriteKeepsEveryOtherMetadataLine) {
    const std::string state = StateBlob::encode(kId, {}, "{}", "");
    // Mixes a CRLF ending, keys beyond those meta() sets and an empty uuid line, which a rewrite
    // from decoded fields could normalize or lose.
    const std::string lines = "name=Kick\r\nrating=5\nuuid=\nx-colour=red\ncategory=Drums\n";
    const auto file = user() / "Kick.nimbopreset";
    fs::create_directories(user());
    ASSERT_TRUE(write_file(file, raw_preset(lines, state)));

    const auto presets = library().scan();
    ASSERT_EQ(presets.size(), 1u);
    ASSERT_EQ(presets[0].uuid.size(), 36u);
    EXPECT_EQ(presets[0].category, "Drums");
    // The new uuid line goes to the front and the empty one disappears; the other lines keep their
    // order and even their own line endings. The state bytes are unchanged.
    EXPECT_EQ(contents(file), raw_preset("uuid=" + presets[0].uuid + "\nname=Kick\r\nrating=5\nx-colour=red\ncategory=Drums\n", state));
}

// The scan gives a uuid only to files of the user's own that it may write; the others are listed
// without one and stay byte for byte as they were.
TEST_F(PresetLibraryTest, TheUuidRewriteLeavesForeignFilesAlone) {
    if (!nimbo::testing::makes_symlinks()) GTEST_SKIP() << "this file system makes no symbolic links";
    // One arrangement of the user folder. The callback receives the path user()/Kick.nimbopreset
    // but may place its file elsewhere, so the loop compares the bytes of the path it returns.
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& listed)> arrange;  // gives the file that holds the bytes
        bool rewritten;
    };
    const auto outside = [&](const fs::path& listed) {
        const auto real = root_ / "elsewhere" / "Kick.nimbopreset";
        put(real, meta("Kick"));
        fs::create_symlink(real, listed);
        return real;
    };
    const std::vector<Case> cases = {
        {"a plain user preset", [&](const fs::path& listed) { put(listed, meta("Kick")); return listed; }, true},
        {"a link to a file in the user folder",
         [&](const fs::path& listed) {
             // The target lacks the preset extension, so the scan lists the link alone and the
             // count of one preset holds.
             const auto real = user() / "store" / "Kick.data";
             put(real, meta("Kick"));
             // Sets explicit permissions so that the loop can tell whether the rewrite carries
             // them over to the new contents.
             fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_symlink(real, listed);
             return real;
         },
         true},
        {"a link out of the user folder", outside, false},
        {"a file in a linked folder outside",
         [&](const fs::path&) {
             const auto real = root_ / "elsewhere" / "Kick.nimbopreset";
             put(real, meta("Kick"));
             // Here the folder is the link and the file inside is an ordinary one, so looking at
             // the file alone would not show that it lies outside.
             fs::create_directory_symlink(root_ / "elsewhere", user() / "linked");
             return real;
         },
         false},
        {"a read-only file",
         [&](const fs::path& listed) {
             put(listed, meta("Kick"));
             fs::permissions(listed, fs::perms::owner_read | fs::perms::group_read);
             return listed;
         },
         false},
        {"a pack preset",
         [&](const fs::path&) {
             const auto real = user() / "packs" / "P" / "Kick.nimbopreset";
             put(real, meta("Kick"));
             return real;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty folders, since a file left by the one before would break the
        // count of one preset. The "elsewhere" folder lies outside appdata and has to be removed
        // separately.
        fs::remove_all(root_ / "appdata");
        fs::remove_all(root_ / "elsewhere");
        fs::create_directories(user());
        const auto listed = user() / "Kick.nimbopreset";
        const auto real = c.arrange(listed);
        const auto before = contents(real);
        const auto perms_before = fs::status(real).permissions();

        const auto presets = library().scan();
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0].uuid.empty(), !c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(PresetFile::decode(contents(real))->meta.uuid, presets[0].uuid);
            // The two paths differ exactly when the case listed a link, so this also expects the
            // plain file not to have become one.
            EXPECT_EQ(fs::is_symlink(listed), real != listed) << "a link stays a link";
            EXPECT_EQ(fs::status(real).permissions(), perms_before);
        } else {
            EXPECT_EQ(contents(real), before);
            EXPECT_EQ(presets[0].uri, "nimbo-preset://Bklm/korVel/");
        }
    }
}

// Three presets share a uuid and only the user's own is listed, ahead of the factory and pack
// ones. An empty uuid is no identity, so the two factory presets without one both stay.
TEST_F(PresetLibraryTest, UserCopyHidesPresetsWithTheSameUuid) {
    put(factory() / "Kick.nimbopreset", meta("Factory Kick", "same"));
    put(user() / "packs" / "Kick.nimbopreset", meta("Pack Kick", "same"));
    put(user() / "Kick.nimbopreset", meta("My Kick", "same"));
    put(factory() / "A.nimbopreset", meta("No uuid"));
    put(factory() / "B.nimbopreset", meta("No uuid"));

    std::vector<std::string> names;
    for (const auto& p : library().scan()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"No uuid", "No uuid", "My Kick"}));
}

TEST_F(PresetLibraryTest, FindsByUriUuidOrName) {
    put(factory() / "Kick.nimbopreset", meta("Kick", "f-kick"));
    put(user() / "Kick.nimbopreset", meta("Kick", "u-kick"));
    // This name equals the uri of a preset without a uuid, which tests that a uri with no id is
    // treated as plain text.
    put(user() / "Odd.nimbopreset", meta("nimbo-preset://Bklm/korVel/", "u-odd"));
    const auto lib = library();

    struct Case {
        const char* query;
        std::optional<std::string> uuid;
    };
    // A full uri must match vendor and product as well as the uuid, and one for another plug-in
    // finds nothing. Names match by exact letter case, and among equal names the first in scan
    // order wins. An empty query finds nothing.
    const Case cases[] = {
        {"u-kick", "u-kick"},
        {"nimbo-preset://Bklm/korVel/f-kick", "f-kick"},
        {"nimbo-preset://Other/korVel/f-kick", std::nullopt},
        {"nimbo-preset://Bklm/Other/f-kick", std::nullopt},
        {"Kick", "f-kick"},  // the factory preset comes first
        {"kick", std::nullopt},
        {"", std::nullopt},
        {"nimbo-preset://Bklm/korVel/", "u-odd"},  // no id part: matched as a name
    };
    for (const auto& c : cases) {
        const auto found = lib.find(c.query);
        // Reduces the result to its uuid, so that "not found" and "the wrong preset found" both
        // show up in one comparison.
        EXPECT_EQ(found ? std::optional(found->uuid) : std::nullopt, c.uuid) << c.query;
    }
}

TEST_F(PresetLibraryTest, LoadsTheStateOfAFoundPreset) {
    put(user() / "Kick.nimbopreset", meta("Kick", "k"), "{\"kick\":1}");
    put(factory() / "Snare.nimbopreset", meta("Snare"), "{\"snare\":1}");
    const auto lib = library();

    const auto kick = lib.load("k");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->values, (std::vector<StateValue>{{7, 0.5}}));
    EXPECT_EQ(kick->plugin_state, "{\"kick\":1}");

    EXPECT_EQ(lib.load("Missing").error().message(), "preset not found");

    // A factory preset without a uuid has a uri that finds nothing; the preset itself still loads.
    const auto snare = lib.find("Snare");
    ASSERT_TRUE(snare);
    EXPECT_FALSE(lib.load(snare->uri));
    ASSERT_TRUE(lib.load(*snare));
    EXPECT_EQ(lib.load(*snare)->plugin_state, "{\"snare\":1}");

    // Damages the file after it was found: load() reads the file at the time of the call, so the
    // earlier find does not help.
    ASSERT_TRUE(write_file(snare->path, "NMPS"));
    EXPECT_EQ(lib.load(*snare).error().message(), "preset state is malformed or from another plugin");
}

TEST_F(PresetLibraryTest, SavesOverTheSameUserPresetAndBesideOthers) {
    const auto lib = library();
    const StateValue values[] = {{1, 0.25}, {2, 0.75}};

    const auto first = lib.save(meta("Kick"), values, "{\"v\":1}");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->path, user() / "Kick.nimbopreset");
    EXPECT_EQ(first->kind, PresetKind::User);
    EXPECT_EQ(first->uri, "nimbo-preset://Bklm/korVel/" + first->uuid);

    // The same name in the same folder replaces the file but keeps its uuid, whatever uuid the
    // caller passes, so uris handed out earlier still lead to the preset.
    const auto again = lib.save(meta("Kick", "ignored"), values, "{\"v\":2}");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uuid, first->uuid);
    EXPECT_EQ(again->path, first->path);
    const auto state = lib.load(first->uri);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->values, (std::vector<StateValue>{{1, 0.25}, {2, 0.75}}));
    EXPECT_EQ(state->plugin_state, "{\"v\":2}");
    EXPECT_EQ(state->extra_state, "");

    // The category becomes a subfolder, so an equal name there is a separate preset with its own
    // uuid.
    const auto drums = lib.save(meta("Kick", "", "Drums"), values, "{}");
    ASSERT_TRUE(drums);
    EXPECT_EQ(drums->path, user() / "Drums" / "Kick.nimbopreset");
    EXPECT_NE(drums->uuid, first->uuid);
    EXPECT_EQ(drums->category, "Drums");

    // Only the file name is sanitized; the metadata keeps the name as it was typed.
    const auto slash = lib.save(meta("a/b"), values, "{}");
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->path, user() / "a-b.nimbopreset");
    EXPECT_EQ(slash->name, "a/b");

    // "a:b" sanitizes to the same file name: it must not replace "a/b".
    const auto colon = lib.save(meta("a:b"), values, "{}");
    ASSERT_TRUE(colon);
    EXPECT_EQ(colon->path, user() / "a-b (2).nimbopreset");
    EXPECT_TRUE(lib.find(slash->uuid));
    EXPECT_EQ(lib.find("a/b")->path, slash->path);

    // Comparing the full set of files shows that the second save of "Kick" added none and that no
    // temporary file stayed behind. The generic form uses forward slashes on each platform.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(user())) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), user()).generic_string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"Kick.nimbopreset", "Drums/Kick.nimbopreset", "a-b.nimbopreset",
                                            "a-b (2).nimbopreset"}));
}

TEST_F(PresetLibraryTest, SaveDoesNotReplaceAPackPresetOrAFileNamedForAnother) {
    const auto pack_file = user() / "packs" / "Kick.nimbopreset";
    const auto renamed = user() / "Hat.nimbopreset";
    put(pack_file, meta("Kick", "pack-kick"));
    // The file is called "Hat" but its metadata says "Ride", so saving a preset named "Hat" must
    // not treat it as an older version of itself.
    put(renamed, meta("Ride", "ride"));
    const auto pack_before = contents(pack_file);
    const auto renamed_before = contents(renamed);
    const StateValue values[] = {{1, 0.0}};

    // The category "packs" leads into the pack folder, where "Kick" already exists. Although the
    // names agree, the file there is a pack preset, so the save takes the next free name, "Kick
    // (2)".
    const auto in_packs = library().save(meta("Kick", "", "packs"), values, "{}");
    ASSERT_TRUE(in_packs);
    EXPECT_EQ(in_packs->path, user() / "packs" / "Kick (2).nimbopreset");
    const auto hat = library().save(meta("Hat"), values, "{}");
    ASSERT_TRUE(hat);
    EXPECT_EQ(hat->path, user() / "Hat (2).nimbopreset");
    EXPECT_EQ(contents(pack_file), pack_before);
    EXPECT_EQ(contents(renamed), renamed_before);
}

TEST_F(PresetLibraryTest, SaveReportsEachFailure) {
    const StateValue values[] = {{1, 0.0}};
    // The name is not blank as typed, but sanitizing "..." leaves nothing to name a file with.
    EXPECT_EQ(library().save(meta("..."), values, "{}").error().message(), "preset name is empty");

    // A file where the user folder's parent should be: its folders cannot be made.
    fs::create_directories(root_ / "appdata");
    ASSERT_TRUE(write_file(root_ / "appdata" / "nimbo", "x"));
    const auto blocked = library().save(meta("Kick"), values, "{}");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, PresetError::Kind::Io);
    // The rest of the message may differ between systems, so only its prefix is compared.
    EXPECT_TRUE(blocked.error().message().starts_with("preset io: ")) << blocked.error().message();

    // Comes last because the failure before it needs a user folder that can be resolved.
    ScopedEnv app_data("APPDATA", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(library().save(meta("Kick"), values, "{}").error().message(),
              "user preset directory could not be resolved");
}

}  // namespace
}  // namespace nimbo
