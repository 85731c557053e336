// The editor's number controls: an integer box for kit and editor values, one for host
// parameters that also opens and closes the host's edit, a frequency box with a logarithmic bar
// and proportional steps, and their shared typing step. A box never writes the kit or the host's
// values: it gives the value to use from now on. Editor thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/ui-core/ui.h"
#include "plugin/param.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"

namespace korvel {

// Turns typed text into a value; none keeps the old value.
using ValueParser = std::function<std::optional<std::int32_t>(std::string_view)>;

// Frequency boxes' range and their Alt-click value.
inline constexpr float kMinFreqHz = 20.0f;
inline constexpr float kMaxFreqHz = 20000.0f;
inline constexpr float kFreqResetHz = 18400.0f;
// Labels of value boxes are drawn at this size.
inline constexpr float kValueTextSize = 20.0f;

// Below this alpha a value box's colour disables it and greys its label.
inline constexpr std::uint8_t kMinEnabledAlpha = 0x51;

// Whether the typing field shows for the id (the box draws nothing else then), and the value:
// a confirmed text that parses, clamped; the changed flag is set only for a different value.
std::pair<bool, std::int32_t> value_text_entry(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id,
                                               const nimbo::ui::Rect& r, std::int32_t value, std::int32_t min,
                                               std::int32_t max, nimbo::ui::Color color,
                                               const ValueParser& parser, bool& changed);

std::int32_t value_box(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                       std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t default_value,
                       std::string_view label, nimbo::ui::Color color, bool bar, const ValueParser& parser,
                       bool& changed);

// As value_box with the bar always drawn and the box always enabled; a drag's start and end
// open and close the parameter's edit on the host.
std::int32_t param_value_box(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r,
                             std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t default_value,
                             std::string_view label, nimbo::ui::Color color, const ValueParser& parser,
                             bool& changed, ParamId param, UiHost& host);

float freq_box(nimbo::ui::Ui& ui, EditorState& state, nimbo::ui::Id id, const nimbo::ui::Rect& r, float hz,
               std::string_view label, nimbo::ui::Color color, ParamId param, UiHost& host);

// A frequency from typed text: trailing white space and letters h and z (any case) dropped, the
// rest read as a decimal number; none for anything else. Not clamped.
std::optional<float> parse_typed_freq(std::string_view text);

// "- {} +": the text inside a stepper's marks.
std::string stepper_label(std::string_view text);
// "- {} +" around the text centred in four characters (counted as characters, not bytes).
std::string center_text5(std::string_view text);

}  // namespace korvel
