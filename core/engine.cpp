#include "core/engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/curves.h"
#include "framework/core/numeric.h"

namespace korvel {

namespace {

constexpr float kDefaultSampleRateHz = 48000.0f;
constexpr float kDefaultTempoBpm = 120.0f;
// Meters fall with this time constant and rise at once.
constexpr float kMeterDecaySeconds = 0.2f;
constexpr std::uint8_t kEditorNoteBit = 0x80;
constexpr std::uint8_t kChannelMask = 0x8F;
constexpr std::uint8_t kNoChannel = 255;

float usable_rate(float rate) { return std::max(rate, kMinSampleRateHz); }

// Adds one voice's samples into its sound's sums and, unless `out_l` is null (a muted sound),
// into the output: frame by frame the same additions as one sample at a time, four frames in
// each step.
void add_voice(std::span<const StereoSample> x, float* sum_l, float* sum_r, float* out_l, float* out_r) {
    std::size_t f = 0;
#if defined(__SSE2__)
    static_assert(sizeof(StereoSample) == 2 * sizeof(float) && offsetof(StereoSample, right) == sizeof(float));
    const float* pairs = &x.data()->left;
    for (; f + 4 <= x.size(); f += 4) {
        const __m128 a = _mm_loadu_ps(pairs + 2 * f);      // l0 r0 l1 r1
        const __m128 b = _mm_loadu_ps(pairs + 2 * f + 4);  // l2 r2 l3 r3
        const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(sum_l + f, _mm_add_ps(_mm_loadu_ps(sum_l + f), l));
        _mm_storeu_ps(sum_r + f, _mm_add_ps(_mm_loadu_ps(sum_r + f), r));
        if (out_l == nullptr) continue;
        _mm_storeu_ps(out_l + f, _mm_add_ps(_mm_loadu_ps(out_l + f), l));
        _mm_storeu_ps(out_r + f, _mm_add_ps(_mm_loadu_ps(out_r + f), r));
    }
#endif
    for (; f < x.size(); ++f) {
        sum_l[f] += x[f].left;
        sum_r[f] += x[f].right;
        if (out_l == nullptr) continue;
        out_l[f] += x[f].left;
        out_r[f] += x[f].right;
    }
}

}  // namespace

float peak_of(std::span<const float> samples) {
    float peak = 0.0f;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four running peaks, each taken as the plain loop takes it (a NaN never replaces a peak),
    // then the largest of them: the largest of the same magnitudes, in any order.
    if (samples.size() >= 4) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 lanes = _mm_setzero_ps();
        for (; i + 4 <= samples.size(); i += 4)
            lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples.data() + i), magnitude), lanes);
        alignas(16) std::array<float, 4> each{};
        _mm_store_ps(each.data(), lanes);
        for (float lane : each) peak = std::max(peak, lane);
    }
#endif
    for (; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return std::isfinite(peak) ? peak : 0.0f;
}

Engine::Engine(float sample_rate) {
    sample_rate_ = std::isfinite(sample_rate) ? usable_rate(sample_rate) : kDefaultSampleRateHz;
    smooth_coef_ = smoothing_coefficient(sample_rate_);
    note_channel_.fill(kNoChannel);
    // Warm the lazily built tables so the audio thread never builds them.
    (void)rate_table();
    (void)env_time_table();
    (void)monitor_clock_ms();
    for (auto& v : voices_) v.set_sample_rate(sample_rate_);
}

void Engine::set_sample_rate(float rate) {
    if (!std::isfinite(rate)) return;
    const float r = usable_rate(rate);
    if (r == sample_rate_) return;
    sample_rate_ = r;
    smooth_coef_ = smoothing_coefficient(r);
    for (auto& v : voices_) v.set_sample_rate(r);
}

void Engine::set_clock_bpm(float bpm) {
    if (bpm >= 20.0f && bpm <= 400.0f) clock_bpm_ = bpm;
}

void Engine::set_host_tempo(float bpm) {
    if (std::isfinite(bpm) && bpm > 1.0f) host_tempo_ = bpm;
}

void Engine::set_focus_sound(bool active, std::size_t sound) {
    const bool wanted = active && sound < static_cast<std::size_t>(kSoundCount);
    if (wanted && focus_ == static_cast<int>(sound)) return;
    if (!wanted && !focus_) return;
    focus_ = wanted ? std::optional<int>(static_cast<int>(sound)) : std::nullopt;
    snapshot_valid_ = false;
    preview_.reset();
    preview_accumulator_ = 0.0f;
}

void Engine::stop_all_voices() {
    for (auto& v : voices_) v.active = false;
    for (auto& r : ricochets_) r.active = false;
}

int Engine::active_voice_count() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Engine::note_on(const Sounds& sounds, std::uint8_t channel, std::uint8_t note, float velocity) {
    if ((channel & kEditorNoteBit) == 0) note_channel_[note & 0x7F] = channel & 0x0F;
    const float v = std::clamp(velocity, 0.0f, 1.0f);
    const std::uint8_t ch = channel & kChannelMask;
    for (int s = 0; s < kSoundCount; ++s) {
        // Sums without wrap-around: a sound near the top of the range has no ricochet or
        // reversed note.
        const int n = sounds[s].note;
        if (note == n) {
            last_hit_[s] = monitor_clock_ms();
            start_voice(sounds, s, ch, note, v, false);
        } else if (note == n + 12) {
            last_hit_[s] = monitor_clock_ms();
            start_ricochet(sounds, s, ch, note, v);
        } else if (note == n + 24) {
            last_hit_[s] = monitor_clock_ms();
            start_voice(sounds, s, ch, note, v, true);
        }
    }
}

std::uint32_t Engine::steal_fade_samples() const {
    const auto fade = nimbo::round_to<std::uint32_t>(std::max(sample_rate_, 1.0f) * kStealFadeSeconds);
    return std::clamp<std::uint32_t>(fade, 1, kMaxStealFadeSamples);
}

void Engine::silence_unheard(Voice& v) {
    // Never heard, so it can go at once without a click.
    v.final_out = {};
    v.active = false;
    v.gate_open = false;
    v.steal_remaining = v.steal_length = 0;
}

int Engine::count_voices(int sound) const {
    int count = 0;
    for (int k : kRegularSlots) {
        const Voice& v = voice(sound, k);
        if (v.active && !v.fading()) ++count;
    }
    return count;
}

void Engine::start_voice(const Sounds& sounds, int s, std::uint8_t channel, std::uint8_t note, float velocity,
                         bool reversed) {
    const Sound& sound = sounds[s];
    // A mono sound whose ricochet runs is hit again through the ricochet, so the one stick
    // keeps bouncing instead of a second voice starting.
    if (!reversed && sound.voices <= 1 && ricochets_[s].active) {
        restrike_ricochet(sounds, s, velocity);
        return;
    }
    const std::uint32_t serial = ++serial_counter_;
    const int limit = sound.voices == 0 ? 1 : std::min<int>(sound.voices, 8);

    std::optional<int> chosen;
    bool adds = false;
    if (count_voices(s) >= limit) {
        // Reuse a voice started in this same block that has not made a sound yet, rather than
        // cutting one that is already heard.
        std::uint32_t best = 0;
        for (int k : kRegularSlots) {
            const Voice& v = voice(s, k);
            if (!v.active || v.fading() || v.has_sounded) continue;
            if (!chosen || v.serial < best) {
                chosen = k;
                best = v.serial;
            }
        }
    }
    if (!chosen) {
        for (int k : kRegularSlots) {
            if (!voice(s, k).active) {
                chosen = k;
                adds = true;
                break;
            }
        }
        if (!chosen) {
            std::uint32_t best = 0;
            for (int k : kRegularSlots) {
                const Voice& v = voice(s, k);
                if (!chosen || v.serial < best) {
                    chosen = k;
                    best = v.serial;
                }
            }
            adds = voice(s, *chosen).fading();
        }
    }
    fade_excess_voices(s, limit, *chosen, adds);
    Voice& v = voice(s, *chosen);
    v.start(note, velocity, sound, serial, reversed);
    v.channel = channel;
    inherit_lfo_states(s, *chosen, sounds);
}

void Engine::fade_excess_voices(int s, int limit, int chosen_slot, bool adds) {
    const std::uint32_t fade = steal_fade_samples();
    int total = count_voices(s) + (adds ? 1 : 0);
    while (total > limit) {
        std::optional<int> oldest;
        std::uint32_t best = 0;
        for (int k : kRegularSlots) {
            if (k == chosen_slot) continue;
            const Voice& v = voice(s, k);
            if (!v.active || v.fading()) continue;
            if (!oldest || v.serial < best) {
                oldest = k;
                best = v.serial;
            }
        }
        if (!oldest) return;
        Voice& v = voice(s, *oldest);
        if (!v.has_sounded) {
            silence_unheard(v);
        } else {
            v.steal_remaining = v.steal_length = fade;
        }
        --total;
    }
}

std::optional<int> Engine::newest_slot(int sound, std::optional<int> except) const {
    std::optional<int> newest;
    std::uint32_t best = 0;
    for (int k = 0; k < kSlotsPerSound; ++k) {
        if (k == except) continue;
        const Voice& v = voice(sound, k);
        if (!v.active) continue;
        if (!newest || v.serial >= best) {
            newest = k;
            best = v.serial;
        }
    }
    return newest;
}

void Engine::inherit_lfo_states(int s, int slot, const Sound& settings) {
    // A new voice of the sound on screen continues the LFOs the editor is showing, so neither
    // the display nor the sound jumps.
    const LfoState* source_lfos = nullptr;
    const LfoModulation* source_mod = nullptr;
    if (focus_ == s) {
        if (const auto other = newest_slot(s, slot)) {
            const Voice& src = voice(s, *other);
            source_lfos = src.lfos.data();
            source_mod = src.lfo_mod.data();
        } else if (snapshot_valid_) {
            source_lfos = snapshot_lfos_.data();
            source_mod = snapshot_mod_.data();
        } else if (preview_ == s) {
            source_lfos = preview_lfos_.data();
            source_mod = preview_mod_.data();
        }
    }
    Voice& v = voice(s, slot);
    for (int l = 0; l < kLfoCount; ++l) {
        if (settings.lfo[l].reset) continue;
        if (source_lfos != nullptr) {
            v.lfos[l] = source_lfos[l];
            v.lfo_mod[l] = source_mod[l];
        } else {
            lfo_random_start(v.lfos[l]);
            v.lfo_mod[l] = {};
        }
    }
}

void Engine::note_off(const Sounds& sounds, std::uint8_t channel, std::uint8_t note) {
    const std::uint8_t ch = channel & kChannelMask;
    for (int s = 0; s < kSoundCount; ++s) {
        const Ricochet& r = ricochets_[s];
        if (r.active_and_held() && r.note == note && r.channel == ch) end_ricochet_hold(sounds, s, ch, note);
        std::optional<int> oldest;
        std::uint32_t best = 0;
        for (int k = 0; k < kSlotsPerSound; ++k) {
            const Voice& v = voice(s, k);
            if (!v.active || v.fading() || !v.gate_open || v.note != note || v.channel != ch) continue;
            if (!oldest || v.serial < best) {
                oldest = k;
                best = v.serial;
            }
        }
        if (oldest) voice(s, *oldest).release(sounds[s]);
    }
}

void Engine::release_channel(const Sounds& sounds, std::uint8_t channel) {
    // An MPE zone's master channel speaks for the whole zone, so its members go too.
    const std::uint8_t first = channel & 0x0F;
    ChannelFlags marked{};
    marked[first] = true;
    if (zones_.is_master(first)) {
        const std::uint8_t zone = zones_.zone_of(first);
        for (std::uint8_t m = 0; m < kMidiChannelCount; ++m)
            if (zones_.is_member(m) && zones_.zone_of(m) == zone) marked[m] = true;
    }
    for (std::uint8_t c = 0; c < kMidiChannelCount; ++c) {
        if (!marked[c]) continue;
        for (int s = 0; s < kSoundCount; ++s) {
            // Editor notes carry bit 7 in their channel byte, so MIDI never stops them here.
            const Ricochet& r = ricochets_[s];
            if (r.active && r.channel == c) end_ricochet_hold(sounds, s, r.channel, r.note);
            for (int k = 0; k < kSlotsPerSound; ++k) {
                Voice& v = voice(s, k);
                if (v.active && v.gate_open && v.channel == c) v.release(sounds[s]);
            }
        }
    }
}

void Engine::release_ui_notes(const Sounds& sounds) {
    constexpr std::size_t kMaxNotes = 16;
    std::array<std::uint8_t, kMaxNotes> notes{};
    std::array<std::uint8_t, kMaxNotes> channels{};
    std::size_t count = 0;
    const auto collect = [&](std::uint8_t note, std::uint8_t channel) {
        if (count == kMaxNotes || (channel & kEditorNoteBit) == 0) return;
        if (std::find(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(count), note) !=
            notes.begin() + static_cast<std::ptrdiff_t>(count))
            return;
        notes[count] = note;
        channels[count] = channel;
        ++count;
    };
    for (const Voice& v : voices_)
        if (v.active && v.gate_open) collect(v.note, v.channel);
    for (const Ricochet& r : ricochets_)
        if (r.active_and_held()) collect(r.note, r.channel);
    for (std::size_t i = 0; i < count; ++i) note_off(sounds, channels[i], notes[i]);
}

float Engine::tempo() const {
    if (clock_override_) return clock_bpm_;
    if (host_tempo_ > 1.0f) return host_tempo_;
    return kDefaultTempoBpm;
}

void Engine::tick_preview(const Sound& settings) {
    std::array<float, kLfoCount> values{};
    for (int l = 0; l < kLfoCount; ++l)
        values[l] = lfo_preview_tick(preview_lfos_[l], settings.lfo[l], preview_mod_[l], tempo_in_use_, nullptr);
    // Only the preview LFOs' own routings onto LFOs are followed; nothing else runs.
    ModTargets t;
    for (int j = 0; j < kModSlotCount; ++j) {
        const ModSlot& slot = settings.mods[j];
        if (slot.source.kind != ModSourceKind::Lfo || slot.source.index >= kLfoCount) continue;
        if (slot.dest.kind == ModDestKind::Off ||
            (slot.dest.kind == ModDestKind::ModAmount && slot.dest.index == j))
            continue;
        const float a = std::clamp(static_cast<float>(slot.amount), -127.0f, 127.0f) / 127.0f;
        t.add(slot.dest, values[slot.source.index] * a, false);
    }
    for (int l = 0; l < kLfoCount; ++l) preview_mod_[l] = {t.lfo_rate[l], t.lfo_humanise[l], t.lfo_depth[l]};
}

void Engine::update_lfo_snapshot(int g, const Sound& settings, std::size_t frames) {
    if (const auto slot = newest_slot(g)) {
        const Voice& v = voice(g, *slot);
        snapshot_lfos_ = v.lfos;
        snapshot_mod_ = v.lfo_mod;
        snapshot_valid_ = true;
        snapshot_slot_ = *slot;
        return;
    }
    if (snapshot_valid_) {
        // The last voice has ended: the preview carries on from where it left its LFOs.
        const Voice& v = voice(g, snapshot_slot_);
        preview_lfos_ = v.lfos;
        preview_mod_ = v.lfo_mod;
        snapshot_valid_ = false;
        preview_ = g;
        preview_accumulator_ = 0.0f;
        return;
    }
    if (preview_ == g) {
        // At most 20 ticks a sub-block, so a long block cannot make the preview loop long.
        constexpr int kMaxTicks = 20;
        preview_accumulator_ += static_cast<float>(frames);
        const float tick = std::max(kLfoPreviewTickSeconds * sample_rate_, 1.0f);
        for (int i = 0; i < kMaxTicks && preview_accumulator_ >= tick; ++i) {
            preview_accumulator_ -= tick;
            tick_preview(settings);
        }
        return;
    }
    for (auto& st : preview_lfos_) lfo_random_start(st);
    preview_mod_ = {};
    preview_ = g;
    preview_accumulator_ = 0.0f;
}

void Engine::render(const Patch& patch, std::span<float> left, std::span<float> right) {
    std::array<float, kGlobalMacroCount> globals{};
    for (int i = 0; i < kGlobalMacroCount; ++i)
        globals[i] = std::clamp(static_cast<float>(patch.macros[i].value) / 127.0f, 0.0f, 1.0f);

    follow_pressure_sources(patch.sounds);
    const std::size_t frames = std::min(left.size(), right.size());
    const float master = static_cast<float>(patch.mixer.master) / 127.0f;
    // Sub-blocks end where a bounce is due, but only the bouncing sound's ricochet slots
    // change there. The other voices carry their block preparation over the cut: nothing it
    // holds to can change within one call, and their deferred LFO samples run together once
    // their slot is struck, the call ends or their sound's LFOs are shown. The voices of the
    // shown sound never carry. Per sound, bits by slot: the voices whose preparation holds,
    // and those rendered since their LFOs were last settled.
    static_assert(kSlotsPerSound <= 32);
    constexpr std::uint32_t kAllSlots = ~0u;
    constexpr std::uint32_t kStruckSlots = (1u << kRicochetSlotA) | (1u << kRicochetSlotB);
    std::array<std::uint32_t, kSoundCount> prepared{};
    std::array<std::uint32_t, kSoundCount> unsettled{};
    // Per sound, the plan its voices rendered with in this call and the tempo it was made for:
    // the deferred LFOs take their step from it when the tempo is still that one.
    std::array<const VoicePlan*, kSoundCount> sound_plans{};
    std::array<float, kSoundCount> plan_tempos{};
    VoiceContext settle_ctx;
    settle_ctx.sample_rate = sample_rate_;
    const auto settle = [&](int s, std::uint32_t slots) {
        const bool same_tempo = std::bit_cast<std::uint32_t>(plan_tempos[s]) ==
                                std::bit_cast<std::uint32_t>(settle_ctx.tempo_bpm);
        settle_ctx.plan = same_tempo ? sound_plans[s] : nullptr;
        for (std::uint32_t bits = unsettled[s] & slots; bits != 0; bits &= bits - 1)
            voice(s, std::countr_zero(bits)).settle_lfos(patch.sounds[s], settle_ctx);
        settle_ctx.plan = nullptr;
        unsettled[s] &= ~slots;
        prepared[s] &= ~slots;
    };
    std::size_t pos = 0;
    while (pos < frames) {
        settle_ctx.tempo_bpm = tempo();
        // A bounce strikes one ricochet slot of its sound and may fade or silence the other.
        for (int s = 0; s < kSoundCount; ++s)
            if (bounce_due(s)) settle(s, kStruckSlots);
        fire_due_bounces(patch.sounds);
        const float t = tempo();
        const double beats_per_sample =
            static_cast<double>(std::max(t, 1.0f)) / 60.0 / static_cast<double>(std::max(sample_rate_, 1.0f));
        // Sub-blocks end where a bounce is due, so bounces start on their frame.
        std::size_t n = std::min(frames - pos, frames_to_next_bounce(beats_per_sample));
        if (n == 0) n = 1;
        const std::span<float> out_l = left.subspan(pos, n);
        const std::span<float> out_r = right.subspan(pos, n);
        std::fill(out_l.begin(), out_l.end(), 0.0f);
        std::fill(out_r.begin(), out_r.end(), 0.0f);
        snapshot_ = controls_;
        for (std::uint8_t c = 0; c < kMidiChannelCount; ++c) mpe_pressure_[c] = zones_.mpe_pressure(c);

        float decay = std::exp(-static_cast<float>(n) / (kMeterDecaySeconds * sample_rate_));
        if (!std::isfinite(decay)) decay = 1.0f;

        VoiceContext ctx;
        ctx.controls = &snapshot_;
        ctx.sample_rate = sample_rate_;
        ctx.tempo_bpm = t;
        ctx.global_macros = &globals;
        ctx.smooth_coef = smooth_coef_;

        for (int s = 0; s < kSoundCount; ++s) {
            const Sound& sound = patch.sounds[s];
            const bool muted = patch.mixer.mute[s];
            // The sound cannot change within the sub-block, so its voices share one plan.
            const VoicePlan* plan = nullptr;
            // The sound's sums, cleared when its first voice renders: until then they are all
            // zeros, whose peak is 0.
            bool summed = false;
            for (int k = 0; k < kSlotsPerSound; ++k) {
                Voice& v = voice(s, k);
                if (!v.active) continue;
                if (plan == nullptr) {
                    plan = &plans_[s].for_sound(sound, t, sample_rate_);
                    ctx.plan = plan;
                    sound_plans[s] = plan;
                    plan_tempos[s] = t;
                }
                ctx.mpe_pressure = mpe_pressure_[v.channel & 0x0F];
                if (((prepared[s] >> k) & 1u) == 0) v.fix_routes(sound, ctx, *plan);
                prepared[s] |= 1u << k;
                unsettled[s] |= 1u << k;
                if (v.render_silent_block(sound, ctx, *plan, n)) continue;  // adds nothing
                if (!summed) {
                    std::fill_n(sum_left_.begin(), n, 0.0f);
                    std::fill_n(sum_right_.begin(), n, 0.0f);
                    summed = true;
                }
                std::array<StereoSample, kMaxRenderFrames> x;
                for (std::size_t f = 0; f < n; ++f) x[f] = v.render_sample(sound, ctx);
                add_voice({x.data(), n}, sum_left_.data(), sum_right_.data(), muted ? nullptr : out_l.data(),
                          out_r.data());
            }
            if (focus_ == s) {
                settle_ctx.tempo_bpm = t;
                settle(s, kAllSlots);
            }
            StereoSample& meter = sound_meters_[s];
            meter.left = std::max(summed ? peak_of({sum_left_.data(), n}) : 0.0f, meter.left * decay);
            meter.right = std::max(summed ? peak_of({sum_right_.data(), n}) : 0.0f, meter.right * decay);
            if (const auto newest = newest_slot(s)) {
                const Voice& v = voice(s, *newest);
                for (int e = 0; e < kEnvCount; ++e) env_display_[s][e] = v.envelopes[e + 1].level;
            }
        }
        if (focus_) {
            update_lfo_snapshot(*focus_, patch.sounds[*focus_], n);
            update_lfo_display(*focus_, patch.sounds[*focus_]);
        }

        for (std::size_t f = 0; f < n; ++f) {
            out_l[f] *= master;
            out_r[f] *= master;
            if (patch.mixer.soft_clip) {
                out_l[f] = std::tanh(out_l[f]);
                out_r[f] = std::tanh(out_r[f]);
            }
        }
        master_meter_.left = std::max(peak_of(out_l), master_meter_.left * decay);
        master_meter_.right = std::max(peak_of(out_r), master_meter_.right * decay);

        // Accumulated frame by frame, so the clock does not depend on how blocks are cut.
        for (std::size_t f = 0; f < n; ++f) {
            tempo_in_use_ = t;
            beat_clock_ += static_cast<double>(tempo_in_use_) / 60.0 / static_cast<double>(sample_rate_);
        }
        pos += n;
    }
    // Voices that went quiet may still have LFO samples to run.
    for (int s = 0; s < kSoundCount; ++s) settle(s, kAllSlots);
}

}  // namespace korvel
