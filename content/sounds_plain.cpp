// Plain first versions of every sound: one voice per kind, varied by the row.
#include "content/design.h"
#include "content/sounds.h"

namespace korvel::content {

namespace {

// Gives every sound except Init a simple one-oscillator patch. The functions below are one-line
// rows that pass a wave, a base pitch, a base decay and a variant to plain(), which sets up the
// oscillator, the amplitude envelope, one low-pass and three macro routes on the Sound. Sounds of
// one kind share the first three values, and the variant sets them apart. No MacroWiring is
// involved, because plain() adds the Decay, Tune and Tone routes itself.
void plain(Sound& s, Wave wave, int semitones, int decay, int variant) {
    // The variant raises the pitch by whole semitones, so a kick row of -24 with variant 6 lands
    // on -18.
    set_osc(s, 0, wave, semitones + variant);
    set_dry(s, 0, 110);
    // The same variant also lengthens the sound: kick_punch gets 50 + 6 = 56. Sustain is zero, so
    // the level falls away even while a note is held, and release equals decay.
    set_amp(s, 0, decay + variant, 0, decay + variant);
    add_mod(s, macro_src(Decay), amp_decay(), 64);
    add_mod(s, macro_src(Tune), pitch(0), 32);
    // The oscillator is heard dry at 110 and also feeds filter 0 at 40. Tone moves only that
    // filter's cutoff, so the dry part keeps its colour whatever the macro does.
    set_send(s, 0, 0, 40);
    set_filter(s, 0, FilterKind::Lp24, 4000.0f);
    add_mod(s, macro_src(Tone), cutoff(0), 40);
}

}  // namespace

// Does not go through plain(): it sets the name and the first oscillator's dry level and leaves
// the rest of the Sound as it was passed in. Several functions here, this one included, have the
// same names and signatures as those in the other sound files, so a program can link only one
// definition of each.
void init_sound(Sound& s) {
    s.name = ShortName::from_text("Init");
    s.mix[0].dry = 100;
}

// The last argument is a running count that wraps after 6 and carries on from one kind to the
// next: the kicks end on 2 and the snares start on 3. Two rows of the same kind seven places apart
// therefore get equal settings, as kick_noisy and kick_rumble do with variant 1. A row inserted in
// the middle breaks the count for those after it unless they are renumbered.
void kick_noisy(Sound& s) { plain(s, Wave::Sin, -24, 50, 1); }
void kick_clicky(Sound& s) { plain(s, Wave::Sin, -24, 50, 2); }
void kick_metal(Sound& s) { plain(s, Wave::Sin, -24, 50, 3); }
void kick_wobble(Sound& s) { plain(s, Wave::Sin, -24, 50, 4); }
void kick_sub(Sound& s) { plain(s, Wave::Sin, -24, 50, 5); }
void kick_punch(Sound& s) { plain(s, Wave::Sin, -24, 50, 6); }
void kick_donk(Sound& s) { plain(s, Wave::Sin, -24, 50, 0); }
void kick_rumble(Sound& s) { plain(s, Wave::Sin, -24, 50, 1); }
void kick_click(Sound& s) { plain(s, Wave::Sin, -24, 50, 2); }
// Snares, hats and rides all use white noise and differ mainly in decay. With variants from 0 to
// 6, hats span 30 to 36, snares 45 to 51 and rides 75 to 81, so the ranges never meet.
void snare_quirky(Sound& s) { plain(s, Wave::White, 0, 45, 3); }
void snare_weird(Sound& s) { plain(s, Wave::White, 0, 45, 4); }
void snare_metal(Sound& s) { plain(s, Wave::White, 0, 45, 5); }
void snare_wobble(Sound& s) { plain(s, Wave::White, 0, 45, 6); }
void snare_tone(Sound& s) { plain(s, Wave::White, 0, 45, 0); }
void snare_noise(Sound& s) { plain(s, Wave::White, 0, 45, 1); }
void snare_clap(Sound& s) { plain(s, Wave::White, 0, 45, 2); }
void snare_rimshot(Sound& s) { plain(s, Wave::White, 0, 45, 3); }
void snare_loose(Sound& s) { plain(s, Wave::White, 0, 45, 4); }
// Kicks, toms and percussion share the sine and are kept apart by pitch: -24 to -18, -10 to -4,
// and 12 to 18. A variant above 6 would start to narrow those gaps.
void perc_quirky(Sound& s) { plain(s, Wave::Sin, 12, 40, 5); }
void perc_weird(Sound& s) { plain(s, Wave::Sin, 12, 40, 6); }
void perc_metal(Sound& s) { plain(s, Wave::Sin, 12, 40, 0); }
void perc_wobble(Sound& s) { plain(s, Wave::Sin, 12, 40, 1); }
void perc_cowbell(Sound& s) { plain(s, Wave::Sin, 12, 40, 2); }
void perc_conga(Sound& s) { plain(s, Wave::Sin, 12, 40, 3); }
void perc_wood(Sound& s) { plain(s, Wave::Sin, 12, 40, 4); }
void perc_agogo(Sound& s) { plain(s, Wave::Sin, 12, 40, 5); }
void perc_stick(Sound& s) { plain(s, Wave::Sin, 12, 40, 6); }
void tom_quirky(Sound& s) { plain(s, Wave::Sin, -10, 55, 0); }
void tom_weird(Sound& s) { plain(s, Wave::Sin, -10, 55, 1); }
void tom_metal(Sound& s) { plain(s, Wave::Sin, -10, 55, 2); }
void tom_wobble(Sound& s) { plain(s, Wave::Sin, -10, 55, 3); }
void tom_low(Sound& s) { plain(s, Wave::Sin, -10, 55, 4); }
void tom_synth(Sound& s) { plain(s, Wave::Sin, -10, 55, 5); }
void tom_slap(Sound& s) { plain(s, Wave::Sin, -10, 55, 6); }
void tom_bend(Sound& s) { plain(s, Wave::Sin, -10, 55, 0); }
void tom_ring(Sound& s) { plain(s, Wave::Sin, -10, 55, 1); }
void hat_quirky(Sound& s) { plain(s, Wave::White, 0, 30, 2); }
void hat_weird(Sound& s) { plain(s, Wave::White, 0, 30, 3); }
void hat_metal(Sound& s) { plain(s, Wave::White, 0, 30, 4); }
void hat_wobble(Sound& s) { plain(s, Wave::White, 0, 30, 5); }
void hat_closed(Sound& s) { plain(s, Wave::White, 0, 30, 6); }
void hat_open(Sound& s) { plain(s, Wave::White, 0, 30, 0); }
void hat_shaker(Sound& s) { plain(s, Wave::White, 0, 30, 1); }
void hat_zap(Sound& s) { plain(s, Wave::White, 0, 30, 2); }
void hat_pedal(Sound& s) { plain(s, Wave::White, 0, 30, 3); }
void ride_quirky(Sound& s) { plain(s, Wave::White, 12, 75, 4); }
void ride_weird(Sound& s) { plain(s, Wave::White, 12, 75, 5); }
void ride_metal(Sound& s) { plain(s, Wave::White, 12, 75, 6); }
void ride_wobble(Sound& s) { plain(s, Wave::White, 12, 75, 0); }
void ride_bell(Sound& s) { plain(s, Wave::White, 12, 75, 1); }
void ride_ping(Sound& s) { plain(s, Wave::White, 12, 75, 2); }
void ride_wash(Sound& s) { plain(s, Wave::White, 12, 75, 3); }
void ride_china(Sound& s) { plain(s, Wave::White, 12, 75, 4); }
void ride_sizzle(Sound& s) { plain(s, Wave::White, 12, 75, 5); }
// The glitches have the snares' base decay of 45, so the square wave is what tells the two kinds
// apart.
void glitch_slice(Sound& s) { plain(s, Wave::Sqr, 0, 45, 6); }
void glitch_stutter(Sound& s) { plain(s, Wave::Sqr, 0, 45, 0); }
void glitch_burst(Sound& s) { plain(s, Wave::Sqr, 0, 45, 1); }
void glitch_chop(Sound& s) { plain(s, Wave::Sqr, 0, 45, 2); }
void glitch_drop(Sound& s) { plain(s, Wave::Sqr, 0, 45, 3); }
void glitch_shatter(Sound& s) { plain(s, Wave::Sqr, 0, 45, 4); }
void glitch_reverse(Sound& s) { plain(s, Wave::Sqr, 0, 45, 5); }
void glitch_bit(Sound& s) { plain(s, Wave::Sqr, 0, 45, 6); }
void glitch_skip(Sound& s) { plain(s, Wave::Sqr, 0, 45, 0); }
void glitch_hash(Sound& s) { plain(s, Wave::Sqr, 0, 45, 1); }
// The longest base decay in the file: 85 plus the variant, up to 91 for fx_drone.
void fx_sweep(Sound& s) { plain(s, Wave::Saw, 0, 85, 2); }
void fx_zap(Sound& s) { plain(s, Wave::Saw, 0, 85, 3); }
void fx_rise(Sound& s) { plain(s, Wave::Saw, 0, 85, 4); }
void fx_impact(Sound& s) { plain(s, Wave::Saw, 0, 85, 5); }
void fx_drone(Sound& s) { plain(s, Wave::Saw, 0, 85, 6); }
void fx_chord(Sound& s) { plain(s, Wave::Saw, 0, 85, 0); }
void fx_siren(Sound& s) { plain(s, Wave::Saw, 0, 85, 1); }
void fx_ufo(Sound& s) { plain(s, Wave::Saw, 0, 85, 2); }
void fx_sub(Sound& s) { plain(s, Wave::Saw, 0, 85, 3); }
void fx_air(Sound& s) { plain(s, Wave::Saw, 0, 85, 4); }
// The demo sounds reuse the rows of the kinds above, whatever their names suggest: demo3_gongx has
// the ride values, demo3_clank and demo6_rim the percussion ones. The variant count runs on
// through them.
void demo3_kick(Sound& s) { plain(s, Wave::Sin, -24, 50, 5); }
void demo3_snarx(Sound& s) { plain(s, Wave::White, 0, 45, 6); }
void demo3_hh_bell(Sound& s) { plain(s, Wave::White, 0, 30, 0); }
void demo3_gongx(Sound& s) { plain(s, Wave::White, 12, 75, 1); }
void demo3_hh(Sound& s) { plain(s, Wave::White, 0, 30, 2); }
void demo3_clank(Sound& s) { plain(s, Wave::Sin, 12, 40, 3); }
void demo4_kick(Sound& s) { plain(s, Wave::Sin, -24, 50, 4); }
void demo4_snare(Sound& s) { plain(s, Wave::White, 0, 45, 5); }
void demo4_prc(Sound& s) { plain(s, Wave::Sin, 12, 40, 6); }
void demo4_tom(Sound& s) { plain(s, Wave::Sin, -10, 55, 0); }
void demo4_hx(Sound& s) { plain(s, Wave::White, 0, 30, 1); }
void demo4_hh_m(Sound& s) { plain(s, Wave::White, 0, 30, 2); }
void demo5_low(Sound& s) { plain(s, Wave::Sin, -24, 50, 3); }
void demo5_hshx(Sound& s) { plain(s, Wave::White, 0, 30, 4); }
void demo5_click(Sound& s) { plain(s, Wave::Sin, 12, 40, 5); }
void demo5_illbell(Sound& s) { plain(s, Wave::White, 12, 75, 6); }
void demo5_hh_mx(Sound& s) { plain(s, Wave::White, 0, 30, 0); }
void demo5_fxa(Sound& s) { plain(s, Wave::Saw, 0, 85, 1); }
void demo6_kick(Sound& s) { plain(s, Wave::Sin, -24, 50, 2); }
void demo6_snare(Sound& s) { plain(s, Wave::White, 0, 45, 3); }
void demo6_rim(Sound& s) { plain(s, Wave::Sin, 12, 40, 4); }
void demo6_tom(Sound& s) { plain(s, Wave::Sin, -10, 55, 5); }
void demo6_hat(Sound& s) { plain(s, Wave::White, 0, 30, 6); }
void demo6_ride(Sound& s) { plain(s, Wave::White, 12, 75, 0); }
// These two pass the same arguments as kick_noisy and kick_clicky, so plain() gives them the same
// settings.
void wav_kick_1(Sound& s) { plain(s, Wave::Sin, -24, 50, 1); }
void wav_kick_2(Sound& s) { plain(s, Wave::Sin, -24, 50, 2); }

}  // namespace korvel::content
