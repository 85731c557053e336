/*
 * Kits of named notes are turned into a note name table, which is compared entry by entry with the
 * expected one, mostly through one shared check that includes the unused tail. A sound answers on
 * its own note, its ricochet 12 notes higher and its reversal 24 higher; entries stand in rising
 * note order. One test instead fills a bare list to capacity, and the last reads a table while a
 * second thread rebuilds it.
 */
#include "core/note_names.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/core/text.h"

namespace korvel {
namespace {

struct Voice {
    const char* name;
    std::uint8_t note;
};

// Slots fill in list order from 0, and that order decides how names on a shared note are joined.
// The slot is not checked, so a list must be no longer than the kit has sounds.
Patch kit_of(std::initializer_list<Voice> voices) {
    Patch kit;
    int slot = 0;
    for (const Voice& v : voices) {
        kit.sounds[slot].name = ShortName::from_raw(v.name, std::string_view(v.name).size());
        kit.sounds[slot].note = v.note;
        ++slot;
    }
    return kit;
}

struct Expected {
    std::uint8_t note;
    std::string name;
};

// The count assertion returns from this helper only, so the calling test goes on. The loop covers
// the full capacity, not count(), to catch entries left behind by an earlier rebuild.
void expect_table(const NoteNameTable& table, const std::vector<Expected>& want) {
    ASSERT_EQ(table.count(), want.size());
    for (std::size_t i = 0; i < kNoteNameEntries; ++i) {
        if (i < want.size()) {
            EXPECT_EQ(table.note(i), want[i].note) << i;
            EXPECT_EQ(table.name(i), want[i].name) << i;
        } else {
            EXPECT_EQ(table.note(i), NoteNameTable::kUnusedNote) << i;
            EXPECT_EQ(table.name(i), "") << i;
        }
    }
}

TEST(NoteNameTable, StartsEmpty) {
    NoteNameTable table;
    EXPECT_EQ(table.generation(), 0u);
    expect_table(table, {});
}

TEST(NoteNameTable, EachSoundAnswersOnItsNoteItsRicochetAndItsReversedNote) {
    NoteNameTable table;
    table.rebuild(kit_of({{"Sound 1", 48}, {"Sound 2", 49}, {"Sound 3", 50},
                          {"Sound 4", 51}, {"Sound 5", 52}, {"Sound 6", 53}}));
    std::vector<Expected> want;
    // The notes fall in three groups that do not meet, 48 to 53, 60 to 65 and 72 to 77, so no
    // names are joined.
    for (int i = 0; i < 6; ++i) want.push_back({std::uint8_t(48 + i), "Sound " + std::to_string(i + 1)});
    for (int i = 0; i < 6; ++i) want.push_back({std::uint8_t(60 + i), "Sound " + std::to_string(i + 1) + " ricochet"});
    for (int i = 0; i < 6; ++i) want.push_back({std::uint8_t(72 + i), "Sound " + std::to_string(i + 1) + " reversed"});
    expect_table(table, want);
    EXPECT_EQ(table.generation(), 1u);
}

TEST(NoteNameTable, Cases) {
    struct Case {
        const char* what;
        Patch kit;
        std::vector<Expected> want;
    };
    // In the row on 127, 116 + 12 is 128 and is dropped, 110 keeps 122 but loses 134, and 103
    // keeps both 115 and 127. Note 200 counts as 127, which leaves no room for a ricochet.
    const Case cases[] = {
        {"a shared note lists own names before ricochets",
         kit_of({{"Sound 1", 36}, {"Sound 2", 48}}),
         {{36, "Sound 1"}, {48, "Sound 2 / Sound 1 ricochet"}, {60, "Sound 2 ricochet / Sound 1 reversed"},
          {72, "Sound 2 reversed"}}},
        {"ricochets before reversed names, each in slot order",
         kit_of({{"B", 36}, {"A", 24}}),
         {{24, "A"}, {36, "B / A ricochet"}, {48, "B ricochet / A reversed"}, {60, "B reversed"}}},
        {"no notes past 127",
         kit_of({{"Top", 116}, {"High", 110}, {"Mid", 103}}),
         {{103, "Mid"}, {110, "High"}, {115, "Mid ricochet"}, {116, "Top"}, {122, "High ricochet"},
          {127, "Mid reversed"}}},
        {"an unnormalised note plays as 127", kit_of({{"Wild", 200}}), {{127, "Wild"}}},
        {"a sound without a name has no entries", kit_of({{"", 40}, {"Tom", 41}}),
         {{41, "Tom"}, {53, "Tom ricochet"}, {65, "Tom reversed"}}},
        {"labels are the first ten characters", kit_of({{"Twelve chars", 10}}),
         {{10, "Twelve cha"}, {22, "Twelve cha ricochet"}, {34, "Twelve cha reversed"}}},
        {"a name that is not UTF-8 counts as empty", kit_of({{"\xFF\xFE", 40}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoteNameTable table;
        table.rebuild(c.kit);
        expect_table(table, c.want);
    }
}

TEST(NoteNameTable, SixSoundsOnOneNoteShareThreeEntriesCutTo64Bytes) {
    NoteNameTable table;
    table.rebuild(kit_of({{"Sound 1", 40}, {"Sound 2", 40}, {"Sound 3", 40},
                          {"Sound 4", 40}, {"Sound 5", 40}, {"Sound 6", 40}}));
    // Six 16-byte names and five 3-byte separators make 111 bytes, and the cut at 64 falls right
    // after "Sound 4". The plain names need only 6 x 7 + 15 = 57 bytes and stay whole.
    const std::string ricochets =
        "Sound 1 ricochet / Sound 2 ricochet / Sound 3 ricochet / Sound 4 ricochet / Sound 5 ricochet / "
        "Sound 6 ricochet";
    const std::string reversed =
        "Sound 1 reversed / Sound 2 reversed / Sound 3 reversed / Sound 4 reversed / Sound 5 reversed / "
        "Sound 6 reversed";
    expect_table(table, {{40, "Sound 1 / Sound 2 / Sound 3 / Sound 4 / Sound 5 / Sound 6"},
                         {52, ricochets.substr(0, 64)},
                         {64, reversed.substr(0, 64)}});
}

TEST(NoteNameTable, LongNamesAreCutAtACharacterBoundary) {
    // Each row's joined ricochet names run past 64 bytes with a character of 1 to 4 bytes at the
    // boundary; the stored name is the longest whole-character prefix of at most 64 bytes.
    const char* rows[] = {
        "Caf\xC3\xA9",            // 2-byte character at the end of each name
        "\xC3\xA4\xC3\xA4\xC3\xA4",  // only 2-byte characters
        "\xE2\x82\xAC\xE2\x82\xAC",  // 3-byte characters
        "\xF0\x9F\xA5\x81" "D",   // a 4-byte character first
        "Ab",
        "Abc",
    };
    for (const char* name : rows) {
        SCOPED_TRACE(name);
        Patch kit;
        std::string joined;
        for (int i = 0; i < 6; ++i) {
            // Vary the lengths so that the cut falls inside a character for most rows.
            const std::string n = std::string(name) + std::string(i % 3, 'x');
            kit.sounds[i].name = ShortName::from_text(n);
            kit.sounds[i].note = 40;
            joined += (i ? " / " : "") + n + " ricochet";
        }
        NoteNameTable table;
        table.rebuild(kit);
        // The six sounds share note 40, so entry 1 holds their ricochets.
        ASSERT_EQ(table.note(1), 52);
        const std::string stored = table.name(1);
        EXPECT_TRUE(nimbo::utf8::is_valid(stored));
        EXPECT_EQ(stored, nimbo::utf8::cut_to_bytes(joined, 64));
        // A character has at most 4 bytes, so a cut inside one steps back by 3 bytes at most: 64 -
        // 3 = 61.
        EXPECT_GE(stored.size(), 61u);
    }
}

TEST(NoteNameTable, ARebuildClearsEntriesItNoLongerUses) {
    NoteNameTable table;
    table.rebuild(kit_of({{"Sound 1", 48}, {"Sound 2", 49}}));
    // Six entries shrink to three. Notes 48 and 60 occur in both kits, so their old names must be
    // replaced, not joined to.
    table.rebuild(kit_of({{"Kick", 36}}));
    expect_table(table, {{36, "Kick"}, {48, "Kick ricochet"}, {60, "Kick reversed"}});
    EXPECT_EQ(table.generation(), 2u);
}

TEST(NoteNameList, AddingToAFullListKeepsItsEntries) {
    NoteNameList list;
    for (std::uint8_t n = 0; n < kNoteNameEntries; ++n) add_note_name(list, n, "x");
    // Note 100 is new and finds no free entry, so it is dropped. Note 3 has an entry already, and
    // joining a name to it needs no other.
    add_note_name(list, 100, "dropped");
    add_note_name(list, 3, "y");
    ASSERT_EQ(list.size(), kNoteNameEntries);
    EXPECT_EQ(list[3].name(), "x / y");
    EXPECT_EQ(list[kNoteNameEntries - 1].note, kNoteNameEntries - 1);
}

TEST(NoteNameTableThreads, ReadersRunWhileTheTableIsRebuilt) {
    NoteNameTable table;
    const Patch kits[] = {kit_of({{"Sound 1", 48}, {"Sound 2", 49}, {"Sound 3", 50}}),
                          kit_of({{"Kick", 36}, {"Snare", 38}})};
    std::thread writer([&] {
        // The last round has i = 1999, so the kit with Kick and Snare is what remains.
        for (int i = 0; i < 2000; ++i) table.rebuild(kits[i % 2]);
    });
    std::uint64_t last = 0;
    // The generation grows by one a rebuild, so 2000 means the last one is in. Separate calls may
    // see different rebuilds, which is why only bounds are checked here, not contents.
    while (last < 2000) {
        const std::uint64_t g = table.generation();
        ASSERT_GE(g, last);
        last = g;
        ASSERT_LE(table.count(), kNoteNameEntries);
        for (std::size_t i = 0; i < kNoteNameEntries; ++i) ASSERT_LE(table.name(i).size(), kNoteNameBytes);
    }
    writer.join();
    expect_table(table, {{36, "Kick"}, {38, "Snare"}, {48, "Kick ricochet"}, {50, "Snare ricochet"},
                         {60, "Kick reversed"}, {62, "Snare reversed"}});
}

}  // namespace
}  // namespace korvel
