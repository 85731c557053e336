// A small parameter set for tests of the framework: a few linear parameters kept in a map, with
// every set_plain call recorded.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "framework/core/params.h"

namespace nimbo::testing {

// Values are stored plain, keyed by host_id; the normalized calls convert through the info's range
// on the way in and out. Access by id goes through find first, so an unknown id reads as nothing
// and writing to it leaves the map alone. Smoothers, sample rate and saved state do nothing here,
// so after construction a value changes only through set_plain.
class TestParams : public Params {
public:
    // One parameter per info, starting at its default.
    explicit TestParams(std::vector<ParamInfo> infos) : infos_(std::move(infos)) {
        // Infos sharing a host_id share one entry: the last default wins, while find returns the
        // first info.
        for (const ParamInfo& info : infos_) values_[info.host_id] = info.default_value;
    }

    // Plain values in call order. A set_plain call for an unknown id is recorded too, but
    // set_normalized drops such an id before it gets here.
    std::vector<std::pair<std::uint32_t, double>> set_calls;

    std::vector<ParamInfo> param_infos() const override { return infos_; }
    void append_infos(std::vector<ParamInfo>& out) const override { out.insert(out.end(), infos_.begin(), infos_.end()); }
    void append_nested_infos(std::vector<ParamInfo>& out) const override { append_infos(out); }
    std::size_t count() const override { return infos_.size(); }
    std::vector<std::uint32_t> spare_list() const override { return {}; }
    std::optional<double> get_normalized(std::uint32_t id) const override {
        const ParamInfo* info = find(id);
        if (!info) return std::nullopt;
        // at cannot throw here: the constructor gave each info an entry and nothing erases one.
        return info->range.normalize(values_.at(id));
    }
    void set_normalized(std::uint32_t id, double n) override {
        if (const ParamInfo* info = find(id)) set_plain(id, info->range.denormalize(n));
    }
    std::optional<double> set_normalized_get_plain(std::uint32_t id, double n) override {
        set_normalized(id, n);
        return get_plain(id);
    }
    std::optional<double> set_normalized_get_normalized(std::uint32_t id, double n) override {
        set_normalized(id, n);
        return get_normalized(id);
    }
    std::optional<double> get_plain(std::uint32_t id) const override {
        if (!find(id)) return std::nullopt;
        return values_.at(id);
    }
    void set_plain(std::uint32_t id, double v) override {
        // Recorded before the id check and without clamping, so a test sees exactly what the
        // caller passed.
        set_calls.emplace_back(id, v);
        // Without the check, operator[] would add an entry for an unknown id.
        if (find(id)) values_[id] = v;
    }
    std::optional<std::string> format_value(std::uint32_t id, double v) const override {
        const ParamInfo* info = find(id);
        if (!info) return std::nullopt;
        return info->format_value(v);
    }
    std::optional<std::uint32_t> spare_none() const override { return std::nullopt; }
    void snap_smoothers() override {}
    void set_sample_rate(double) override {}
    std::pair<std::vector<std::uint32_t>, std::vector<double>> collect_values() const override { return {}; }
    void restore_values(std::span<const std::pair<std::uint32_t, double>>) override {}
    std::string save_extra_state() const override { return {}; }
    void load_extra_state(std::string_view) override {}

private:
    const ParamInfo* find(std::uint32_t id) const {
        for (const ParamInfo& info : infos_) {
            // The pointer stays valid because infos_ does not change after construction.
            if (info.host_id == id) return &info;
        }
        return nullptr;
    }

    std::vector<ParamInfo> infos_;
    std::map<std::uint32_t, double> values_;
};

// A linear 0..100 parameter with the given host id and flags.
inline ParamInfo linear_info(std::uint32_t host_id, std::uint32_t flags = kParamAutomatable) {
    ParamInfo info;
    info.range = ValueRange::linear(0.0, 100.0);
    info.name = "test";
    info.host_id = host_id;
    info.flags = flags;
    return info;
}

}  // namespace nimbo::testing
