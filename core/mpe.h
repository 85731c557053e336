// MPE zones: which MIDI channels are zone masters and members, rebuilt from the MPE
// configuration message, and the channel pressure those channels share.
#pragma once

#include <array>
#include <cstdint>

namespace korvel {

inline constexpr int kMidiChannelCount = 16;

enum class MpeRole : std::uint8_t { LowerMember = 0, UpperMember = 1, Unzoned = 2, Master = 3 };

// A member's data is the index of its zone's master channel (0 or 15); a master's is its
// zone (0 lower, 1 upper).
struct ChannelRole {
    MpeRole role = MpeRole::Unzoned;
    std::uint8_t data = 0;

    bool operator==(const ChannelRole&) const = default;
};

inline constexpr std::uint8_t kLowerZone = 0;
inline constexpr std::uint8_t kUpperZone = 1;
inline constexpr std::uint8_t kNoZone = 255;

using ChannelFlags = std::array<bool, kMidiChannelCount>;

// Per-channel MPE state. Every operation masks its channel to 0..15. Audio thread only.
struct MpeZones {
    ChannelFlags pressure_seen{};
    ChannelFlags rpn_msb_seen{};
    ChannelFlags rpn_lsb_seen{};
    std::array<ChannelRole, kMidiChannelCount> roles{};
    std::uint32_t lower_sequence = 0;  // 0: never configured
    std::uint32_t upper_sequence = 0;
    std::uint32_t zone_counter = 0;
    std::array<float, kMidiChannelCount> channel_pressure{};  // 0..1
    std::array<std::uint8_t, kMidiChannelCount> rpn_msb = filled(127);
    std::array<std::uint8_t, kMidiChannelCount> rpn_lsb = filled(127);
    std::uint8_t lower_members = 0;
    std::uint8_t upper_members = 0;

    // Follows the registered-parameter selection and the configuration message (RPN 6 on
    // channel 1 or 16). Returns the channels whose role changed; their pressure is cleared.
    ChannelFlags control_change(std::uint8_t channel, std::uint8_t cc, std::uint8_t value);

    const ChannelRole& role(std::uint8_t channel) const { return roles[channel & 0x0F]; }
    bool is_member(std::uint8_t channel) const;
    bool is_master(std::uint8_t channel) const { return role(channel).role == MpeRole::Master; }
    // kLowerZone, kUpperZone, or kNoZone for an unzoned channel.
    std::uint8_t zone_of(std::uint8_t channel) const;
    // The master channel of a member channel; the channel itself otherwise.
    std::uint8_t master_of(std::uint8_t channel) const;
    // The channel's pressure; a member's never falls below its master's.
    float mpe_pressure(std::uint8_t channel) const;
    // Stores a channel-pressure value and marks the channel as having had pressure.
    void set_pressure(std::uint8_t channel, float pressure);
    void clear_pressure(std::uint8_t channel);

private:
    static constexpr std::array<std::uint8_t, kMidiChannelCount> filled(std::uint8_t v) {
        std::array<std::uint8_t, kMidiChannelCount> a{};
        a.fill(v);
        return a;
    }
    void rebuild_roles(ChannelFlags& changed);
};

}  // namespace korvel
