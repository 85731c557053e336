/*
 * Turns the parameter table into host parameters and serves them by host id. The constructor
 * builds one entry per id in table order, and a map from host id to position that the lookups
 * behind the getters and setters read. Writes go through a clamp and drop values that are not
 * finite, so an entry holds a number inside its range. Saved state has two halves: the plain
 * values, and the kit as JSON held by the shared store. Loading the kit half leaves the values
 * alone, and restoring the values leaves the kit alone.
 */
#include "plugin/bank.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include "framework/core/numeric.h"
#include "framework/core/range.h"
#include "plugin/kits/builtin_kits.h"

namespace korvel {

namespace {

using nimbo::ParamEntry;
using nimbo::ParamInfo;
using nimbo::Smoother;
using nimbo::ValueRange;

bool has_nan_bound(const ParamRange& r) { return std::isnan(r.min) || std::isnan(r.max); }

// Stepped kinds choose among whole numbers. A toggle keeps its bounds truncated so that 0..1
// stays 0..1; other bounds are rounded.
ValueRange stepped_range(const ParamRange& r) {
    // The margins admit bounds slightly off 0 and 1: -0.1 to 1.1 has a span of 1.2, passes, and
    // truncates to 0 and 1. A range of 0 to 8 fails the first test and is rounded instead.
    const bool toggle = r.max <= 1.1 && r.min >= -0.1 && std::abs(r.max - r.min) < 1.5;
    const auto bound = [toggle](double x) {
        return nimbo::saturate_cast<std::int64_t>(toggle ? x : nimbo::round_param(x));
    };
    return ValueRange::integer(bound(r.min), bound(r.max));
}

// The default is true, so a continuous kind such as OscSemi still displays whole numbers. The
// kinds listed as false matter only when their row is not stepped, because stepped rows have
// returned before the switch.
bool shows_whole_numbers(ParamKind k, bool stepped) {
    using K = ParamKind;
    if (stepped) return true;
    switch (k) {
        case K::OscWave:
        case K::FmSource:
        case K::FmTz:
        case K::FilterKind:
        case K::FilterFreq:
        case K::FilterChain:
        case K::LfoShape:
            return false;
        default:
            return true;
    }
}

// The smoothed flag is tested first, so a logarithmic row without smoothing gets no smoothing at
// all.
Smoother::Style smoothing_style(const ParamRange& r) {
    if (!r.smoothed) return Smoother::Style::None;
    return r.log ? Smoother::Style::LogExponential : Smoother::Style::Exponential;
}

// Lower-case digits with no prefix or padding: 2304 gives 900. A 32-bit value needs at most 8
// digits, so the buffer cannot run out, and the string is built from the end pointer because
// to_chars writes no terminator.
std::string hex(std::uint32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    return std::string(buf, r.ptr);
}

// What the bank tells the host about one parameter: the value range, display flags and unit its
// table row implies, and the default read from the default kit.
ParamInfo bank_info(ParamId id, const Patch& defaults) {
    const ParamRange r = id.range();
    // Tested before any range is built, since a NaN bound would make every later comparison and
    // clamp meaningless. The exception leaves through the bank's constructor.
    if (has_nan_bound(r)) throw std::logic_error("parameter range with a NaN bound: " + id.fmt_debug());
    ParamInfo info;
    // Log wins over stepped when a row sets both.
    if (r.log) {
        info.range = ValueRange::log(r.min, r.max);
    } else if (r.stepped) {
        info.range = stepped_range(r);
    } else {
        info.range = ValueRange::linear(r.min, r.max);
    }
    info.integer =
        std::holds_alternative<ValueRange::Int>(info.range.body()) || shows_whole_numbers(id.kind(), r.stepped);
    info.unit = id.kind() == ParamKind::OscSemi      ? nimbo::Unit::Semitones
                : id.kind() == ParamKind::FilterFreq ? nimbo::Unit::Frequency
                                                     : nimbo::Unit::Plain;
    info.name = nimbo::lasting_text(id.name());
    info.short_name = info.name;
    info.group = nimbo::lasting_text(id.group());
    // The ends are put in order because the clamp needs its low bound first, even for a range that
    // runs downwards.
    const double lo = std::min(info.range.min(), info.range.max());
    const double hi = std::max(info.range.min(), info.range.max());
    const double d = read_param(defaults, id);
    // A kit value that is not finite falls back to the range's own minimum, not to the smaller of
    // the two ends.
    info.default_value = std::isfinite(d) ? nimbo::clamp_to(d, lo, hi) : info.range.min();
    info.host_id = r.host_id;
    info.flags = nimbo::kParamAutomatable;
    return info;
}

}  // namespace

ParamBank::ParamBank() {
    const Patch defaults = Patch::default_kit();
    const std::vector<ParamId> ids = collect_ids();
    entries_.reserve(ids.size());
    index_.reserve(ids.size());
    std::unordered_set<std::uint32_t> seen;
    for (const ParamId id : ids) {
        const ParamRange r = id.range();
        // Without this test the map would keep the first position for a repeated host id, and the
        // second entry could not be reached by its host id.
        if (!seen.insert(r.host_id).second) {
            throw std::logic_error("duplicate param id 0x" + hex(r.host_id) + " for " + id.fmt_debug());
        }
        ParamEntry& entry = entries_.emplace_back(bank_info(id, defaults), smoothing_style(r), kSmoothMs);
        entry.id = id.raw;
        // The map stores positions, not pointers, and follows the entry's insertion so that size
        // minus one is its place. Entries must not be reordered or removed afterwards.
        index_.emplace(r.host_id, entries_.size() - 1);
    }
    store_ = PatchStore::create();
    check_unique_ids();
    // Values start at the store's kit; a value that does not read as a number keeps the default.
    const Patch kit = store_->snapshot();
    for (ParamEntry& entry : entries_) {
        const double v = read_param(kit, ParamId{entry.id});
        if (std::isfinite(v)) entry.store(entry.clamp(v));
        // The smoother starts at rest on the value, so the first processed block does not glide in
        // from somewhere else.
        entry.smoother().reset(entry.value());
    }
}

// The iterator signals its end with a special id, which is tested before the push and so never
// lands in the list.
std::vector<ParamId> ParamBank::collect_ids() {
    std::vector<ParamId> ids;
    ids.reserve(kParamCount);
    ParamIdIter it;
    for (ParamId id = it.next(); !id.is_end(); id = it.next()) ids.push_back(id);
    return ids;
}

const ParamEntry* ParamBank::by_host(std::uint32_t host_id) const {
    const auto it = index_.find(host_id);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

ParamEntry* ParamBank::by_host(std::uint32_t host_id) {
    return const_cast<ParamEntry*>(std::as_const(*this).by_host(host_id));
}

const ParamEntry* ParamBank::find(ParamId id) const {
    const ParamEntry* entry = by_host(id.host_id());
    // The host id alone is not enough: an id outside the table may share its host id with a real
    // row. Comparing the packed id as well keeps the caller from getting another parameter's
    // entry.
    return entry && entry->id == id.raw ? entry : nullptr;
}

ParamEntry* ParamBank::find(ParamId id) { return const_cast<ParamEntry*>(std::as_const(*this).find(id)); }

ParamEntry* ParamBank::entry(ParamId id) {
    ParamEntry* found = find(id);
    // The flag is exchanged only when the lookup failed, and the first failure alone sees false.
    // The report is therefore once per bank, not once per id: a second, different unknown id stays
    // silent.
    if (!found && !reported_unknown_.exchange(true)) {
        std::fprintf(stderr, "korvel: unknown parameter %s (0x%08x) ignored\n", id.fmt_debug().c_str(), id.raw);
    }
    return found;
}

std::vector<ParamInfo> ParamBank::param_infos() const {
    std::vector<ParamInfo> infos;
    append_infos(infos);
    return infos;
}

// Adds after whatever the vector already holds, so callers can gather several sources in one list.
void ParamBank::append_infos(std::vector<ParamInfo>& infos) const {
    infos.reserve(infos.size() + entries_.size());
    for (const ParamEntry& entry : entries_) infos.push_back(entry.info());
}

void ParamBank::append_nested_infos(std::vector<ParamInfo>& infos) const { append_infos(infos); }

std::optional<double> ParamBank::get_normalized(std::uint32_t host_id) const {
    const ParamEntry* entry = by_host(host_id);
    if (!entry) return std::nullopt;
    return entry->info().range.normalize(entry->value());
}

void ParamBank::set_normalized(std::uint32_t host_id, double normalized) {
    ParamEntry* entry = by_host(host_id);
    if (!entry) return;
    const double plain = entry->info().range.denormalize(normalized);
    // The check comes after the conversion because the range decides what an odd position means. A
    // position of 1.5 on a 0 to 127 range ends at 127.
    if (std::isfinite(plain)) entry->store(entry->clamp(plain));
}

// Reads back what was stored, so the host sees the value after clamping and stepping. The write
// and the read are separate steps, and another thread's write may fall between them.
std::optional<double> ParamBank::set_normalized_get_plain(std::uint32_t host_id, double normalized) {
    set_normalized(host_id, normalized);
    return get_plain(host_id);
}

std::optional<double> ParamBank::set_normalized_get_normalized(std::uint32_t host_id, double normalized) {
    set_normalized(host_id, normalized);
    return get_normalized(host_id);
}

std::optional<double> ParamBank::get_plain(std::uint32_t host_id) const {
    const ParamEntry* entry = by_host(host_id);
    if (!entry) return std::nullopt;
    return entry->value();
}

void ParamBank::set_plain(std::uint32_t host_id, double plain) {
    ParamEntry* entry = by_host(host_id);
    // NaN and both infinities leave the old value in place, while a finite value out of range is
    // clamped: 1000 on a 0 to 127 level stores 127.
    if (entry && std::isfinite(plain)) entry->store(entry->clamp(plain));
}

std::optional<std::string> ParamBank::format_value(std::uint32_t host_id, double plain) const {
    const ParamEntry* entry = by_host(host_id);
    if (!entry) return std::nullopt;
    return entry->info().format_value(plain);
}

void ParamBank::snap_smoothers() {
    for (ParamEntry& entry : entries_) entry.smoother().reset(entry.value());
}

void ParamBank::set_sample_rate(double sample_rate) {
    for (ParamEntry& entry : entries_) entry.smoother().set_sample_rate(sample_rate);
}

// Both vectors follow the entry order, so equal positions belong together.
std::pair<std::vector<std::uint32_t>, std::vector<double>> ParamBank::collect_values() const {
    std::pair<std::vector<std::uint32_t>, std::vector<double>> out;
    out.first.reserve(entries_.size());
    out.second.reserve(entries_.size());
    for (const ParamEntry& entry : entries_) {
        out.first.push_back(entry.info().host_id);
        out.second.push_back(entry.value());
    }
    return out;
}

void ParamBank::restore_values(std::span<const std::pair<std::uint32_t, double>> values) {
    // Unknown host ids are skipped, a repeated id ends with its last usable value, and parameters
    // not listed keep theirs. The snap must come after all writes, and it also settles the
    // smoothers of parameters not listed.
    for (const auto& [host_id, value] : values) set_plain(host_id, value);
    snap_smoothers();
}

std::string ParamBank::save_extra_state() const {
    // The cached text when it is current and free; else a fresh one, written once more to the
    // cache for whoever asks next.
    std::string bytes;
    if (store_->try_copy_json(bytes)) return bytes;
    store_->refresh_json();
    // Drops anything the failed first attempt may have left, so the retry starts from an empty
    // string.
    bytes.clear();
    if (store_->try_copy_json(bytes)) return bytes;
    // Reached when the cache cannot be copied even after a refresh; the text is then made from a
    // snapshot and the cache is left out.
    return Patch::to_json(store_->snapshot());
}

void ParamBank::load_extra_state(std::string_view bytes) {
    std::optional<Patch> kit = Patch::from_json(bytes);
    // Text that does not parse returns before the names or the store are touched.
    if (!kit) return;
    // Only absolute sample paths resolve: a saved state has no folder of its own.
    Patch::load_samples(*kit, std::nullopt);
    attach_demo_samples(*kit);
    // Has to run before the kit is moved into the store, since the moved-from kit no longer has
    // dependable contents.
    notes_.rebuild(*kit);
    // The values stay: the next processed block takes this kit and writes the bank into it.
    store_->set_loaded(std::move(*kit));
    // Follows the hand-over so that the cached text is made from the new kit and the next save can
    // copy it.
    store_->refresh_json();
}

}  // namespace korvel
