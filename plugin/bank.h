// The parameter bank: every automatable value of the kit presented to the host as one parameter
// (1042 in all), each with its host id, name, group, range and value text, and the plain value
// that host, editor and processing read and write from their own threads. It also owns what
// plug-in, engine and editor share: the kit store, the note-name table, the engine monitor and
// the macro inbox.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/engine_monitor.h"
#include "core/macro_inbox.h"
#include "core/note_names.h"
#include "core/patch.h"
#include "core/patch_store.h"
#include "framework/core/params.h"
#include "plugin/param.h"

namespace korvel {

class ParamBank : public nimbo::Params {
public:
    static constexpr double kSmoothMs = 12.0;

    // Builds the entries from the parameter table with defaults read from the default kit, and
    // a kit store holding that kit; values start at the store's kit, clamped into each range, and
    // every smoother rests at its value. A table with two equal host ids or a NaN bound throws.
    // Main thread.
    ParamBank();
    ParamBank(const ParamBank&) = delete;
    ParamBank& operator=(const ParamBank&) = delete;

    // Every id of the table, in bank order.
    static std::vector<ParamId> collect_ids();

    // The entry of an id, or null when the bank does not hold it. Any thread; never allocates.
    const nimbo::ParamEntry* find(ParamId id) const;
    nimbo::ParamEntry* find(ParamId id);
    // The same for ids that come from the editor: an unknown id is reported once on the error
    // stream (it means the editor and the table disagree) and gives null, so the caller does
    // nothing. Editor thread.
    nimbo::ParamEntry* entry(ParamId id);

    // The kit shared by plug-in, engine and editor. Any thread (it brings its own locks).
    const std::shared_ptr<PatchStore>& store() const { return store_; }
    // The names of the notes the kit answers on. Any thread (its cells are atomic).
    NoteNameTable& notes() { return notes_; }
    const NoteNameTable& notes() const { return notes_; }
    // What the engine shows the editor and the rings between them. Each of its fields has its
    // own writer thread (see EngineMonitor).
    EngineMonitor& monitor() { return monitor_; }
    const EngineMonitor& monitor() const { return monitor_; }
    // Macro targets from the editor to the engine. Editor thread posts, audio thread takes.
    MacroInbox& macro_inbox() { return macro_inbox_; }

    // The entries in bank order.
    std::span<const nimbo::ParamEntry> entries() const { return entries_; }
    std::span<nimbo::ParamEntry> entries() { return entries_; }

    // The Params operations, host ids throughout.
    std::vector<nimbo::ParamInfo> param_infos() const override;
    void append_infos(std::vector<nimbo::ParamInfo>& infos) const override;
    void append_nested_infos(std::vector<nimbo::ParamInfo>& infos) const override;
    std::size_t count() const override { return entries_.size(); }
    std::vector<std::uint32_t> spare_list() const override { return {}; }
    std::optional<double> get_normalized(std::uint32_t host_id) const override;
    void set_normalized(std::uint32_t host_id, double normalized) override;
    std::optional<double> set_normalized_get_plain(std::uint32_t host_id, double normalized) override;
    std::optional<double> set_normalized_get_normalized(std::uint32_t host_id, double normalized) override;
    std::optional<double> get_plain(std::uint32_t host_id) const override;
    void set_plain(std::uint32_t host_id, double plain) override;
    std::optional<std::string> format_value(std::uint32_t host_id, double plain) const override;
    std::optional<std::uint32_t> spare_none() const override { return std::nullopt; }
    void snap_smoothers() override;
    void set_sample_rate(double sample_rate) override;
    std::pair<std::vector<std::uint32_t>, std::vector<double>> collect_values() const override;
    void restore_values(std::span<const std::pair<std::uint32_t, double>> values) override;
    std::string save_extra_state() const override;
    void load_extra_state(std::string_view bytes) override;

private:
    const nimbo::ParamEntry* by_host(std::uint32_t host_id) const;
    nimbo::ParamEntry* by_host(std::uint32_t host_id);

    std::vector<nimbo::ParamEntry> entries_;
    std::unordered_map<std::uint32_t, std::size_t> index_;  // host id -> position; never written after creation
    std::shared_ptr<PatchStore> store_;
    NoteNameTable notes_;
    EngineMonitor monitor_;
    MacroInbox macro_inbox_;
    std::atomic<bool> reported_unknown_{false};
};

}  // namespace korvel
