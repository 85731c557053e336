// The sixteen wave and LFO-shape icons, built into the program as SVG texts (assets/icons/osc
// and assets/icons/lfo), each read once on first use and drawn scaled into a rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/ui-core/ui.h"
#include "ui/icons/svg_icon.h"

namespace korvel {

// The icon sets; a row or button without an icon names the third.
enum class IconSet : std::uint8_t { Osc = 0, Lfo = 1, None = 2 };

inline constexpr std::size_t kOscIconCount = 9;  // the Wave variants, in order
inline constexpr std::size_t kLfoIconCount = 7;  // the LfoShape variants, in order
inline constexpr std::size_t kIconCount = kOscIconCount + kLfoIconCount;

// The embedded SVG text of icon `index` (oscillator icons first, then LFO icons); the empty
// text past the last. Constant data: any thread.
std::string_view icon_text(std::size_t index);
// The icon's file under assets/icons ("osc/sin.svg"); empty for a set without icons or an
// index past its set.
std::string_view icon_file(IconSet set, std::size_t index);

// An icon read from its text the first time it is asked for, once even when threads race. A
// text that does not read prints one line through the sink and leaves the empty 32 × 16 icon.
class IconStatic {
public:
    using Sink = std::function<void(std::string_view line)>;
    IconStatic(std::string_view text, std::string_view file, Sink sink = {});
    const SvgIcon& get();

private:
    std::once_flag once_;
    std::string_view text_;
    std::string_view file_;
    Sink sink_;
    SvgIcon icon_;
};

// The process-wide icon of the set and index; the empty icon for anything out of range. Any
// thread.
const SvgIcon& icon(IconSet set, std::size_t index);

// Strokes the icon into the rectangle, scaled uniformly and centred, its own-colour lines in
// their colours and the rest in the colour, at least 1 point wide. Editor thread.
void draw_icon(nimbo::ui::Painter painter, const nimbo::ui::Rect& r, IconSet set, std::size_t index,
               nimbo::ui::Color color);
// The same for an icon at hand.
void draw_svg_icon(nimbo::ui::Painter painter, const nimbo::ui::Rect& r, const SvgIcon& icon, nimbo::ui::Color color);

}  // namespace korvel
