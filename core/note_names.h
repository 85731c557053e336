// Which MIDI notes play something in the current kit, and under what name, for the host and the
// editor to label their keys: each sound's own note, its ricochet note (+12) and its reversed
// note (+24).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/patch.h"

namespace korvel {

inline constexpr std::size_t kNoteNameEntries = 18;  // six sounds, three notes each
inline constexpr std::size_t kNoteNameBytes = 64;

// The list a rebuild collects before it is written to the table: notes with their names, the
// names already cut to whole characters within kNoteNameBytes. Fixed in size, so a rebuild on
// the audio thread never allocates.
class NoteNameList {
public:
    struct Entry {
        std::uint8_t note = 0;
        std::array<char, kNoteNameBytes> bytes{};
        std::uint8_t length = 0;
        // Set once a character did not fit: nothing more is added, so the name stays a prefix.
        bool full = false;

        std::string_view name() const { return {bytes.data(), length}; }
    };

    std::size_t size() const { return size_; }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    Entry* begin() { return entries_.data(); }
    Entry* end() { return entries_.data() + size_; }

private:
    friend void add_note_name(NoteNameList& list, std::uint8_t note, std::string_view name);
    std::array<Entry, kNoteNameEntries> entries_{};
    std::size_t size_ = 0;
};

// Adds a name for note: appended after " / " to the note's entry when it has one, else as a new
// entry at the end. A list that already holds every entry takes no new note.
void add_note_name(NoteNameList& list, std::uint8_t note, std::string_view name);

// Every cell is atomic, so one thread may rebuild the table while others read it. Readers notice
// a rebuild by the change of generation(); a read during a rebuild may mix old and new entries,
// and the raised generation tells the reader to read again.
class NoteNameTable {
public:
    static constexpr std::uint8_t kUnusedNote = 255;

    // The empty table: no entries, every note unused, generation 0.
    NoteNameTable();
    NoteNameTable(const NoteNameTable&) = delete;
    NoteNameTable& operator=(const NoteNameTable&) = delete;

    // Rewrites the table from the kit's six sounds and raises the generation. Audio or editor
    // thread; never allocates. Two overlapping rebuilds are put right by the next one.
    void rebuild(const Patch& kit);

    // Any thread.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    std::size_t count() const { return count_.load(std::memory_order_relaxed); }
    // Entry i (0..17): its note, kUnusedNote past count().
    std::uint8_t note(std::size_t i) const { return notes_.at(i).load(std::memory_order_relaxed); }
    // Entry i's name; empty past count(). Editor or host thread: the text is allocated.
    std::string name(std::size_t i) const;

private:
    std::array<std::array<std::atomic<char>, kNoteNameBytes>, kNoteNameEntries> names_{};
    std::array<std::atomic<std::uint8_t>, kNoteNameEntries> notes_{};
    std::array<std::atomic<std::uint8_t>, kNoteNameEntries> lengths_{};
    std::atomic<std::uint8_t> count_{0};
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace korvel
