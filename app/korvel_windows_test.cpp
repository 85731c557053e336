// The Windows program's resources, and the instrument behind a real WASAPI output stream: a note
// handed to the running audio session is heard on the system's capture side. That test needs an
// audio system whose capture devices include a monitor of the default output (a PulseAudio null
// sink under Wine); without one it is skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/standalone/audio_session.h"
#include "framework/standalone/cli.h"
#include "framework/standalone/name_match.h"
#include "framework/wasapi/wasapi_host.h"
#include "plugin/lib.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Keeps what a capture stream delivers, up to a fixed length; the callback never allocates.
class Recorder {
public:
    explicit Recorder(std::size_t samples) : samples_(samples, 0.0f) {}

    void take(std::span<const float> block) {
        const std::size_t at = filled_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(block.size(), samples_.size() - at);
        std::copy_n(block.begin(), n, samples_.begin() + static_cast<std::ptrdiff_t>(at));
        filled_.store(at + n, std::memory_order_release);
    }

    std::size_t filled() const { return filled_.load(std::memory_order_acquire); }
    // The loudest sample in [from, to).
    float peak(std::size_t from, std::size_t to) const {
        float p = 0.0f;
        for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(samples_[i]));
        return p;
    }

private:
    std::vector<float> samples_;
    std::atomic<std::size_t> filled_{0};
};

// korvel.exe, loaded as data: its manifest, and its icon group with resource id 1 whose images
// the system can make icons of at each size.
TEST(KorvelResources, TheProgramCarriesItsManifestAndTheIconGroupOne) {
    HMODULE program = LoadLibraryExW(KORVEL_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << "cannot load the program as data";
    HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(program, manifest)));
    const std::string_view manifest_text(text, SizeofResource(program, manifest));
    EXPECT_NE(manifest_text.find("PerMonitorV2, PerMonitor"), std::string_view::npos);
    EXPECT_NE(manifest_text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string_view::npos);

    HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr) << "no icon group 1";
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(program, group)));
    ASSERT_NE(directory, nullptr);
    for (const int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        HRSRC image = FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        ASSERT_NE(image, nullptr);
        auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(program, image)));
        HICON icon = CreateIconFromResourceEx(bytes, SizeofResource(program, image), TRUE, 0x00030000, size, size,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(program);
}

TEST(KorvelWasapi, ANoteHandedToTheSessionIsHeardOnTheOutputsMonitor) {
    auto host = nimbo::make_wasapi_host();
    if (!host->default_device(nimbo::AudioDirection::Output)) GTEST_SKIP() << "no default audio output";
    auto devices = host->devices();
    ASSERT_TRUE(devices) << devices.error().message;
    std::shared_ptr<nimbo::AudioDevice> monitor;
    for (const auto& device : *devices) {
        const auto name = device->name();
        if (device->direction() == nimbo::AudioDirection::Input && name && nimbo::name_contains(*name, "monitor")) {
            monitor = device;
        }
    }
    if (!monitor) GTEST_SKIP() << "no monitor of the output to record from";

    auto capture_config = monitor->default_config();
    ASSERT_TRUE(capture_config) << capture_config.error().message;
    const std::size_t channels = capture_config->channels;
    const std::size_t rate = capture_config->sample_rate;
    Recorder recorder(rate * channels * 6);
    auto capture = monitor->build_input_stream(
        {capture_config->channels, capture_config->sample_rate, std::nullopt},
        [&](std::span<const float> block) { recorder.take(block); }, {});
    ASSERT_TRUE(capture) << capture.error().message;
    ASSERT_TRUE((*capture)->start());

    std::ostringstream out;
    const std::vector<std::string> args{"--headless"};
    auto options = nimbo::parse_command_line(args, [](const std::string&) { return std::nullopt; }, out);
    ASSERT_TRUE(options) << options.error().message;
    static const auto* prototype = PluginInstance::make().release();
    std::ostringstream log;
    auto session = nimbo::start_audio_session(
        *options, host, *prototype, nimbo::AudioSessionSettings{[&](std::string_view text) { log << text; }, false});
    ASSERT_TRUE(session) << session.error().message;

    // Silence first, while the streams settle: half a second of it once the capture side delivers.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recorder.filled() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_GT(recorder.filled(), 0u) << "the capture stream delivered nothing";
    std::this_thread::sleep_for(500ms);
    const std::size_t note_at = recorder.filled();
    session->events->force_push(nimbo::Event{nimbo::NoteOn{0, 0, 48, 110}, 0, 0});
    std::this_thread::sleep_for(1500ms);
    const std::size_t end = recorder.filled();
    ASSERT_GT(end, note_at + rate * channels / 2) << "the capture stream stalled";

    EXPECT_LT(recorder.peak(0, note_at), 1e-4f) << "sound before the note";
    EXPECT_GT(recorder.peak(note_at, end), 0.01f) << "no hit after the note";
}

}  // namespace
}  // namespace korvel
