// Single-line text editing: caret and selection over UTF-8 text, and the widget that shows it.
// There is no clipboard.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/ui-core/ui.h"

namespace nimbo::ui {

// Caret and selection as byte offsets that always sit on character boundaries; the selection runs
// between anchor and caret.
struct TextCursor {
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool operator==(const TextCursor&) const = default;
    bool has_selection() const { return caret != anchor; }
};

enum class EditOutcome { Unchanged, Moved, Changed, Done };

// Applies one input event to the text. Enter and Escape give Done. UI thread.
EditOutcome apply_edit(std::string& text, TextCursor& cursor, const Event& event);

struct TextEditResponse {
    Response response;
    bool changed = false;
    // Enter or Escape was pressed, or focus moved away this frame.
    bool lost_focus = false;
};

// A one-line text field: a click focuses it (caret at the end, all selected), typing edits it.
// The caret and selection live in the context's memory under the id.
// A filter, when given, reduces the edited text before it is drawn (typed characters it drops
// never show); the caret moves back with it.
TextEditResponse text_edit_singleline(Ui& ui, Id id, Rect rect, std::string& text, const FontId& font,
                                      Color text_color,
                                      const std::function<std::string(std::string_view)>& filter = {});

}  // namespace nimbo::ui
