// The design functions of every generated sound, one per sound (content/sounds_*.cpp).
#pragma once

#include "core/patch.h"

namespace korvel::content {

// Works on the default sound of slot 0, not on one from start_sound. The generator normalizes the
// result but runs no level pass on it.
void init_sound(Sound& s);

// A preset design receives a sound that already has its name, colour and note. Normalizing and the
// level pass follow, so a `level` set in the design is only a starting point.
void kick_noisy(Sound& s);
void kick_clicky(Sound& s);
void kick_metal(Sound& s);
void kick_wobble(Sound& s);
void kick_sub(Sound& s);
void kick_punch(Sound& s);
void kick_donk(Sound& s);
void kick_rumble(Sound& s);
void kick_click(Sound& s);

void snare_quirky(Sound& s);
void snare_weird(Sound& s);
void snare_metal(Sound& s);
void snare_wobble(Sound& s);
void snare_tone(Sound& s);
void snare_noise(Sound& s);
void snare_clap(Sound& s);
void snare_rimshot(Sound& s);
void snare_loose(Sound& s);

void perc_quirky(Sound& s);
void perc_weird(Sound& s);
void perc_metal(Sound& s);
void perc_wobble(Sound& s);
void perc_cowbell(Sound& s);
void perc_conga(Sound& s);
void perc_wood(Sound& s);
void perc_agogo(Sound& s);
void perc_stick(Sound& s);

void tom_quirky(Sound& s);
void tom_weird(Sound& s);
void tom_metal(Sound& s);
void tom_wobble(Sound& s);
void tom_low(Sound& s);
void tom_synth(Sound& s);
void tom_slap(Sound& s);
void tom_bend(Sound& s);
void tom_ring(Sound& s);

void hat_quirky(Sound& s);
void hat_weird(Sound& s);
void hat_metal(Sound& s);
void hat_wobble(Sound& s);
void hat_closed(Sound& s);
void hat_open(Sound& s);
void hat_shaker(Sound& s);
void hat_zap(Sound& s);
void hat_pedal(Sound& s);

void ride_quirky(Sound& s);
void ride_weird(Sound& s);
void ride_metal(Sound& s);
void ride_wobble(Sound& s);
void ride_bell(Sound& s);
void ride_ping(Sound& s);
void ride_wash(Sound& s);
void ride_china(Sound& s);
void ride_sizzle(Sound& s);

void glitch_slice(Sound& s);
void glitch_stutter(Sound& s);
void glitch_burst(Sound& s);
void glitch_chop(Sound& s);
void glitch_drop(Sound& s);
void glitch_shatter(Sound& s);
void glitch_reverse(Sound& s);
void glitch_bit(Sound& s);
void glitch_skip(Sound& s);
void glitch_hash(Sound& s);

void fx_sweep(Sound& s);
void fx_zap(Sound& s);
void fx_rise(Sound& s);
void fx_impact(Sound& s);
void fx_drone(Sound& s);
void fx_chord(Sound& s);
void fx_siren(Sound& s);
void fx_ufo(Sound& s);
void fx_sub(Sound& s);
void fx_air(Sound& s);

// Demo kits 3 to 6.
void demo3_kick(Sound& s);
// The sample layer takes oscillator index 3, which the noise layer used, so the noise moves to
// index 2 and the modulations of its send and dry amounts are renumbered to match. This must
// happen before wire_macros.
void demo3_snarx(Sound& s);
void demo3_hh_bell(Sound& s);
void demo3_gongx(Sound& s);
void demo3_hh(Sound& s);
// Uses neither body nor cymbal, so it fills in the MacroWiring by hand.
void demo3_clank(Sound& s);
void demo4_kick(Sound& s);
void demo4_snare(Sound& s);
void demo4_prc(Sound& s);
void demo4_tom(Sound& s);
void demo4_hx(Sound& s);
void demo4_hh_m(Sound& s);
void demo5_low(Sound& s);
void demo5_hshx(Sound& s);
void demo5_click(Sound& s);
void demo5_illbell(Sound& s);
void demo5_hh_mx(Sound& s);
void demo5_fxa(Sound& s);
void demo6_kick(Sound& s);
void demo6_snare(Sound& s);
void demo6_rim(Sound& s);
void demo6_tom(Sound& s);
void demo6_hat(Sound& s);
// Sets oscillator index 3 to white noise after cymbal has built the sound, so the order matters.
void demo6_ride(Sound& s);

// The two kicks rendered into the demo WAVs.
void wav_kick_1(Sound& s);
// The WAV kicks get no level pass; the generator scales the rendered audio to its peak target
// instead.
void wav_kick_2(Sound& s);

}  // namespace korvel::content
