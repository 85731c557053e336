// Where the voice meets its filter and body-model DSP: the types a voice holds for its four
// filters and for the two struck-body waves of each oscillator.
#pragma once

#include "core/filter.h"
#include "core/phx.h"
#include "core/phy.h"

namespace korvel {

using VoiceFilter = FilterState;
using PhyModel = Phy;
using PhxModel = Phx;

}  // namespace korvel
