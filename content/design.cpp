/*
 * Builds a drum sound by editing one Sound in place. start_sound lays down the base, the setters
 * overwrite plain fields, and the gate and envelope helpers claim modulation slots through
 * add_mod. All routes of a sound share that one limited pool, and a slot's index is how a macro
 * later finds the route it scales. wire_macros belongs after the base values and macro values are
 * set, because it reads both and lowers the base by what the macros already add. Indices are not
 * range-checked.
 */
#include "content/design.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvel::content {

namespace {

// Must keep the order of MacroIndex: start_sound stores name i in macro i, while wire_macros
// addresses the macros by enum value.
constexpr std::array<std::string_view, kSoundMacroCount> kMacroNames = {
    "Tune", "Decay", "Sweep", "Snap", "Tone", "Color", "Noise", "Drive",
};

// The cast keeps only the low byte, so -1 would turn into 255; callers have to rule out a "none"
// index first.
ModSource indexed(ModSourceKind kind, int index) {
    return ModSource{kind, static_cast<std::uint8_t>(index)};
}

ModDest indexed(ModDestKind kind, int index, int second = 0) {
    return ModDest{kind, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(second)};
}

}  // namespace

Sound start_sound(std::string_view name, Rgb color, std::uint8_t note) {
    // Whatever is not set below keeps slot 0's default value.
    Sound s = Sound::default_for_slot(0);
    s.name = ShortName::from_text(name);
    s.color = color;
    s.note = note;
    s.voices = 2;
    s.level = 127;
    s.vel_level = 118;
    s.amp = Adsr{.attack = 0, .decay = 60, .sustain = 0, .release = 60};
    for (int i = 0; i < kSoundMacroCount; ++i) {
        // Replaces the macro whole, so the default's name, controller and value all go.
        s.macros[i] = Macro{.name = ShortName::from_text(kMacroNames[i]), .cc = {}, .value = 0};
    }
    s.macros[Tune].value = 64;
    s.macros[Decay].value = 64;
    s.macros[Tone].value = 64;
    return s;
}

// Sets the source only; it is heard once a dry amount, a send or a gate lets it through. Leaving
// out cents or shape on a second call puts them back to 0.
void set_osc(Sound& s, int osc, Wave wave, int semitones, int cents, int shape) {
    Osc& o = s.osc[osc];
    o.wave = wave;
    o.semitones = semitones;
    o.cents = cents;
    o.shape = shape;
}

void set_dry(Sound& s, int osc, int dry, int pan) {
    s.mix[osc].dry = dry;
    s.mix[osc].pan = pan;
}

void set_send(Sound& s, int osc, int filter, int amount) { s.mix[osc].send[filter] = amount; }

// Leaves the chain setting alone, so chain_filter can be called before or after.
void set_filter(Sound& s, int filter, FilterKind kind, float freq_hz, int res, int drive, int gain) {
    Filter& f = s.filters[filter];
    f.kind = kind;
    f.freq_hz = freq_hz;
    f.res = res;
    f.drive = drive;
    f.gain = gain;
}

void chain_filter(Sound& s, int from, int to) { s.filters[from].chain = static_cast<std::uint8_t>(to); }

void set_amp(Sound& s, int attack, int decay, int sustain, int release) {
    s.amp = Adsr{.attack = attack, .decay = decay, .sustain = sustain, .release = release};
}

void set_env(Sound& s, int env, int attack, int decay, int sustain, int release) {
    s.env[env] = Adsr{.attack = attack, .decay = decay, .sustain = sustain, .release = release};
}

void set_lfo(Sound& s, int lfo, LfoShape shape, int rate, bool reset) {
    Lfo& l = s.lfo[lfo];
    l.shape = shape;
    l.rate = rate;
    l.reset = reset;
}

void set_fm(Sound& s, int into, int slot, int from, int amount, FmLaw law) {
    s.fm[into].slots[slot] = FmSlot{.source = FmSource::osc(static_cast<std::uint8_t>(from), law), .amount = amount};
}

// Slots fill from the lowest free index, so the order of calls decides the numbering. Running out
// throws instead of dropping a route, and the edits made up to then stay in the sound.
int add_mod(Sound& s, ModSource source, ModDest dest, int amount) {
    for (int j = 0; j < kModSlotCount; ++j) {
        if (s.mods[j] == ModSlot::unused()) {
            s.mods[j] = ModSlot{.source = source, .cc = 1, .dest = dest, .amount = amount, .wire = 0};
            return j;
        }
    }
    throw std::logic_error("a sound design ran out of modulation slots");
}

void set_macro(Sound& s, int macro, int value) { s.macros[macro].value = value; }

// The envelope's share comes on top of the mix's own dry value, so the layer closes fully only
// where that value is 0.
void gate_dry(Sound& s, int osc, int env, int amount) { add_mod(s, env_src(env), dry(osc), amount); }

void gate_send(Sound& s, int osc, int filter, int env, int amount) {
    add_mod(s, env_src(env), send(osc, filter), amount);
}

// One slot at 127 bends by 24 semitones, so larger bends are split: 30 becomes 127 for the first
// 24 and 32 for the other 6. The returned slot covers only the first part. A bend of zero or less
// adds nothing and returns -1, which wire_macros reads as no sweep.
int pitch_env(Sound& s, int osc, int env, double semitones) {
    int first = -1;
    double left = semitones;
    // The small threshold keeps a rounding remainder from using up a slot.
    while (left > 0.01) {
        const double part = std::min(left, 24.0);
        const int slot = add_mod(s, env_src(env), pitch(osc), static_cast<int>(std::lround(part / 24.0 * 127.0)));
        if (first < 0) first = slot;
        left -= part;
    }
    return first;
}

namespace {

// Macro amounts, and what a macro at its default value adds through them.
constexpr int kTuneAmount = 24;      // 127 raises the pitch by 4.5 semitones
constexpr int kDecayAmount = 80;     // 127 adds 40 envelope steps
constexpr int kToneAmount = 32;      // 127 raises the cutoff by an octave
// Drive, Sweep, Noise and Snap rest at 0 in start_sound, so their routes add nothing there and no
// base value is shifted for them.
constexpr int kDriveAmount = 64;
constexpr int kSweepAmount = 60;
constexpr int kNoiseAmount = 90;
constexpr int kSnapAmount = 90;

// The scale is what a full macro through a full amount adds, in the target's own unit. Tune at 64
// gives 64/127 * 24/127 * 24, about 2.29 semitones.
double at_default(int macro_value, int amount, double scale) {
    return macro_value / 127.0 * amount / 127.0 * scale;
}

// A field smaller than the share stops at 0 instead of going negative.
void shift_steps(std::int32_t& field, int steps) { field = std::clamp(field - steps, 0, 127); }

}  // namespace

void wire_macros(Sound& s, const MacroWiring& w) {
    const double tune_cents = at_default(s.macros[Tune].value, kTuneAmount, 24.0) * 100.0;
    for (int o : w.tune_oscs) {
        add_mod(s, macro_src(Tune), pitch(o), kTuneAmount);
        // Works in whole cents. With Tune at 64 the share is 229, so an oscillator at 0 semitones
        // goes to -229.
        int cents = s.osc[o].semitones * 100 + s.osc[o].cents - static_cast<int>(std::lround(tune_cents));
        // Integer division rounds towards zero, so negatives are rounded down by hand to keep the
        // cents within 0 to 99: -229 becomes -3 semitones and +71 cents. The next line relies on
        // the semitones stored here.
        s.osc[o].semitones = cents >= 0 ? cents / 100 : -((-cents + 99) / 100);
        s.osc[o].cents = cents - s.osc[o].semitones * 100;
    }
    for (int f : w.tune_filters) {
        // A cutoff route spans four octaves where a pitch route spans two, so half the amount
        // keeps the filter in step with the oscillator.
        add_mod(s, macro_src(Tune), cutoff(f), kTuneAmount / 2);
        s.filters[f].freq_hz = static_cast<float>(s.filters[f].freq_hz / std::pow(2.0, tune_cents / 1200.0));
    }

    // At the default of 64 this is 20 steps, so an amp decay designed as 60 is stored as 40 and
    // the macro brings it back.
    const int decay_steps = static_cast<int>(std::lround(at_default(s.macros[Decay].value, kDecayAmount, 64.0)));
    add_mod(s, macro_src(Decay), amp_decay(), kDecayAmount);
    add_mod(s, macro_src(Decay), amp_release(), kDecayAmount);
    shift_steps(s.amp.decay, decay_steps);
    shift_steps(s.amp.release, decay_steps);
    // Each envelope listed costs two modulation slots, on top of the two the amp envelope takes in
    // every sound.
    for (int e : w.decay_envs) {
        add_mod(s, macro_src(Decay), env_decay(e), kDecayAmount);
        add_mod(s, macro_src(Decay), ModDest{ModDestKind::EnvRelease, static_cast<std::uint8_t>(e)}, kDecayAmount);
        shift_steps(s.env[e].decay, decay_steps);
        shift_steps(s.env[e].release, decay_steps);
    }

    const double tone_octaves = at_default(s.macros[Tone].value, kToneAmount, 4.0);
    for (int f : w.tone_filters) {
        add_mod(s, macro_src(Tone), cutoff(f), kToneAmount);
        // Drive is wired only here, so a sound that lists no tone filters has no Drive route.
        add_mod(s, macro_src(Drive), drive(f), kDriveAmount);
        // Tone at 64 adds about half an octave, so 5000 Hz is stored as about 3516 Hz, and 20 Hz
        // is the floor. A filter that is also in tune_filters takes both shifts.
        s.filters[f].freq_hz = static_cast<float>(std::max(20.0, s.filters[f].freq_hz / std::pow(2.0, tone_octaves)));
    }
    // Slot 0 is a valid index, so -1 stands for a layer the sound does not have. These routes
    // change the amount of another route, not a sound value directly.
    if (w.sweep_slot >= 0) add_mod(s, macro_src(Sweep), mod_amount(w.sweep_slot), kSweepAmount);
    if (w.noise_slot >= 0) add_mod(s, macro_src(Noise), mod_amount(w.noise_slot), kNoiseAmount);
    if (w.snap_slot >= 0) add_mod(s, macro_src(Snap), mod_amount(w.snap_slot), kSnapAmount);
    if (w.color.kind != ModDestKind::Off) add_mod(s, macro_src(Color), w.color, w.color_amount);
}

ModSource env_src(int env) { return indexed(ModSourceKind::Env, env); }
ModSource lfo_src(int lfo) { return indexed(ModSourceKind::Lfo, lfo); }
ModSource macro_src(int macro) { return indexed(ModSourceKind::Sound, macro); }
ModSource osc_src(int osc) { return indexed(ModSourceKind::Osc, osc); }
ModSource global_src(int macro) { return indexed(ModSourceKind::Global, macro); }
ModSource velocity_src() { return ModSource{ModSourceKind::Velocity, 0}; }
ModSource random_src() { return ModSource{ModSourceKind::Random, 0}; }
ModSource amp_env_src() { return ModSource{ModSourceKind::AmpEnv, 0}; }
ModDest pitch(int osc) { return indexed(ModDestKind::OscPitch, osc); }
ModDest shape(int osc) { return indexed(ModDestKind::OscShape, osc); }
// The receiving oscillator comes first and the slot within it second, matching into and slot in
// set_fm.
ModDest fm_amount(int osc, int slot) { return indexed(ModDestKind::FmAmount, osc, slot); }
ModDest send(int osc, int filter) { return indexed(ModDestKind::MixerSend, osc, filter); }
ModDest dry(int osc) { return indexed(ModDestKind::MixerDry, osc); }
ModDest cutoff(int filter) { return indexed(ModDestKind::FilterFreq, filter); }
ModDest resonance(int filter) { return indexed(ModDestKind::FilterRes, filter); }
ModDest drive(int filter) { return indexed(ModDestKind::FilterDrive, filter); }
ModDest filter_gain(int filter) { return indexed(ModDestKind::FilterGain, filter); }
ModDest lfo_rate(int lfo) { return indexed(ModDestKind::LfoRate, lfo); }
ModDest lfo_depth(int lfo) { return indexed(ModDestKind::LfoDepth, lfo); }
ModDest env_decay(int env) { return indexed(ModDestKind::EnvDecay, env); }
ModDest amp_decay() { return ModDest{ModDestKind::AmpDecay}; }
ModDest amp_release() { return ModDest{ModDestKind::AmpRelease}; }
ModDest amp_attack() { return ModDest{ModDestKind::AmpAttack}; }
ModDest amp_level() { return ModDest{ModDestKind::AmpLevel}; }
// Points at a slot by position, so the index must be one that add_mod returned for the same sound.
ModDest mod_amount(int slot) { return indexed(ModDestKind::ModAmount, slot); }

}  // namespace korvel::content
