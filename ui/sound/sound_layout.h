// Where the sound page's cells lie: one table of logical rectangles per section, relative to the
// section's origin at scale 1, read by the drawing, the hit targets and the tests alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/ui-core/geometry.h"

namespace korvel {

// A logical rectangle at scale 1.
struct Cell {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr Cell down(float dy) const { return {x, y + dy, w, h}; }
    constexpr Cell right(float dx) const { return {x + dx, y, w, h}; }
};

// The cell of a section whose origin is `section` on the page at `view_origin`, at the UI scale.
// Editor thread.
nimbo::ui::Rect place(nimbo::ui::Vec2 view_origin, nimbo::ui::Vec2 section, Cell cell);

inline constexpr float kColumnHeaderHeight = 19.0f;
inline constexpr float kColumnHeaderTextSize = 15.0f;
inline constexpr float kRowTextSize = 20.0f;

namespace osc_setup_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{60, 103};
inline constexpr Cell kWaveHeader{32, 0, 90, 19};
inline constexpr Cell kPitchHeader{138, 0, 96, 19};
inline constexpr Cell kCentsHeader{254, 0, 84, 19};
inline constexpr Cell kShapeHeader{358, 0, 84, 19};
inline constexpr float kFirstRowY = 29, kRowPitch = 36;
// Cells of the first row; row i lies kRowPitch × i lower.
inline constexpr Cell kNumber{0, kFirstRowY, 16, 26};
inline constexpr Cell kWave{32, kFirstRowY, 90, 26};
inline constexpr Cell kPitch{138, kFirstRowY, 96, 26};
inline constexpr Cell kCents{254, kFirstRowY, 84, 26};
inline constexpr Cell kShape{358, kFirstRowY, 84, 26};
inline constexpr Cell kTitle{0, 173, 442, 19};
constexpr Cell row(Cell first, std::size_t osc) { return first.down(kRowPitch * static_cast<float>(osc)); }
}  // namespace osc_setup_layout

namespace cross_mod_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{532, 103};
inline constexpr float kSlotPitch = 192;
// Headers and cells of slot 0; slot j lies kSlotPitch × j to the right.
inline constexpr Cell kModHeader{0, 0, 84, 19};
inline constexpr Cell kAmpHeader{96, 0, 84, 19};
inline constexpr float kFirstRowY = 25, kRowPitch = 37;
inline constexpr Cell kSource{0, kFirstRowY, 84, 26};
inline constexpr Cell kAmount{96, kFirstRowY, 84, 26};
// The in-use marks stand side by side, 12 apart, after the last amount column.
inline constexpr Cell kMark{584, kFirstRowY, 12, 26};
inline constexpr float kMarkPitch = 12;
inline constexpr Cell kThroughZero{640, kFirstRowY, 28, 26};
inline constexpr Cell kRowLabel{678, kFirstRowY, 70, 26};
inline constexpr Cell kTitle{0, 172, 813, 19};
constexpr Cell row(Cell first, std::size_t osc) { return first.down(kRowPitch * static_cast<float>(osc)); }
constexpr Cell slot(Cell first, std::size_t osc, std::size_t j) {
    return row(first, osc).right(kSlotPitch * static_cast<float>(j));
}
}  // namespace cross_mod_layout

// Sections whose rows lie 36 apart from y = 29.
inline constexpr float kRowsFirstY = 29, kRowsPitch = 36;
constexpr Cell nth_row(Cell first, std::size_t i) { return first.down(kRowsPitch * static_cast<float>(i)); }

namespace mixer_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{60, 325};
// Filter j's send column lies kSendPitch × j to the right of the first.
inline constexpr float kSendPitch = 104;
inline constexpr Cell kSendHeader{80, 0, 84, 19};
inline constexpr Cell kDryHeader{496, 0, 84, 19};
inline constexpr Cell kPanHeader{600, 0, 84, 19};
inline constexpr Cell kRowLabel{0, kRowsFirstY, 80, 26};
inline constexpr Cell kSend{80, kRowsFirstY, 84, 26};
inline constexpr Cell kDry{496, kRowsFirstY, 84, 26};
inline constexpr Cell kPan{600, kRowsFirstY, 84, 26};
inline constexpr Cell kTitle{0, 173, 684, 19};
}  // namespace mixer_layout

namespace lfo_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{774, 325};
inline constexpr Cell kShapeHeader{32, 0, 90, 19};
inline constexpr Cell kSyncHeader{138, 0, 40, 19};
inline constexpr Cell kRateHeader{194, 0, 84, 19};
inline constexpr Cell kHumaniseHeader{298, 0, 84, 19};
inline constexpr Cell kResetHeader{402, 0, 48, 19};
inline constexpr Cell kNumber{0, kRowsFirstY, 16, 26};
inline constexpr Cell kShape{32, kRowsFirstY, 90, 26};
inline constexpr Cell kSync{138, kRowsFirstY, 40, 26};
inline constexpr Cell kRate{194, kRowsFirstY, 84, 26};
inline constexpr Cell kHumanise{298, kRowsFirstY, 84, 26};
inline constexpr Cell kReset{402, kRowsFirstY, 48, 26};
inline constexpr Cell kPreview{467, kRowsFirstY, 48, 26};
inline constexpr Cell kTitle{0, 173, 571, 19};
}  // namespace lfo_layout

namespace filter_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{60, 547};
inline constexpr Cell kTypeHeader{32, 0, 80, 19};
inline constexpr Cell kFreqHeader{124, 0, 108, 19};
inline constexpr Cell kResHeader{252, 0, 84, 19};
inline constexpr Cell kDriveHeader{356, 0, 84, 19};
inline constexpr Cell kChainHeader{460, 0, 52, 19};
inline constexpr Cell kGainHeader{528, 0, 84, 19};
inline constexpr Cell kPanHeader{632, 0, 84, 19};
inline constexpr Cell kNumber{0, kRowsFirstY, 16, 26};
inline constexpr Cell kType{32, kRowsFirstY, 80, 26};
inline constexpr Cell kFreq{124, kRowsFirstY, 108, 26};
inline constexpr Cell kRes{252, kRowsFirstY, 84, 26};
inline constexpr Cell kDrive{356, kRowsFirstY, 84, 26};
inline constexpr Cell kChain{460, kRowsFirstY, 52, 26};
inline constexpr Cell kGain{528, kRowsFirstY, 84, 26};
inline constexpr Cell kPan{632, kRowsFirstY, 84, 26};
inline constexpr Cell kTitle{0, 173, 716, 19};
}  // namespace filter_layout

namespace envelope_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{806, 547};
// Stage k's column lies kStagePitch × k to the right of the attack column.
inline constexpr float kStagePitch = 104;
inline constexpr Cell kStageHeader{32, 0, 84, 19};
inline constexpr Cell kNumber{0, kRowsFirstY, 16, 26};
inline constexpr Cell kStage{32, kRowsFirstY, 84, 26};
inline constexpr Cell kGlyph{448, kRowsFirstY, 48, 26};
inline constexpr Cell kTitle{0, 173, 539, 19};
}  // namespace envelope_layout

namespace macro_values_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{1375, 103};
inline constexpr Cell kGlobalHeader{0, 0, 142, 19};
inline constexpr Cell kSoundHeader{0, 438, 142, 19};
inline constexpr float kRowPitch = 25;
// Cells of the first global row and of the first sound row.
inline constexpr float kGlobalFirstY = 29, kSoundFirstY = 467;
inline constexpr Cell kNumber{0, 0, 16.8f, 18};
inline constexpr Cell kBar{24.8f, 0, 25.2f, 18};
inline constexpr Cell kName{58, 0, 84, 18};
constexpr Cell global_row(Cell c, std::size_t k) { return c.down(kGlobalFirstY + kRowPitch * static_cast<float>(k)); }
constexpr Cell sound_row(Cell c, std::size_t k) { return c.down(kSoundFirstY + kRowPitch * static_cast<float>(k)); }
}  // namespace macro_values_layout

namespace amp_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{585, 769};
inline constexpr float kStagePitch = 104;
inline constexpr Cell kStageHeader{0, 0, 84, 19};
inline constexpr Cell kVelocityHeader{480, 0, 84, 19};
inline constexpr Cell kLevelHeader{584, 0, 84, 19};
inline constexpr Cell kPanHeader{688, 0, 84, 19};
inline constexpr Cell kStage{0, 29, 84, 26};
inline constexpr Cell kGlyph{416, 29, 48, 26};
inline constexpr Cell kVelocity{480, 29, 84, 26};
inline constexpr Cell kLevel{584, 29, 84, 26};
inline constexpr Cell kPan{688, 29, 84, 26};
inline constexpr Cell kTitle{0, 65, 772, 19};
}  // namespace amp_layout

// The ricochet and misc sections share the amp's origin.
namespace ricochet_layout {
inline constexpr nimbo::ui::Vec2 kOrigin = amp_layout::kOrigin;
inline constexpr Cell kPressureHeader{0, 108, 90, 19};
inline constexpr Cell kSurfaceHeader{110, 108, 84, 19};
inline constexpr Cell kHandHeader{214, 108, 60, 19};
inline constexpr Cell kLoudHeader{294, 108, 72, 19};
inline constexpr Cell kLoudFromHeader{386, 108, 72, 19};
inline constexpr Cell kVoicesHeader{488, 108, 84, 19};
inline constexpr Cell kInstabilityHeader{592, 108, 99, 19};
inline constexpr Cell kNoteHeader{711, 108, 108, 19};
inline constexpr Cell kPressure{0, 137, 90, 26};
inline constexpr Cell kSurface{110, 137, 84, 26};
inline constexpr Cell kHand{214, 137, 60, 26};
inline constexpr Cell kLoud{294, 137, 72, 26};
inline constexpr Cell kLoudFrom{386, 137, 72, 26};
inline constexpr Cell kVoices{488, 137, 84, 26};
inline constexpr Cell kInstability{592, 137, 99, 26};
inline constexpr Cell kNote{711, 137, 108, 26};
inline constexpr Cell kRicochetTitle{0, 173, 458, 19};
inline constexpr Cell kMiscTitle{488, 173, 331, 19};
}  // namespace ricochet_layout

namespace mod_matrix_layout {
inline constexpr nimbo::ui::Vec2 kOrigin{60, 769};
inline constexpr std::size_t kVisibleRows = 4;
inline constexpr std::size_t kSlotCount = 32;
// The first slot the top row can show: the last four slots fill the rows.
inline constexpr std::uint32_t kMaxScroll = kSlotCount - kVisibleRows;
inline constexpr Cell kSourceHeader{24, 0, 144, 19};
inline constexpr Cell kDestHeader{204, 0, 170, 19};
inline constexpr Cell kAmountHeader{384, 0, 84, 19};
// The wheel scrolls the rows while the pointer lies here, edges included.
inline constexpr Cell kWheelArea{0, 26, 471, 140};
// Cells of the top row; row r lies kRowsPitch × r lower.
inline constexpr Cell kNumber{0, kRowsFirstY, 20, 26};
inline constexpr Cell kSource{24, kRowsFirstY, 144, 26};
inline constexpr Cell kCcNumber{24, kRowsFirstY, 120, 26};
inline constexpr Cell kSourceCaret{144, kRowsFirstY, 24, 26};
inline constexpr Cell kArrow{180, kRowsFirstY, 16, 26};
inline constexpr Cell kDest{204, kRowsFirstY, 170, 26};
inline constexpr Cell kAmount{384, kRowsFirstY, 84, 26};
inline constexpr Cell kTrack{482, kRowsFirstY, 6, 135};
inline constexpr float kThumbHeight = 28;
// The bar senses the pointer over this width, centred on the track.
inline constexpr float kBarHitWidth = 16;
inline constexpr Cell kTitle{0, 173, 495, 19};
// The whole section, its title band included: where a wire into a slot scrolled out of view ends.
inline constexpr Cell kArea{0, 0, kTitle.w, kTitle.y + kTitle.h};
}  // namespace mod_matrix_layout

}  // namespace korvel
