#include "core/note_names.h"

#include <algorithm>
#include <cstring>

#include "framework/core/text.h"

namespace korvel {

namespace {

// Ricochets answer an octave up and reversed strikes two octaves up, within the MIDI range.
constexpr int kRicochetOffset = 12;
constexpr int kReversedOffset = 24;

// Appends whole characters while they fit, so a name is never cut inside a character.
void append(NoteNameList::Entry& entry, std::string_view text) {
    std::size_t pos = 0;
    while (!entry.full && pos < text.size()) {
        const std::size_t start = pos;
        if (!nimbo::utf8::decode(text, pos)) pos = start + 1;  // a stray byte stands alone
        const std::size_t n = pos - start;
        if (entry.length + n > kNoteNameBytes) {
            entry.full = true;
            break;
        }
        std::memcpy(entry.bytes.data() + entry.length, text.data() + start, n);
        entry.length = static_cast<std::uint8_t>(entry.length + n);
    }
}

}  // namespace

void add_note_name(NoteNameList& list, std::uint8_t note, std::string_view name) {
    for (auto& entry : list) {
        if (entry.note != note) continue;
        append(entry, " / ");
        append(entry, name);
        return;
    }
    if (list.size_ == list.entries_.size()) return;
    NoteNameList::Entry& entry = list.entries_[list.size_++];
    entry = NoteNameList::Entry{};
    entry.note = note;
    append(entry, name);
}

NoteNameTable::NoteNameTable() {
    for (auto& n : notes_) n.store(kUnusedNote, std::memory_order_relaxed);
}

void NoteNameTable::rebuild(const Patch& kit) {
    NoteNameList list;
    // Own notes first, then ricochets, then reversed notes, each in slot order: that is the order
    // in which names sharing a note are listed.
    for (const Sound& s : kit.sounds) {
        const std::string_view label = s.name.label();
        if (!label.empty()) add_note_name(list, std::min<std::uint8_t>(s.note, 127), label);
    }
    // The suffixes go through a small buffer: a label is at most 10 characters of 4 bytes.
    std::array<char, 4 * ShortName::kTextLimit + 16> buf{};
    auto add_with_suffix = [&](std::uint8_t note, std::string_view label, std::string_view suffix) {
        std::memcpy(buf.data(), label.data(), label.size());
        std::memcpy(buf.data() + label.size(), suffix.data(), suffix.size());
        add_note_name(list, note, std::string_view(buf.data(), label.size() + suffix.size()));
    };
    for (const Sound& s : kit.sounds) {
        const std::string_view label = s.name.label();
        if (!label.empty() && s.note < 128 - kRicochetOffset)
            add_with_suffix(static_cast<std::uint8_t>(s.note + kRicochetOffset), label, " ricochet");
    }
    for (const Sound& s : kit.sounds) {
        const std::string_view label = s.name.label();
        if (!label.empty() && s.note < 128 - kReversedOffset)
            add_with_suffix(static_cast<std::uint8_t>(s.note + kReversedOffset), label, " reversed");
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.note < b.note; });

    for (std::size_t i = 0; i < kNoteNameEntries; ++i) {
        if (i < list.size()) {
            const auto& entry = list[i];
            for (std::size_t b = 0; b < kNoteNameBytes; ++b)
                names_[i][b].store(b < entry.length ? entry.bytes[b] : '\0', std::memory_order_relaxed);
            notes_[i].store(entry.note, std::memory_order_relaxed);
            lengths_[i].store(entry.length, std::memory_order_relaxed);
        } else {
            // The bytes of an unused entry mean nothing once its length is 0.
            notes_[i].store(kUnusedNote, std::memory_order_relaxed);
            lengths_[i].store(0, std::memory_order_relaxed);
        }
    }
    count_.store(static_cast<std::uint8_t>(list.size()), std::memory_order_relaxed);
    // Last, and releasing the cells: a reader that sees the new generation sees what it covers.
    generation_.fetch_add(1, std::memory_order_release);
}

std::string NoteNameTable::name(std::size_t i) const {
    const std::size_t length = std::min<std::size_t>(lengths_.at(i).load(std::memory_order_relaxed), kNoteNameBytes);
    std::string text(length, '\0');
    for (std::size_t b = 0; b < length; ++b) text[b] = names_[i][b].load(std::memory_order_relaxed);
    return text;
}

}  // namespace korvel
