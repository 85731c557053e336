/*
 * Plays and records audio through WASAPI shared-mode streams of 32-bit float samples. The host
 * lists endpoints as devices that keep an id and a name, and a device opens its endpoint again by
 * id for each query or stream. A stream's open() starts a thread that builds the COM objects and
 * reports through a promise; start() then releases that thread to fill or drain the device buffer
 * as the engine signals an event. open() has to succeed before start(), which waits on a future
 * made there.
 */
#include "framework/wasapi/wasapi_host.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "framework/core/thread_name.h"
#include "framework/wasapi/com.h"
#include "framework/win32/wide_text.h"

namespace nimbo {

namespace wasapi {

std::string hresult_text(std::string_view what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " (error " + code + ")";
}

}  // namespace wasapi

namespace {

using wasapi::ComPtr;
using wasapi::ComScope;
using wasapi::hresult_text;

// The endpoint's display name, e.g. "Speakers (High Definition Audio)".
constexpr PROPERTYKEY kFriendlyNameKey{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// The sample subtype of 32-bit float PCM.
constexpr GUID kFloatSubtype{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Rates offered besides the mix format's own: the engine converts them to its mix rate.
constexpr std::array<std::uint32_t, 6> kCommonRates{44100, 48000, 88200, 96000, 176400, 192000};
// WASAPI times count in units of 100 ns.
constexpr double kUnitsPerSecond = 1e7;
// A shared-mode buffer of 20 ms unless a size is asked for: twice the engine's usual period.
constexpr REFERENCE_TIME kDefaultBufferUnits = 200000;
// The most frames one callback gets when no buffer size was asked for.
constexpr std::uint32_t kMaxCallbackFrames = 8192;
// How long the stream thread waits for the engine before it looks at its stop flag again.
constexpr DWORD kWakeMs = 500;

struct MixFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    DWORD channel_mask = 0;
};

struct Listed {
    std::wstring id;
    std::optional<std::string> name;
};

EDataFlow data_flow(AudioDirection direction) { return direction == AudioDirection::Output ? eRender : eCapture; }

// The calling thread must already be in a COM apartment, so a ComScope has to be alive in the
// caller, or further up, while the result is used.
Result<ComPtr<IMMDeviceEnumerator>> enumerator() {
    ComPtr<IMMDeviceEnumerator> e;
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                        e.put_void());
    if (FAILED(hr)) return fail(hresult_text("the audio system is not available", hr));
    return e;
}

std::optional<std::string> friendly_name(IMMDevice& device) {
    ComPtr<IPropertyStore> store;
    if (FAILED(device.OpenPropertyStore(STGM_READ, store.put()))) return std::nullopt;
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<std::string> name;
    if (SUCCEEDED(store->GetValue(kFriendlyNameKey, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
        name = win32::from_wide(value.pwszVal);
        if (name && name->empty()) name.reset();
    }
    PropVariantClear(&value);
    return name;
}

// Gives nullopt when the id can't be read, since the device could not be opened later without it;
// a missing name still lets the entry through.
std::optional<Listed> listed(IMMDevice& device) {
    LPWSTR id = nullptr;
    if (FAILED(device.GetId(&id)) || !id) return std::nullopt;
    Listed out{id, friendly_name(device)};
    CoTaskMemFree(id);
    return out;
}

// Finds a device again by its endpoint id; a device that has gone or was disabled fails.
Result<ComPtr<IMMDevice>> open_device(const std::wstring& id) {
    auto devices = enumerator();
    if (!devices) return std::unexpected(devices.error());
    ComPtr<IMMDevice> device;
    if (FAILED((*devices)->GetDevice(id.c_str(), device.put()))) return fail("the device is no longer available");
    DWORD state = 0;
    // An endpoint that is unplugged or disabled can still be found by its id, so the lookup alone
    // is not enough; the state has to be active too.
    if (FAILED(device->GetState(&state)) || state != DEVICE_STATE_ACTIVE) return fail("the device is no longer available");
    return device;
}

// Makes a fresh client on each call. An IAudioClient can be initialised just once, so query_mix()
// drops the one it asked and a stream activates its own.
Result<ComPtr<IAudioClient>> activate(IMMDevice& device) {
    ComPtr<IAudioClient> client;
    const HRESULT hr = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.put_void());
    if (FAILED(hr)) return fail(hresult_text("could not open the device", hr));
    return client;
}

Result<MixFormat> mix_format(IAudioClient& client) {
    WAVEFORMATEX* format = nullptr;
    const HRESULT hr = client.GetMixFormat(&format);
    if (FAILED(hr) || !format) return fail(hresult_text("the device gives no mix format", hr));
    MixFormat out{format->nChannels, format->nSamplesPerSec, 0};
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
        out.channel_mask = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask;
    }
    CoTaskMemFree(format);
    if (out.channels == 0 || out.rate == 0) return fail("the device gives no mix format");
    return out;
}

// For 2 channels at 48000 Hz a frame is 2 * 4 = 8 bytes and a second 384000. Without a matching
// mix mask, 6 channels get (1 << 6) - 1 = 0x3F; from 32 channels on the shift would overflow, so
// the mask stays 0.
WAVEFORMATEXTENSIBLE float_format(std::uint16_t channels, std::uint32_t rate, const MixFormat& mix) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = static_cast<WORD>(channels * 4);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = 32;
    // The mix format's speakers where the counts agree; else the usual first speakers in order.
    if (channels == mix.channels && mix.channel_mask != 0) f.dwChannelMask = mix.channel_mask;
    else if (channels == 1) f.dwChannelMask = SPEAKER_FRONT_CENTER;
    else if (channels < 32) f.dwChannelMask = (DWORD{1} << channels) - 1;
    f.SubFormat = kFloatSubtype;
    return f;
}

// What the stream thread reports once the stream is built.
struct Built {
    std::string error;  // empty: built
};

// open(), start() and the destructor belong to the building thread; run() and what it calls, the
// data and error callbacks included, belong to the stream thread. The two meet in the stop flag,
// the event and the promises, so there is no lock.
class WasapiStream : public AudioStream {
public:
    WasapiStream(std::wstring device_id, AudioDirection direction, StreamConfig config, OutputDataCallback output,
                 InputDataCallback input, StreamErrorCallback error)
        : device_id_(std::move(device_id)),
          direction_(direction),
          config_(config),
          output_(std::move(output)),
          input_(std::move(input)),
          error_(std::move(error)) {}

    // The order matters. The flag is set before the event, so the woken thread sees it; an
    // unstarted thread waits on the promise instead and needs the false; the handle is closed
    // after the join, because pump() waits on it. Callbacks run on the joined thread, so the
    // stream must not be destroyed from inside one.
    ~WasapiStream() override {
        stop_.store(true);
        if (wake_) SetEvent(wake_);
        if (!started_) start_.set_value(false);
        if (thread_.joinable()) thread_.join();
        if (wake_) CloseHandle(wake_);
    }

    // Builds the stream on its own thread, which keeps every COM object of the stream from
    // then on, and waits for the outcome.
    Result<void> open() {
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake_) return fail("could not make the stream's event");
        std::promise<Built> built;
        auto outcome = built.get_future();
        // Both futures are taken here, before the thread can be waited for or told to start.
        std::future<bool> start_signal = start_.get_future();
        started_outcome_ = started_result_.get_future();
        try {
            thread_ = std::thread([this, built = std::move(built), start_signal = std::move(start_signal)]() mutable {
                run(std::move(built), std::move(start_signal));
            });
        } catch (const std::system_error& e) {
            return fail(e.what());
        }
        const Built result = outcome.get();
        if (!result.error.empty()) return fail(result.error);
        return {};
    }

    // Releases the waiting thread, then blocks until begin() has succeeded or failed. A promise
    // takes one value and a future gives it once, so started_ keeps a second call, and the
    // destructor, from using them again.
    Result<void> start() override {
        if (started_) return {};
        started_ = true;
        start_.set_value(true);
        std::string error = started_outcome_.get();
        if (!error.empty()) return fail(error);
        return {};
    }

private:
    // The stream thread's whole life: build, report, wait for the start signal, begin, report
    // again, then pump until stopped or failed. com comes first so that the apartment lasts
    // through these steps.
    void run(std::promise<Built> built, std::future<bool> start_signal) {
        set_current_thread_name(direction_ == AudioDirection::Output ? "nimbo-wasapi-output" : "nimbo-wasapi-input");
        ComScope com;
        std::string error = build();
        const bool ok = error.empty();
        built.set_value(Built{std::move(error)});
        if (!ok) return;
        // Waits for start() or the end of the stream.
        if (!start_signal.get() || stop_.load()) {
            // A value is set on this path as well, since a promise destroyed without one makes
            // get() throw.
            started_result_.set_value(std::string());
            return;
        }
        DWORD task_index = 0;
        // Asks Windows to schedule this thread ahead of ordinary work. A null result is tolerated:
        // the stream then runs at its normal priority and there is nothing to revert.
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
        const std::string started = begin();
        const bool running = started.empty();
        // Reported before pump(), which returns at the end of the stream; start() would otherwise
        // block until then.
        started_result_.set_value(started);
        if (running) {
            pump();
            client_->Stop();
        }
        if (task) AvRevertMmThreadCharacteristics(task);
        render_.reset();
        capture_.reset();
        client_.reset();
    }

    // Returns an empty string on success. The client must be initialised before it takes an event,
    // a size query or a service request, which fixes the order of the calls.
    std::string build() {
        auto device = open_device(device_id_);
        if (!device) return device.error().message;
        auto client = activate(**device);
        if (!client) return client.error().message;
        client_ = std::move(*client);
        auto mix = mix_format(*client_.get());
        if (!mix) return mix.error().message;
        const WAVEFORMATEXTENSIBLE format = float_format(config_.channels, config_.sample_rate, *mix);
        REFERENCE_TIME units = kDefaultBufferUnits;
        // Turns frames into 100 ns units, rounded to the nearest: 512 frames at 48000 Hz are
        // 106666.67 units, so 106667, and 480 frames are 100000, or 10 ms. The product is a
        // double, so a large frame count doesn't overflow.
        if (config_.buffer_frames) {
            units = static_cast<REFERENCE_TIME>(*config_.buffer_frames * kUnitsPerSecond / config_.sample_rate + 0.5);
        }
        DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
        // The engine converts a rate or channel count other than its mix format's.
        if (config_.channels != mix->channels || config_.sample_rate != mix->rate) {
            flags |= AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
        }
        // The period of 0 leaves the timing to the engine, as shared mode with events requires.
        // The cast works because WAVEFORMATEXTENSIBLE begins with a WAVEFORMATEX, whose cbSize
        // announces the rest.
        HRESULT hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, units, 0,
                                         reinterpret_cast<const WAVEFORMATEX*>(&format), nullptr);
        if (FAILED(hr)) return hresult_text("could not open the stream", hr);
        hr = client_->SetEventHandle(wake_);
        if (FAILED(hr)) return hresult_text("could not open the stream", hr);
        // The engine may grant a larger buffer than was asked for, so later sums use this size and
        // not units.
        hr = client_->GetBufferSize(&buffer_frames_);
        if (FAILED(hr) || buffer_frames_ == 0) return hresult_text("could not open the stream", hr);
        if (direction_ == AudioDirection::Output) {
            hr = client_->GetService(__uuidof(IAudioRenderClient), render_.put_void());
        } else {
            hr = client_->GetService(__uuidof(IAudioCaptureClient), capture_.put_void());
            silence_.assign(std::size_t{buffer_frames_} * config_.channels, 0.0f);
        }
        if (FAILED(hr)) return hresult_text("could not open the stream", hr);
        // Bounds the span given to the output callback. With 480 frames asked for and a buffer of
        // 1056, an empty buffer is filled in calls of 480, 480 and 96.
        max_callback_frames_ = std::min(buffer_frames_, config_.buffer_frames.value_or(kMaxCallbackFrames));
        return {};
    }

    std::string begin() {
        // The buffer is filled once before the engine starts, so the first period is not silence
        // the engine made up.
        if (render_ && !fill()) return "the audio device is no longer available";
        const HRESULT hr = client_->Start();
        if (FAILED(hr)) return hresult_text("could not start the stream", hr);
        return {};
    }

    // A timeout is handled like a signal: fill() or drain() runs anyway, so a device that has gone
    // and no longer signals can still be noticed by its failing calls. The stop flag is checked
    // again after the wait because the destructor sets the event too.
    void pump() {
        while (!stop_.load()) {
            const DWORD woke = WaitForSingleObject(wake_, kWakeMs);
            if (stop_.load()) break;
            if (woke != WAIT_OBJECT_0 && woke != WAIT_TIMEOUT) {
                report("the stream's event failed");
                return;
            }
            // build() sets render_ for output alone, so the pointer also tells the direction.
            // After a failure the loop ends for good, and run() stops the client.
            if (!(render_ ? fill() : drain())) {
                report("the audio device is no longer available");
                return;
            }
        }
    }

    // Output: hands every free frame of the device buffer to the callback. False when the
    // device has gone.
    bool fill() {
        UINT32 padding = 0;
        if (FAILED(client_->GetCurrentPadding(&padding))) return false;
        // Padding is what the engine has yet to play: with a buffer of 960 frames and 480 queued,
        // 480 are free. The min keeps the unsigned subtraction from wrapping.
        UINT32 free_frames = buffer_frames_ - std::min(padding, buffer_frames_);
        while (free_frames > 0) {
            const UINT32 frames = std::min(free_frames, max_callback_frames_);
            BYTE* data = nullptr;
            if (FAILED(render_->GetBuffer(frames, &data))) return false;
            // The callback writes straight into the device buffer, and the release below passes no
            // silent flag, so it has to set every sample of the span.
            output_(std::span<float>(reinterpret_cast<float*>(data), std::size_t{frames} * config_.channels));
            if (FAILED(render_->ReleaseBuffer(frames, 0))) return false;
            free_frames -= frames;
        }
        return true;
    }

    // Input: hands every captured packet to the callback. False when the device has gone.
    bool drain() {
        for (;;) {
            UINT32 packet = 0;
            if (FAILED(capture_->GetNextPacketSize(&packet))) return false;
            if (packet == 0) return true;
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return false;
            const std::size_t samples = std::size_t{frames} * config_.channels;
            // With the silent flag set the packet's data is to be ignored, so the callback gets
            // zeros of the same length instead.
            if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) && samples <= silence_.size()) {
                input_(std::span<const float>(silence_.data(), samples));
            } else if (!(flags & AUDCLNT_BUFFERFLAGS_SILENT)) {
                input_(std::span<const float>(reinterpret_cast<const float*>(data), samples));
            }
            // A packet must be released before the next one can be read. Its data is not valid
            // afterwards, so the input callback has to copy what it wants to keep.
            if (FAILED(capture_->ReleaseBuffer(frames))) return false;
        }
    }

    void report(std::string_view message) {
        if (error_) error_(message);
    }

    const std::wstring device_id_;
    const AudioDirection direction_;
    const StreamConfig config_;
    OutputDataCallback output_;
    InputDataCallback input_;
    StreamErrorCallback error_;

    HANDLE wake_ = nullptr;  // the engine's buffer event, and the destructor's wake-up
    std::atomic<bool> stop_{false};
    std::promise<bool> start_;  // true: start; false: the stream ends unstarted
    std::promise<std::string> started_result_;
    std::future<std::string> started_outcome_;  // the building thread's
    bool started_ = false;                      // the building thread's
    std::thread thread_;

    // The stream thread's alone, from build() on.
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioRenderClient> render_;
    ComPtr<IAudioCaptureClient> capture_;
    UINT32 buffer_frames_ = 0;
    UINT32 max_callback_frames_ = 0;
    std::vector<float> silence_;
};

class WasapiDevice : public AudioDevice {
public:
    WasapiDevice(AudioDirection direction, Listed listed) : direction_(direction), listed_(std::move(listed)) {}

    AudioDirection direction() const override { return direction_; }
    std::optional<std::string> name() const override { return listed_.name; }

    // com is declared first and so destroyed last, when the COM pointers used by query_mix() are
    // already gone.
    Result<DeviceConfig> default_config() const override {
        ComScope com;
        auto mix = query_mix();
        if (!mix) return std::unexpected(mix.error());
        DeviceConfig config;
        config.channels = mix->channels;
        config.sample_rate = mix->rate;
        // The engine mixes in 32-bit float and converts our float samples whatever the hardware holds.
        config.format = SampleFormat::F32;
        return config;
    }

    Result<std::vector<SupportedConfig>> supported_configs() const override {
        ComScope com;
        auto mix = query_mix();
        if (!mix) return std::unexpected(mix.error());
        // A shared-mode stream converts any rate and channel count to the mix format, so each
        // channel count up to the mix format's plays at each common rate and at the mix rate.
        std::vector<std::uint32_t> rates(kCommonRates.begin(), kCommonRates.end());
        // A mix rate outside the list is added once: 32000 gives seven rates and comes first after
        // the sort. 48000 is already there, so a stereo mix at that rate yields 2 * 6 = 12
        // entries.
        if (std::ranges::find(rates, mix->rate) == rates.end()) rates.push_back(mix->rate);
        std::ranges::sort(rates);
        std::vector<SupportedConfig> out;
        for (std::uint16_t channels = 1; channels <= mix->channels; ++channels) {
            for (const std::uint32_t rate : rates) out.push_back({channels, rate, rate, SampleFormat::F32});
        }
        return out;
    }

    Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputDataCallback data,
                                                             StreamErrorCallback error) override {
        if (direction_ != AudioDirection::Output) return fail("not an output device");
        return build(config, std::move(data), {}, std::move(error));
    }

    Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputDataCallback data,
                                                            StreamErrorCallback error) override {
        if (direction_ != AudioDirection::Input) return fail("not an input device");
        return build(config, {}, std::move(data), std::move(error));
    }

private:
    Result<MixFormat> query_mix() const {
        auto device = open_device(listed_.id);
        if (!device) return std::unexpected(device.error());
        auto client = activate(**device);
        if (!client) return std::unexpected(client.error());
        return mix_format(*client->get());
    }

    // The rate is a divisor in the stream's buffer length, hence the check before a stream is
    // made. If open() fails, the unique_ptr destroys the stream, which joins its thread.
    Result<std::unique_ptr<AudioStream>> build(const StreamConfig& config, OutputDataCallback output,
                                               InputDataCallback input, StreamErrorCallback error) {
        if (config.channels == 0) return fail("a stream needs at least one channel");
        if (config.sample_rate == 0) return fail("a stream needs a sample rate");
        auto stream = std::make_unique<WasapiStream>(listed_.id, direction_, config, std::move(output), std::move(input),
                                                     std::move(error));
        auto opened = stream->open();
        if (!opened) return std::unexpected(opened.error());
        return std::unique_ptr<AudioStream>(std::move(stream));
    }

    AudioDirection direction_;
    Listed listed_;
};

class WasapiHost : public AudioHost {
public:
    // Listed afresh on every call, so devices that came or went since are seen.
    Result<std::vector<std::shared_ptr<AudioDevice>>> devices() override {
        ComScope com;
        auto devices = enumerator();
        if (!devices) return std::unexpected(devices.error());
        std::vector<std::shared_ptr<AudioDevice>> out;
        for (const AudioDirection direction : {AudioDirection::Output, AudioDirection::Input}) {
            ComPtr<IMMDeviceCollection> collection;
            // A direction that can't be listed is skipped rather than failing the call, so trouble
            // with the inputs still leaves the outputs.
            if (FAILED((*devices)->EnumAudioEndpoints(data_flow(direction), DEVICE_STATE_ACTIVE, collection.put()))) {
                continue;
            }
            UINT count = 0;
            if (FAILED(collection->GetCount(&count))) continue;
            for (UINT i = 0; i < count; ++i) {
                ComPtr<IMMDevice> device;
                if (FAILED(collection->Item(i, device.put()))) continue;
                if (auto entry = listed(*device.get())) out.push_back(std::make_shared<WasapiDevice>(direction, std::move(*entry)));
            }
        }
        return out;
    }

    // A failure, such as a machine with no device in that direction, gives null. The result holds
    // the endpoint's id and not its role, so it stays with that endpoint when the user picks
    // another default.
    std::shared_ptr<AudioDevice> default_device(AudioDirection direction) override {
        ComScope com;
        auto devices = enumerator();
        if (!devices) return nullptr;
        ComPtr<IMMDevice> device;
        if (FAILED((*devices)->GetDefaultAudioEndpoint(data_flow(direction), eConsole, device.put()))) return nullptr;
        auto entry = listed(*device.get());
        if (!entry) return nullptr;
        return std::make_shared<WasapiDevice>(direction, std::move(*entry));
    }
};

}  // namespace

// The host has no fields and touches COM in its methods alone, so a missing audio system shows up
// there and not here.
std::shared_ptr<AudioHost> make_wasapi_host() { return std::make_shared<WasapiHost>(); }

}  // namespace nimbo
