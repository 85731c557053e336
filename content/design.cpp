#include "content/design.h"

#include <stdexcept>

namespace korvel::content {

namespace {

constexpr std::array<std::string_view, kSoundMacroCount> kMacroNames = {
    "Tune", "Decay", "Sweep", "Snap", "Tone", "Color", "Noise", "Drive",
};

ModSource indexed(ModSourceKind kind, int index) {
    return ModSource{kind, static_cast<std::uint8_t>(index)};
}

ModDest indexed(ModDestKind kind, int index, int second = 0) {
    return ModDest{kind, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(second)};
}

}  // namespace

Sound start_sound(std::string_view name, Rgb color, std::uint8_t note) {
    Sound s = Sound::default_for_slot(0);
    s.name = ShortName::from_text(name);
    s.color = color;
    s.note = note;
    s.voices = 2;
    s.level = 127;
    s.vel_level = 118;
    s.amp = Adsr{.attack = 0, .decay = 60, .sustain = 0, .release = 60};
    for (int i = 0; i < kSoundMacroCount; ++i) {
        s.macros[i] = Macro{.name = ShortName::from_text(kMacroNames[i]), .cc = {}, .value = 0};
    }
    s.macros[Tune].value = 64;
    s.macros[Decay].value = 64;
    s.macros[Tone].value = 64;
    return s;
}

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
ModDest mod_amount(int slot) { return indexed(ModDestKind::ModAmount, slot); }

}  // namespace korvel::content
