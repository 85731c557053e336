// The editor's small dialogs, hand-painted panels drawn over the pages: the scale warning, the
// store dialog of a sample held in memory, the warning about a file that is no usable WAV, the
// two-button confirmation and the loading panel, the list of missing WAV files and the blocker
// that takes every click while a confirmed load runs. Each is drawn every frame while its open
// state says so and gives the user's choice; none keeps state of its own. Editor thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui-core/ui.h"
#include "ui/sound/missing_sample_rows.h"

namespace korvel {

// The texts of the dialogs that the frame fills in.
inline constexpr const char* kScaleWarningLines[2] = {"This scale would outsize the screen.",
                                                      "The choice was cancelled."};
inline constexpr const char* kMissingTitle = "wav files are missing";

// Where a panel of the size goes beside its anchor inside the area: above it, or below when
// there is no room above; shifted left to stay inside the right edge but never past the left.
nimbo::ui::Rect place_beside(const nimbo::ui::Rect& area, const nimbo::ui::Rect& anchor, nimbo::ui::Vec2 size);
// A panel of the size centred in the area, then moved so that its top, left, right and bottom
// edges lie inside it, in that order.
nimbo::ui::Rect place_centred(const nimbo::ui::Rect& area, nimbo::ui::Vec2 size);

// A click of any pointer button completed this frame: where it happened, or the fallback when
// the interaction position is unknown; none without a click.
std::optional<nimbo::ui::Vec2> clicked_at(const nimbo::ui::Ui& ui, std::optional<nimbo::ui::Vec2> fallback);
// A dialog button: the hand over it, the tint over its label's span and the label centred in it
// at the dialog text size.
void dialog_button(nimbo::ui::Ui& ui, const nimbo::ui::Rect& b, std::string_view label, nimbo::ui::Color color);

// True: close (the button, a click outside, Escape).
bool scale_warning_modal(nimbo::ui::Ui& ui, bool just_opened, bool escape);

enum class StoreChoice : std::uint8_t { Save = 0, Cancel = 1, Nothing = 2 };
StoreChoice store_wav_modal(nimbo::ui::Ui& ui, std::string_view message, nimbo::ui::Color color, bool just_opened,
                            bool escape);

// True: close (the button, a click outside, Escape).
bool wav_warning_modal(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, const std::vector<std::string>& lines,
                       std::string_view button, bool just_opened, bool escape);

enum class ConfirmChoice : std::uint8_t { First = 0, Second = 1, Nothing = 2, Outside = 3 };
ConfirmChoice confirm_modal(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, std::string_view question,
                            std::string_view first, std::string_view second, nimbo::ui::Color first_color,
                            bool just_opened, bool escape);

// The three-button question of a learned controller already bound elsewhere: 0 to 2 the button,
// 2 also for Escape (even on the opening frame) and a click outside; none otherwise.
std::optional<std::size_t> confirm_learn_modal(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor,
                                               std::string_view message,
                                               const std::array<std::string_view, 3>& labels,
                                               nimbo::ui::Color first_color, bool just_opened, bool escape);

void wav_loading_modal(nimbo::ui::Ui& ui, const nimbo::ui::Rect& anchor, std::string_view text);

struct WavListChoice {
    enum class Kind : std::uint8_t { Locate, Skip };
    Kind kind = Kind::Locate;
    std::size_t row = 0;
    bool operator==(const WavListChoice&) const = default;
};
// One row per missing file with "[locate]" and "[skip]"; clicks outside do not close it.
std::optional<WavListChoice> missing_wav_modal(nimbo::ui::Ui& ui, const std::vector<MissingSampleRow>& rows,
                                               bool just_shown);

// Covers the whole editor on the foreground layer, taking every click and drag and showing the
// arrow, while a confirmed load runs.
void hold_area(nimbo::ui::Ui& ui);

}  // namespace korvel
