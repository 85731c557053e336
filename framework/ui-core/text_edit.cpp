/*
 * Edits one line of UTF-8 text from input events and draws it as a field. apply_edit works on a
 * string and a cursor alone, clamping the cursor first so that later steps can index the text.
 * text_edit_singleline registers the field, then, if it held the focus when called, feeds the
 * frame's events through apply_edit, runs the filter and stores the cursor. The cursor and the
 * focus mark live in the Ui's memory under the field's id, so they carry over between frames.
 * Painting comes last, from the already edited text.
 */
#include "framework/ui-core/text_edit.h"

#include <algorithm>

#include "framework/core/text.h"

namespace nimbo::ui {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: 0xa9 & 0xc0 is 0x80, while the lead byte 0xc3
// gives 0xc0.
bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Steps back one byte, then on to the lead byte. In "a\xc3\xa9" from 3, byte 2 is a continuation
// and byte 1 is not, so the result is 1.
std::size_t previous_boundary(const std::string& text, std::size_t pos) {
    if (pos == 0) return 0;
    --pos;
    while (pos > 0 && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

// The mirror of previous_boundary; at the end it stays there, which is how Delete finds nothing to
// remove.
std::size_t next_boundary(const std::string& text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// Leaves caret and anchor together at the lower end, ready for an insertion there. An empty
// selection erases nothing. The lower offset must not exceed the text's size, or erase throws.
void delete_selection(std::string& text, TextCursor& c) {
    const std::size_t lo = std::min(c.caret, c.anchor), hi = std::max(c.caret, c.anchor);
    text.erase(lo, hi - lo);
    c = {lo, lo};
}

// A single line holds no line breaks or other control characters.
std::string printable(std::string_view in) {
    std::string out;
    for (std::size_t pos = 0; pos < in.size();) {
        // The loop has no step of its own: a decoded character moves pos on, and an undecodable
        // byte is skipped singly so that the text after it survives.
        const std::optional<char32_t> cp = utf8::decode(in, pos);
        if (!cp) {
            ++pos;
            continue;
        }
        if (*cp < 0x20 || (*cp >= 0x7f && *cp <= 0x9f)) continue;
        utf8::append(out, *cp);
    }
    return out;
}

}  // namespace

EditOutcome apply_edit(std::string& text, TextCursor& c, const Event& event) {
    c.caret = std::min(c.caret, text.size());
    c.anchor = std::min(c.anchor, text.size());
    if (auto* t = std::get_if<TextEvent>(&event)) {
        const std::string insert = printable(t->text);
        // Tested before the selection goes, so input made up of control characters does not delete
        // what is selected.
        if (insert.empty()) return EditOutcome::Unchanged;
        delete_selection(text, c);
        text.insert(c.caret, insert);
        c.caret += insert.size();
        c.anchor = c.caret;
        return EditOutcome::Changed;
    }
    auto* k = std::get_if<KeyEvent>(&event);
    if (!k || !k->pressed) return EditOutcome::Unchanged;
    const bool extend = k->modifiers.shift;
    // With shift the anchor stays and the selection grows or shrinks; otherwise both ends move. At
    // an edge nothing differs, so the outcome is Unchanged.
    auto move_to = [&](std::size_t pos) {
        const TextCursor before = c;
        c.caret = pos;
        if (!extend) c.anchor = pos;
        return c == before ? EditOutcome::Unchanged : EditOutcome::Moved;
    };
    switch (k->key) {
        case Key::Enter:
        case Key::Escape:
            return EditOutcome::Done;
        case Key::ArrowLeft:
            // A selection collapses to its edge instead of stepping a character: caret 3, anchor 1
            // goes to 1, not 2.
            if (c.has_selection() && !extend) return move_to(std::min(c.caret, c.anchor));
            return move_to(previous_boundary(text, c.caret));
        case Key::ArrowRight:
            if (c.has_selection() && !extend) return move_to(std::max(c.caret, c.anchor));
            return move_to(next_boundary(text, c.caret));
        case Key::Home:
            return move_to(0);
        case Key::End:
            return move_to(text.size());
        case Key::A:
            if (!k->modifiers.command) return EditOutcome::Unchanged;
            c = {text.size(), 0};
            return EditOutcome::Moved;
        case Key::Backspace:
            // Without a selection, one is made over the preceding character so that one deletion
            // path serves both cases. At offset 0 it stays empty and the text is untouched.
            if (!c.has_selection()) c.anchor = previous_boundary(text, c.caret);
            if (!c.has_selection()) return EditOutcome::Unchanged;
            delete_selection(text, c);
            return EditOutcome::Changed;
        case Key::Delete:
            if (!c.has_selection()) c.anchor = next_boundary(text, c.caret);
            if (!c.has_selection()) return EditOutcome::Unchanged;
            delete_selection(text, c);
            return EditOutcome::Changed;
        default:
            return EditOutcome::Unchanged;
    }
}

TextEditResponse text_edit_singleline(Ui& ui, Id id, Rect rect, std::string& text, const FontId& font,
                                      Color text_color, const std::function<std::string(std::string_view)>& filter) {
    TextEditResponse out;
    // Focus can go before the field is drawn again (a press elsewhere), so the field remembers
    // whether it had it when last drawn.
    struct FocusMark {
        bool focused = false;
    };
    const bool was_focused = ui.data<FocusMark>(id).value_or(FocusMark{}).focused;
    // Read before a click can request focus, so the frame that focuses the field does not also
    // apply its events to the text.
    const bool had_focus = ui.has_focus(id);
    out.response = ui.interact(id, rect, Sense::clicks());
    if (out.response.clicked && !had_focus) {
        ui.request_focus(id);
        // Only an unfocused field selects all on a click; clicking a focused one keeps its cursor.
        ui.insert_data(id, TextCursor{text.size(), 0});
    }
    if (was_focused && !had_focus) out.lost_focus = true;
    TextCursor cursor = ui.data<TextCursor>(id).value_or(TextCursor{text.size(), text.size()});
    if (had_focus && ui.has_focus(id)) {
        for (const Event& e : ui.input().events) {
            const EditOutcome r = apply_edit(text, cursor, e);
            if (r == EditOutcome::Changed) out.changed = true;
            if (r == EditOutcome::Done) {
                ui.surrender_focus(id);
                out.lost_focus = true;
                // Events after Enter or Escape in the same frame do not reach this text.
                break;
            }
        }
        if (filter) {
            if (std::string kept = filter(text); kept != text) {
                text = std::move(kept);
                // The filter may shorten the text, so both offsets are cut to its new size: "12x"
                // with the caret at 3, filtered to "12", leaves it at 2.
                cursor = TextCursor{std::min(cursor.caret, text.size()), std::min(cursor.anchor, text.size())};
            }
        }
        ui.insert_data(id, cursor);
    }
    out.response.has_focus = ui.has_focus(id);
    // Stored after any surrender of focus, so a loss reported for Enter is not reported again in
    // the next frame.
    ui.insert_data(id, FocusMark{out.response.has_focus});

    Painter p = ui.painter();
    const Rect saved_clip = ui.clip_rect();
    ui.set_clip_rect(saved_clip.intersect(rect));
    const float pad = 2.0f;
    const Vec2 origin{rect.min.x + pad, rect.min.y + pad};
    if (out.response.has_focus && cursor.has_selection()) {
        const std::size_t lo = std::min(cursor.caret, cursor.anchor), hi = std::max(cursor.caret, cursor.anchor);
        // The width of the text before an offset is that offset's x. The highlight is added before
        // the text so that the letters are painted over it.
        const float x0 = ui.layout_text(text.substr(0, lo), font, text_color)->rect.max.x;
        const float x1 = ui.layout_text(text.substr(0, hi), font, text_color)->rect.max.x;
        p.rect_filled({{origin.x + x0, rect.min.y + 1}, {origin.x + x1, rect.max.y - 1}}, 0,
                      rgba_premultiplied(31, 61, 97, 102));
    }
    p.text(origin, text, font, text_color);
    if (out.response.has_focus) {
        const float x = ui.layout_text(text.substr(0, cursor.caret), font, text_color)->rect.max.x;
        p.line_segment({origin.x + x, rect.min.y + 1}, {origin.x + x, rect.max.y - 1}, {1.0f, text_color});
    }
    ui.set_clip_rect(saved_clip);
    return out;
}

}  // namespace nimbo::ui
