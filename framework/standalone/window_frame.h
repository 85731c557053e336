// Size arithmetic of the standalone window's frame: the editor's size limits at the window's
// DPI with the frame added, the aspect lock while an edge is dragged, and the conversions
// between physical and logical sizes. Pure functions; the window backend applies them.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/core/editor.h"

namespace nimbo {

inline constexpr std::uint32_t kNoMaximum = UINT32_MAX;

// The client-area limits in logical pixels; kNoMaximum on a side means no maximum there.
struct SizeLimits {
    std::optional<Size> aspect;  // both sides non-zero when present
    std::uint32_t min_width = 1;
    std::uint32_t min_height = 1;
    std::uint32_t max_width = kNoMaximum;
    std::uint32_t max_height = kNoMaximum;
};

// What the non-client area (border, caption, menu bar) adds to the client size, in pixels.
struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct PixelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

// The edge or corner the user drags.
enum class SizingEdge : std::uint8_t { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The frame the window gets for its editor: a fixed-size editor pins both limits to its size.
struct FramePlan {
    bool fixed_size = false;         // no sizing frame, no minimise or maximise box
    bool maximize_allowed = true;
    SizeLimits limits;
};
FramePlan plan_frame(const Editor& editor);

// A logical length at a DPI, rounded half away from zero and kept in the signed 32-bit range.
std::int32_t scale_to_dpi(std::uint32_t dpi, std::uint32_t logical);

// The window-size limits (frame included) at a DPI; a maximum below the minimum acts as the
// minimum.
struct TrackingLimits {
    std::int32_t min_width = 0, min_height = 0;
    std::optional<std::int32_t> max_width, max_height;
};
TrackingLimits tracking_limits(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame);

// A proposed window size brought within the tracking limits.
struct PixelSize {
    std::int32_t width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize clamp_window_size(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, PixelSize proposed);

// The window rectangle while an edge is dragged under an aspect lock: the dragged side rules
// and the other follows, within the limits. Without a lock the rectangle is unchanged.
PixelRect aspect_sizing(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, SizingEdge edge, PixelRect rect);

// The dots per inch of a scale factor (1.0 is 96), for the DPI rules above; 96 for a factor
// that is not a positive number.
std::uint32_t dpi_of_scale(double scale);

// The scale factor of a window's dots per inch (96 is 1.0); 0, which a system gives for a window
// it cannot place, counts as 96.
double scale_of_dpi(std::uint32_t dpi);

// The edge of a dragged window by the number Windows gives it (1 left, 2 right, 3 top, 4 top
// left, 5 top right, 6 bottom, 7 bottom left, 8 bottom right); none for any other number.
std::optional<SizingEdge> sizing_edge_of(unsigned code);

// The window size for a client area of a logical size at a DPI, the frame added.
PixelSize window_size_for(Size logical, std::uint32_t dpi, FrameSize frame);

// The window rectangle taken when the window moves to a monitor of another DPI: the system's
// suggested rectangle (which keeps the client's logical size), its size brought within the
// limits at the new DPI with the frame size at that DPI, its top left kept where suggested.
PixelRect dpi_changed_rect(const SizeLimits& limits, std::uint32_t dpi, FrameSize frame, PixelRect suggested);

// Size hints for a window system whose window manager does the dragging, as on X11: the client
// limits at a DPI with a bar of `bar_pixels` on top of them. Sides stay within 1..largest; a
// maximum below the minimum acts as the minimum.
struct WindowHints {
    PixelSize min;
    std::optional<PixelSize> max;  // when either side has one; the other side is then `largest`
};
WindowHints window_hints(const SizeLimits& limits, std::uint32_t dpi, std::int32_t bar_pixels, std::int32_t largest);

// The aspect lock where the window manager does the dragging and only tells the new client size
// afterwards (X11): a size that keeps the editor's aspect is taken; any other is answered with
// the size to ask for instead, the side that moved ruling as with a dragged edge (only the height
// moved: the width follows it; otherwise the height follows the width). A window manager may
// refuse the size asked for: after `patience` frames without it the window's size is taken as it
// is, so the editor never stays smaller than its window. Window pixels; window thread.
class AspectLock {
public:
    AspectLock(SizeLimits limits, std::uint32_t dpi, PixelSize current, int patience = 20)
        : limits_(limits), dpi_(dpi), taken_(current), patience_(patience) {}

    struct Answer {
        bool take = true;              // hand this size on to the editor
        std::optional<PixelSize> ask;  // resize the client area to this
    };
    Answer on_size(PixelSize now);
    // Once per frame: the size to take when the one asked for has not come in time.
    std::optional<PixelSize> on_frame();

private:
    SizeLimits limits_;
    std::uint32_t dpi_;
    PixelSize taken_;                 // the last size handed on
    PixelSize latest_;                // the last size the window had
    std::optional<PixelSize> asked_;  // the size asked for and not yet seen
    int waited_ = 0;
    int patience_;
};

// A physical client size as logical pixels at a scale factor; a factor of 0 or less leaves it.
Size logical_size(std::uint32_t physical_width, std::uint32_t physical_height, double scale);

// The menu bar's height in logical pixels, for sizing the window so that the editor keeps its
// size below the bar: 0 without a menu.
std::uint32_t menu_height_logical(bool has_menu, std::int32_t menu_pixels, std::uint32_t dpi);

}  // namespace nimbo
