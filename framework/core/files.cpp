#include "framework/core/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "framework/core/file_system.h"

namespace nimbo {

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return fail(ec.message() + ": " + path.string());
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file: " + path.string());
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message() + ": " + path.string());
    if (size > max_bytes) return fail("file too large: " + path.string());

    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string(std::strerror(errno)) + ": " + path.string());
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since its size was taken; keep what was there.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return fail("read error: " + path.string());
    return bytes;
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail(std::string(std::strerror(errno)) + ": " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return fail("write error: " + path.string());
    return {};
}

namespace {

// Every temporary file of an atomic write is named ".{target}.{16 hex digits}.tmp": hidden, so
// folders and file dialogs do not show it, and recognisable, so the next write in the folder can
// clear what a killed writer left.
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempStampDigits = 16;
// A temporary file this old belongs to no write still in progress.
constexpr auto kStaleTempAge = std::chrono::minutes(10);

bool is_temp_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kTempSuffix)) return false;
    name.remove_suffix(kTempSuffix.size());
    if (name.size() < kTempStampDigits + 3) return false;  // ".", a name, ".", the digits
    const auto stamp = name.substr(name.size() - kTempStampDigits);
    return name[name.size() - kTempStampDigits - 1] == '.' &&
           std::ranges::all_of(stamp, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

void remove_stale_temps(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_temp_name(it->path().filename().string())) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec) continue;
        const auto written = it->last_write_time(entry_ec);
        if (!entry_ec && now - written > kStaleTempAge) std::filesystem::remove(it->path(), entry_ec);
    }
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A linked file is replaced where the link points, so the rename does not turn the link into
    // a plain file; an existing file keeps its permissions.
    auto target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::canonical(path, ec);
        if (ec) return fail(ec.message() + ": " + path.string());
    }
    const auto folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    remove_stale_temps(folder);

    // The temporary name must not collide with another writer of the same target, in this process
    // or another one, so it mixes the time, the thread and a counter.
    static std::atomic<std::uint64_t> counter{0};
    const auto stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
                       (counter.fetch_add(1, std::memory_order_relaxed) << 48);
    char digits[kTempStampDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(stamp));
    std::string temp_name = ".";  // appended piece by piece: g++ 12 warns falsely on "." + text
    temp_name += target.filename().string();
    temp_name += '.';
    temp_name += digits;
    temp_name += kTempSuffix;
    const auto temp = folder / temp_name;

    const auto give_up = [&](std::string reason) -> Result<void> {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail(std::move(reason) + ": " + path.string());
    };
    if (auto written = write_file(temp, bytes); !written) return give_up(without_path(written.error().message, temp));
    if (const auto old = fs::status(target, ec); !ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
    // Flushed before the rename, so a power cut cannot leave the new name on an empty file.
    if (!sync_path(temp, false) || !sync_path(folder, true)) return give_up(std::strerror(errno));
    fs::rename(temp, target, ec);
    if (ec) return give_up(ec.message());
    sync_path(folder, true);
    return {};
}

std::string without_path(const std::string& message, const std::filesystem::path& path) {
    const auto cut = message.rfind(": " + path.string());
    return cut == std::string::npos || cut == 0 ? message : message.substr(0, cut);
}

std::string_view file_name_of(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string path_bytes(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    } catch (const std::system_error&) {
        // A Windows name with unpaired UTF-16 halves has no UTF-8 form: the code page's is next best.
        return path.string();
    }
}

}  // namespace nimbo
