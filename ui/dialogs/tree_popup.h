// The cascading tree popup of the preset and kit libraries: a column of rows at the clicked
// control, and beside it one more column for each open folder, up to nine. Editor thread.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/ui-core/ui.h"
#include "ui/view/popup.h"
#include "ui/view/ui_context.h"

namespace korvel {

// One column as laid out for a frame.
struct TreeColumn {
    const std::vector<TreeRow>* rows = nullptr;  // the rows it shows
    std::vector<nimbo::ui::Rect> row_rects;      // clipped to the column's inside
    Trail path;                                  // the open folders that lead to it
    nimbo::ui::Id scroll_id = 0;
    nimbo::ui::Rect rect;
    float greatest_offset = 0.0f;
    float row_height = 0.0f;
};

struct TreeResult {
    enum class Kind : std::uint8_t { Nothing, Close, Chosen };
    Kind kind = Kind::Nothing;
    std::vector<std::size_t> path;  // Chosen: the column's path and the row's index
    nimbo::ui::Rect row;            // Chosen: the row's rectangle
};

// Only this many open folders are followed.
inline constexpr std::size_t kTreeMaxDepth = 8;

std::vector<TreeColumn> tree_columns(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor,
                                     const std::vector<TreeRow>& roots, const Trail& trail, std::size_t max_rows,
                                     bool upward, float size);
// The trail the pointer leaves: a folder under it opens, any other row closes what lies deeper.
Trail tree_hover_trail(const std::vector<TreeColumn>& columns, std::optional<nimbo::ui::Vec2> pointer,
                       const Trail& trail);
// The smallest rectangle around every column of the stored trail, or the anchor when none.
nimbo::ui::Rect tree_area(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, const std::vector<TreeRow>& roots,
                          std::size_t max_rows, bool upward, float size);

// One frame of the popup. The click that opened it neither chooses nor closes it; with
// `stay_open` clicks outside do not close it either; `keep_trail` keeps the stored trail as it
// is instead of following the pointer.
TreeResult tree_popup(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, const std::vector<TreeRow>& roots,
                      nimbo::ui::Color current, bool just_opened, std::size_t max_rows, bool upward, float size,
                      bool keep_trail, bool stay_open);

}  // namespace korvel
