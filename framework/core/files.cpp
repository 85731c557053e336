#include "framework/core/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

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

// Writes a temporary file beside the target, gives it `permissions` when set, and renames it
// over the target.
Result<void> write_through_temporary(const std::filesystem::path& path, std::string_view bytes,
                                     std::optional<std::filesystem::perms> permissions) {
    // The temporary name must not collide with another writer of the same target, in this process
    // or another one, so it mixes the time, the thread and a counter.
    static std::atomic<std::uint64_t> counter{0};
    const auto stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
                       (counter.fetch_add(1, std::memory_order_relaxed) << 48);
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(stamp);

    if (auto written = write_file(temp, bytes); !written) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return written;
    }
    std::error_code ec;
    if (permissions) std::filesystem::permissions(temp, *permissions, ec);
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail(ec.message() + ": " + path.string());
    }
    return {};
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return write_through_temporary(path, bytes, std::nullopt);
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec) return fail(ec.message() + ": " + path.string());
    }
    std::optional<std::filesystem::perms> permissions;
    if (const auto old = std::filesystem::status(target, ec); !ec && std::filesystem::exists(old)) {
        permissions = old.permissions();
    }
    return write_through_temporary(target, bytes, permissions);
}

std::string_view file_name_of(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace nimbo
