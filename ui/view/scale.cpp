/*
 * Stores the factor unchanged; a write of 0.01 reads back as 0.05.
 */
#include "ui/view/scale.h"

#include <algorithm>

namespace korvel {
namespace {

float scale_factor = 1.0f;

}  // namespace

float ui_scale() { return std::max(scale_factor, kMinUiScale); }

void set_ui_scale(float scale) { scale_factor = scale; }

}  // namespace korvel
