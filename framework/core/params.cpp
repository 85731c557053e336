/*
 * Turns plain parameter values into display texts, keeps texts alive for the process, and sets up
 * the per-parameter entries. format_value picks a form by unit and hands the digits to a few local
 * helpers. An entry works out its ordered bounds first, then puts its value and its smoother on
 * the same starting point. The duplicate check on host ids runs over a list of infos, and Params
 * feeds it its own.
 */
#include "framework/core/params.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "framework/core/numeric.h"

namespace nimbo {

namespace {

// Fixed-point text with exactly `decimals` digits after the point (none at all for 0).
std::string fixed(double x, int decimals) {
    // Fixed notation of the largest double needs 309 digits before the point; with sign, point and
    // the two decimals used here it still fits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// The value rounded half away from zero to a whole number, saturating; NaN gives 0.
std::string rounded(double x) { return std::to_string(saturate_cast<std::int64_t>(round_param(x))); }

std::string pan_text(double x) {
    // -0.25 becomes -25 and reads "25L"; -0.004 becomes -0.4, rounds to 0 and reads "C", as does
    // NaN.
    const std::int32_t p = saturate_cast<std::int32_t>(round_param(x * 100.0));
    if (p == 0) return "C";
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    if (p < 0) return std::to_string(-static_cast<std::int64_t>(p)) + "L";
    return std::to_string(p) + "R";
}

}  // namespace

std::string ParamInfo::format_value(double x) const {
    switch (unit) {
        case Unit::Plain:
            return integer ? rounded(x) : fixed(x, 2);
        case Unit::Decibel:
            return (integer ? rounded(x) : fixed(x, 1)) + " dB";
        case Unit::Frequency:
            // The unrounded value picks the unit, so 999.6 reads "1000 Hz" while 1000 reads "1.0
            // kHz".
            return x < 1000.0 ? fixed(x, 0) + " Hz" : fixed(x / 1000.0, 1) + " kHz";
        case Unit::Milliseconds:
            return (integer ? rounded(x) : fixed(x, 1)) + " ms";
        case Unit::Seconds:
            return x < 1.0 ? fixed(x * 1000.0, 0) + " ms" : fixed(x, 2) + " s";
        case Unit::Percent:
            return fixed(x * 100.0, 0) + "%";
        case Unit::Semitones:
            return (integer ? rounded(x) : fixed(x, 1)) + " st";
        case Unit::Pan:
            return pan_text(x);
        case Unit::Degrees:
            return (integer ? rounded(x) : fixed(x, 1)) + "\u00B0";
    }
    return fixed(x, 2);
}

std::string_view lasting_text(std::string_view text) {
    // Never released: parameter infos hand these views out for the life of the process.
    static std::mutex lock;  // guards texts
    static std::unordered_set<std::string>* texts = new std::unordered_set<std::string>();
    std::lock_guard guard(lock);
    // Set elements stay at their address when the table grows, so views given out earlier remain
    // valid.
    return *texts->emplace(text).first;
}

ParamEntry::ParamEntry(ParamInfo info, Smoother::Style style, double smooth_ms)
    : smoother_(style, smooth_ms, 0.0), info_(std::move(info)), value_(0.0) {
    const double a = info_.range.min();
    const double b = info_.range.max();
    if (std::isnan(a)) throw std::logic_error("parameter range with a NaN minimum: " + std::string(info_.name));
    // A NaN maximum collapses the range onto its minimum.
    lowest_ = std::isnan(b) ? a : std::min(a, b);
    highest_ = std::isnan(b) ? a : std::max(a, b);
    const double d = info_.default_value;
    // clamp reads lowest_ and highest_, so both must be set by now. An infinite default goes to
    // the lower bound, not to the nearer one.
    const double start = std::isfinite(d) ? clamp(d) : lowest_;
    value_.store(start, std::memory_order_relaxed);
    smoother_.reset(start);
}

// Written out because an atomic cannot be copied; the value is loaded and stored afresh. A new
// member has to be added here too, or copies will lack it.
ParamEntry::ParamEntry(const ParamEntry& other)
    : id(other.id),
      smoother_(other.smoother_),
      info_(other.info_),
      value_(other.value()),
      lowest_(other.lowest_),
      highest_(other.highest_) {}

void Params::check_unique_ids() const { check_unique_host_ids(param_infos()); }

void check_unique_host_ids(std::span<const ParamInfo> infos) {
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(infos.size());
    for (const ParamInfo& info : infos) {
        // The first repeat in list order throws, so the message names the later of the two
        // parameters.
        if (!seen.insert(info.host_id).second) {
            char hex[16];
            const auto r = std::to_chars(hex, hex + sizeof hex, info.host_id, 16);
            throw std::logic_error("duplicate param id 0x" + std::string(hex, r.ptr) + " for " +
                                   std::string(info.name));
        }
    }
}

}  // namespace nimbo
