// Peak meters of the mixer: two thin bars (left and right) that map the peak onto a long main
// zone, a short yellow zone just below full scale and a short red zone for overs, and the louder
// channel's peak in decibels. Editor thread.
#pragma once

#include <string>

#include "framework/ui-core/ui.h"

namespace korvel {

// 20 log10(peak), never below -60.
float meter_db(float peak);
// "-60.0db": the decibels with one decimal, capped at 99.9.
std::string meter_text(float db);

void meter_bar(nimbo::ui::Ui& ui, const nimbo::ui::Rect& r, float peak, nimbo::ui::Color color);
void level_meter(nimbo::ui::Ui& ui, const nimbo::ui::Rect& bars, const nimbo::ui::Rect& text, float left, float right,
                 nimbo::ui::Color color);

}  // namespace korvel
