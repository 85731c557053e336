// What a host learns about a plug-in's parameters, the value texts it shows for them, the entry a
// parameter bank keeps per parameter, and the parameter interface between plug-in and host.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/range.h"
#include "framework/core/smoother.h"

namespace nimbo {

// Display unit of a parameter value.
enum class Unit : std::uint8_t { Plain, Decibel, Frequency, Milliseconds, Seconds, Percent, Semitones, Pan, Degrees };

// Flag bits of ParamInfo::flags.
inline constexpr std::uint32_t kParamAutomatable = 0x1;
// Changes of such a parameter split a processing block so they land on their frame.
inline constexpr std::uint32_t kParamSampleAccurate = 0x10;

struct ParamInfo {
    ValueRange range;
    // Texts live until the process ends (see lasting_text), so copies share them.
    std::string_view name;
    std::string_view short_name;
    std::string_view group;
    double default_value = 0.0;
    std::uint32_t host_id = 0;
    std::uint32_t flags = kParamAutomatable;
    bool integer = false;
    Unit unit = Unit::Plain;
    // Two bytes some hosts carry along; nothing here reads them.
    std::uint8_t spare_low = 0;
    std::uint8_t spare_high = 255;

    // The text of a plain value in this parameter's unit. Any thread.
    std::string format_value(double plain) const;
};

// Keeps a copy of text for the rest of the process and gives a view of it; equal texts share one
// copy. Any thread.
std::string_view lasting_text(std::string_view text);

// One parameter of a bank: its info, its smoother and its current plain value. Readers and writers
// on any thread see either the old or the new value, never a torn one.
class ParamEntry {
public:
    // The entry at the info's default, clamped into the range (the lower bound when the default is
    // not finite), with a smoother of the given style and time resting there. A NaN lower bound is
    // a defect of the caller and throws.
    ParamEntry(ParamInfo info, Smoother::Style style, double smooth_ms);
    ParamEntry(const ParamEntry& other);

    const ParamInfo& info() const { return info_; }
    Smoother& smoother() { return smoother_; }
    const Smoother& smoother() const { return smoother_; }

    double value() const { return value_.load(std::memory_order_relaxed); }
    void store(double plain) { value_.store(plain, std::memory_order_relaxed); }

    // The range's bounds in order, whichever way round the range gives them.
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }
    double clamp(double plain) const { return plain < lowest_ ? lowest_ : (plain > highest_ ? highest_ : plain); }

    // The plug-in's own id of the parameter; set by the bank that builds the entry.
    std::uint32_t id = 0;

private:
    Smoother smoother_;
    ParamInfo info_;
    std::atomic<double> value_;
    double lowest_;
    double highest_;
};

// The parameter interface a plug-in offers its host. Every id here is a host id; an unknown id
// gives nothing and changes nothing. Operations are listed in their fixed slot order.
class Params {
public:
    virtual ~Params() = default;

    // 0: a copy of every parameter's info, in the plug-in's order. Any thread.
    virtual std::vector<ParamInfo> param_infos() const = 0;
    // 1: appends param_infos() to the list. Any thread.
    virtual void append_infos(std::vector<ParamInfo>& infos) const = 0;
    // 2: the nested form of slot 1; flat plug-ins append the same list. Any thread.
    virtual void append_nested_infos(std::vector<ParamInfo>& infos) const = 0;
    // 3: number of parameters. Any thread.
    virtual std::size_t count() const = 0;
    // 4: a list hosts may ask for; empty unless a plug-in has a use for it. Any thread.
    virtual std::vector<std::uint32_t> spare_list() const = 0;
    // 5: the current value, normalized. Any thread.
    virtual std::optional<double> get_normalized(std::uint32_t host_id) const = 0;
    // 6: sets the value from a normalized one; a plain result that is not finite is ignored.
    // Any thread.
    virtual void set_normalized(std::uint32_t host_id, double normalized) = 0;
    // 7: slot 6, then slot 9. Any thread.
    virtual std::optional<double> set_normalized_get_plain(std::uint32_t host_id, double normalized) = 0;
    // 8: slot 6, then slot 5. Any thread.
    virtual std::optional<double> set_normalized_get_normalized(std::uint32_t host_id, double normalized) = 0;
    // 9: the current plain value. Any thread.
    virtual std::optional<double> get_plain(std::uint32_t host_id) const = 0;
    // 10: sets the plain value, clamped into the range; values that are not finite are ignored.
    // Any thread.
    virtual void set_plain(std::uint32_t host_id, double plain) = 0;
    // 11: the text of the given plain value (not of the current one). Any thread.
    virtual std::optional<std::string> format_value(std::uint32_t host_id, double plain) const = 0;
    // 12: an answer hosts may ask for; none unless a plug-in has a use for it. Any thread.
    virtual std::optional<std::uint32_t> spare_none() const = 0;
    // 13: every smoother jumps to its parameter's value. Any thread.
    virtual void snap_smoothers() = 0;
    // 14: every smoother takes the rate. Any thread.
    virtual void set_sample_rate(double sample_rate) = 0;
    // 15: host ids and plain values of every parameter, in order: what a saved state keeps.
    // Any thread.
    virtual std::pair<std::vector<std::uint32_t>, std::vector<double>> collect_values() const = 0;
    // 16: set_plain for each pair in order, then snap_smoothers. Any thread.
    virtual void restore_values(std::span<const std::pair<std::uint32_t, double>> values) = 0;
    // 17: the plug-in's state beyond the parameter values. Main thread.
    virtual std::string save_extra_state() const = 0;
    // 18: restores save_extra_state bytes; bytes it cannot read are ignored. Main thread.
    virtual void load_extra_state(std::string_view bytes) = 0;
    // 19: throws when two parameters share a host id (a defect of the plug-in's table). Any thread.
    virtual void check_unique_ids() const;
};

// Throws std::logic_error naming the host id when two infos share one.
void check_unique_host_ids(std::span<const ParamInfo> infos);

}  // namespace nimbo
