/*
 * Follows the MPE configuration message and works out from it which of the sixteen channels lead
 * or belong to a zone. control_change keeps the selected parameter number per channel, and a data
 * entry made while 0/6 is selected records a zone's size and calls rebuild_roles. That lays out
 * both zones from nothing, compares them with the roles in force, and reports the channels that
 * changed. The pressure functions read those roles to combine a member's pressure with its
 * master's.
 */
#include "core/mpe.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr std::uint8_t kRpnMsbCc = 101;
constexpr std::uint8_t kRpnLsbCc = 100;
constexpr std::uint8_t kDataEntryCc = 6;
// Registered parameter 0/6 is the MPE configuration message.
constexpr std::uint8_t kMpeRpnMsb = 0;
constexpr std::uint8_t kMpeRpnLsb = 6;
constexpr std::uint8_t kLowerMaster = 0;
constexpr std::uint8_t kUpperMaster = 15;
constexpr std::uint8_t kMaxMembers = 15;

bool is_member_role(MpeRole r) { return r == MpeRole::LowerMember || r == MpeRole::UpperMember; }

// The meaning of data depends on the role: a master's data is already the zone, while a member's
// is a master channel, so a member's zone comes from the role itself.
std::uint8_t zone_of_role(const ChannelRole& r) {
    switch (r.role) {
        case MpeRole::LowerMember: return kLowerZone;
        case MpeRole::UpperMember: return kUpperZone;
        case MpeRole::Master: return r.data;
        case MpeRole::Unzoned: break;
    }
    return kNoZone;
}

// Member, unzoned and master are the kinds a role change is judged by.
int kind_of(MpeRole r) { return is_member_role(r) ? 0 : (r == MpeRole::Unzoned ? 1 : 2); }

// Two members count as equal only with the same zone and master, so a channel that passes from the
// lower to the upper zone has changed although its kind has not.
bool role_changed(const ChannelRole& before, const ChannelRole& after) {
    if (kind_of(before.role) != kind_of(after.role)) return true;
    if (is_member_role(before.role)) return zone_of_role(before) != zone_of_role(after) || before.data != after.data;
    if (before.role == MpeRole::Master) return before.data != after.data;
    return false;
}

}  // namespace

bool MpeZones::is_member(std::uint8_t channel) const { return is_member_role(role(channel).role); }

std::uint8_t MpeZones::zone_of(std::uint8_t channel) const { return zone_of_role(role(channel)); }

std::uint8_t MpeZones::master_of(std::uint8_t channel) const {
    const ChannelRole& r = role(channel);
    return is_member_role(r.role) ? static_cast<std::uint8_t>(r.data & 0x0F) : static_cast<std::uint8_t>(channel & 0x0F);
}

float MpeZones::mpe_pressure(std::uint8_t channel) const {
    const float own = channel_pressure[channel & 0x0F];
    if (!is_member(channel)) return own;
    const float master = channel_pressure[master_of(channel)];
    // A NaN from the master is dropped here, because std::max(own, NaN) would depend on the order
    // of its arguments.
    return std::isnan(master) ? own : std::max(own, master);
}

void MpeZones::set_pressure(std::uint8_t channel, float pressure) {
    channel_pressure[channel & 0x0F] = pressure;
    pressure_seen[channel & 0x0F] = true;
}

void MpeZones::clear_pressure(std::uint8_t channel) {
    channel_pressure[channel & 0x0F] = 0.0f;
    pressure_seen[channel & 0x0F] = false;
}

ChannelFlags MpeZones::control_change(std::uint8_t channel, std::uint8_t cc, std::uint8_t value) {
    ChannelFlags changed{};
    const std::uint8_t c = channel & 0x0F;
    const std::uint8_t v = value & 0x7F;
    if (cc == kRpnMsbCc) {
        rpn_msb[c] = v;
        rpn_msb_seen[c] = true;
        return changed;
    }
    if (cc == kRpnLsbCc) {
        rpn_lsb[c] = v;
        rpn_lsb_seen[c] = true;
        return changed;
    }
    if (cc != kDataEntryCc) return changed;
    // Both halves must have been received on this same channel. The selection is not reset
    // afterwards, so further data entries reuse it.
    if (!rpn_msb_seen[c] || !rpn_lsb_seen[c] || rpn_msb[c] != kMpeRpnMsb || rpn_lsb[c] != kMpeRpnLsb) return changed;

    // The counter orders the two zones' configurations; 0 stays "never configured".
    if (++zone_counter == 0) ++zone_counter;
    if (c == kLowerMaster) {
        lower_members = std::min(v, kMaxMembers);
        lower_sequence = zone_counter;
    } else if (c == kUpperMaster) {
        upper_members = std::min(v, kMaxMembers);
        upper_sequence = zone_counter;
    } else {
        return changed;
    }
    rebuild_roles(changed);
    return changed;
}

void MpeZones::rebuild_roles(ChannelFlags& changed) {
    std::array<ChannelRole, kMidiChannelCount> next{};
    auto apply = [&next](bool lower, std::uint8_t members) {
        if (members == 0) return;
        const std::uint8_t master = lower ? kLowerMaster : kUpperMaster;
        for (int i = 1; i <= members; ++i) {
            // The lower zone grows up from channel index 1 and the upper one down from 14: three
            // upper members take 14, 13 and 12. Fifteen members reach the other zone's master
            // channel.
            const int ch = lower ? i : kUpperMaster - i;
            next[ch] = {lower ? MpeRole::LowerMember : MpeRole::UpperMember, master};
        }
        // A channel already taken as a member stays one. With upper 15 then lower 5, index 0 was
        // made an upper member first and remains so, while 1 to 5 become lower members.
        if (!is_member_role(next[master].role)) next[master] = {MpeRole::Master, lower ? kLowerZone : kUpperZone};
    };
    // The zone configured later wins where the two overlap.
    const bool lower_first = lower_sequence <= upper_sequence;
    const auto apply_lower = [&] { if (lower_sequence != 0) apply(true, lower_members); };
    const auto apply_upper = [&] { if (upper_sequence != 0) apply(false, upper_members); };
    if (lower_first) {
        apply_lower();
        apply_upper();
    } else {
        apply_upper();
        apply_lower();
    }
    // A master whose members were all taken by the other zone has no zone left to lead.
    for (std::uint8_t zone : {kLowerZone, kUpperZone}) {
        const MpeRole member = zone == kLowerZone ? MpeRole::LowerMember : MpeRole::UpperMember;
        // For example, lower 5 followed by upper 14 overwrites indices 1 to 5 but leaves index 0
        // as lower master, which is then reset to unzoned.
        const bool any = std::any_of(next.begin(), next.end(), [member](const ChannelRole& r) { return r.role == member; });
        if (any) continue;
        for (auto& r : next)
            if (r.role == MpeRole::Master && r.data == zone) r = {};
    }
    for (int ch = 0; ch < kMidiChannelCount; ++ch) {
        // Channels that keep their role also keep their pressure. The comparison needs the old
        // roles, so they are replaced only after the loop.
        if (!role_changed(roles[ch], next[ch])) continue;
        changed[ch] = true;
        clear_pressure(static_cast<std::uint8_t>(ch));
    }
    roles = next;
}

}  // namespace korvel
