/*
 * Plays the audio system in tests: devices and failures are scripted, and the test drives the
 * stream callbacks itself. The host, its devices and its streams share one State through shared
 * pointers, so devices and streams stay usable after the host object is gone. Building a stream
 * adds a lasting record and a live entry; destroying it marks the record closed and drops the
 * entry. The pump and error methods copy the live entries under the mutex and call back after
 * releasing it, so a callback may use the host or destroy its stream without deadlock.
 */
#include "framework/standalone/fake_audio_host.h"

#include <algorithm>

namespace nimbo {

namespace {

// The callbacks are set before the entry is shared and not changed afterwards, which is why they
// may be called without the lock. At most one of output and input is set, and the pumps tell the
// two kinds of stream apart by that.
struct LiveStream {
    std::size_t record = 0;  // index into the stream records
    OutputDataCallback output;
    InputDataCallback input;
    StreamErrorCallback error;
    bool closed_by_system = false;  // guarded by the host's mutex
};

}  // namespace

struct FakeAudioHost::State {
    mutable std::mutex mutex;  // guards everything below
    std::vector<FakeDevice> devices;
    // Both defaults are indexes into devices and are checked when a default is asked for, so
    // replacing the list may leave them stale.
    std::optional<std::size_t> default_output;
    std::optional<std::size_t> default_input;
    std::optional<std::string> enumeration_error;
    // Grows with each built stream and is never trimmed, so the index kept in a LiveStream stays
    // valid and closed streams can still be examined.
    std::vector<StreamRecord> records;
    // Streams not yet destroyed, started or not. One closed by the system stays here until its
    // owner drops it.
    std::vector<std::shared_ptr<LiveStream>> live;

    // The device as it is now: a device built from an older listing must still be present.
    const FakeDevice* present(const FakeDevice& wanted) const {
        // Direction and name make up a device's identity, so a device scripted again with other
        // errors still counts as the same one. The caller must hold the mutex for as long as it
        // uses the pointer, since set_devices replaces the vector.
        for (const auto& d : devices) {
            if (d.direction == wanted.direction && d.name == wanted.name) return &d;
        }
        return nullptr;
    }
};

namespace {

class FakeStream : public AudioStream {
public:
    FakeStream(std::shared_ptr<FakeAudioHost::State> state, std::shared_ptr<LiveStream> live,
               std::optional<std::string> start_error)
        : state_(std::move(state)), live_(std::move(live)), start_error_(std::move(start_error)) {}

    // Destruction is what closes a stream. A pump already under way holds its own reference to the
    // live entry, so erasing it here does not pull the callbacks from under it.
    ~FakeStream() override {
        std::lock_guard lock(state_->mutex);
        state_->records[live_->record].open = false;
        std::erase(state_->live, live_);
    }

    Result<void> start() override {
        // The error was copied when the stream was built, so scripting the device anew does not
        // change this stream. A failed start leaves the record unstarted, and the pumps pass it
        // over.
        if (start_error_) return fail(*start_error_);
        std::lock_guard lock(state_->mutex);
        state_->records[live_->record].started = true;
        return {};
    }

    bool closed_by_system() const override {
        std::lock_guard lock(state_->mutex);
        return live_->closed_by_system;
    }

private:
    std::shared_ptr<FakeAudioHost::State> state_;
    std::shared_ptr<LiveStream> live_;
    std::optional<std::string> start_error_;
};

// Answers queries from the script as it was when the device was handed out, while building a
// stream consults the current list. A device that has since been removed can therefore still tell
// its name and configurations but no longer opens.
class FakeAudioDevice : public AudioDevice {
public:
    FakeAudioDevice(std::shared_ptr<FakeAudioHost::State> state, FakeDevice scripted)
        : state_(std::move(state)), scripted_(std::move(scripted)) {}

    AudioDirection direction() const override { return scripted_.direction; }
    std::optional<std::string> name() const override { return scripted_.name; }
    Result<DeviceConfig> default_config() const override { return scripted_.default_config; }
    Result<std::vector<SupportedConfig>> supported_configs() const override { return scripted_.supported; }

    Result<std::unique_ptr<AudioStream>> build_output_stream(const StreamConfig& config, OutputDataCallback data,
                                                             StreamErrorCallback error) override {
        if (scripted_.direction != AudioDirection::Output) return fail("not an output device");
        return build(config, std::move(data), {}, std::move(error));
    }

    Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config, InputDataCallback data,
                                                            StreamErrorCallback error) override {
        if (scripted_.direction != AudioDirection::Input) return fail("not an input device");
        return build(config, {}, std::move(data), std::move(error));
    }

private:
    Result<std::unique_ptr<AudioStream>> build(const StreamConfig& config, OutputDataCallback output,
                                               InputDataCallback input, StreamErrorCallback error) {
        std::lock_guard lock(state_->mutex);
        const FakeDevice* now = state_->present(scripted_);
        if (!now) return fail("the device is no longer available");
        // Build and start errors are taken from the current script, not from the copy, so a test
        // can change them after the code under test has got hold of the device.
        if (now->build_error) return fail(*now->build_error);
        auto live = std::make_shared<LiveStream>();
        // Read before the push below, so it is the index the new record is about to get.
        live->record = state_->records.size();
        live->output = std::move(output);
        live->input = std::move(input);
        live->error = std::move(error);
        state_->records.push_back({scripted_.name, scripted_.direction, config, false, true});
        state_->live.push_back(live);
        return std::make_unique<FakeStream>(state_, std::move(live), now->start_error);
    }

    std::shared_ptr<FakeAudioHost::State> state_;
    FakeDevice scripted_;
};

}  // namespace

FakeAudioHost::FakeAudioHost() : state_(std::make_shared<State>()) {}

void FakeAudioHost::set_devices(std::vector<FakeDevice> devices) {
    std::lock_guard lock(state_->mutex);
    state_->devices = std::move(devices);
}

void FakeAudioHost::set_default(AudioDirection direction, std::optional<std::size_t> index) {
    std::lock_guard lock(state_->mutex);
    (direction == AudioDirection::Output ? state_->default_output : state_->default_input) = index;
}

// Passing none lets listing work again. The default devices are not affected by this setting.
void FakeAudioHost::fail_enumeration(std::optional<std::string> message) {
    std::lock_guard lock(state_->mutex);
    state_->enumeration_error = std::move(message);
}

std::vector<FakeAudioHost::StreamRecord> FakeAudioHost::streams() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::size_t FakeAudioHost::open_streams() const {
    std::lock_guard lock(state_->mutex);
    return state_->live.size();
}

// Each started output stream gets a fresh zeroed buffer, so what a callback leaves unwritten reads
// as silence; 64 frames on 2 channels make 128 samples. The result is that of the last such
// stream, or empty when none is running.
std::vector<float> FakeAudioHost::pump_output(std::size_t frames) {
    // Callbacks run outside the lock, as a device thread would run them.
    std::vector<std::pair<std::shared_ptr<LiveStream>, std::uint16_t>> running;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& live : state_->live) {
            const auto& record = state_->records[live->record];
            // The channel count is copied now because the records may not be read once the lock is
            // released.
            if (live->output && record.started) running.emplace_back(live, record.config.channels);
        }
    }
    std::vector<float> buffer;
    for (const auto& [live, channels] : running) {
        buffer.assign(frames * channels, 0.0f);
        live->output(buffer);
    }
    return buffer;
}

// Each started input stream gets the same samples as they stand, so the caller lays them out for
// the channel count the stream was built with.
void FakeAudioHost::pump_input(std::span<const float> samples) {
    std::vector<std::shared_ptr<LiveStream>> running;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& live : state_->live) {
            if (live->input && state_->records[live->record].started) running.push_back(live);
        }
    }
    for (const auto& live : running) live->input(samples);
}

// Reaches streams that were never started too, and changes no state: the pumps go on serving the
// started ones afterwards.
void FakeAudioHost::raise_stream_error(std::string_view message) {
    std::vector<std::shared_ptr<LiveStream>> open;
    {
        std::lock_guard lock(state_->mutex);
        open = state_->live;
    }
    for (const auto& live : open) {
        if (live->error) live->error(message);
    }
}

void FakeAudioHost::close_streams_by_system(std::string_view message) {
    std::vector<std::shared_ptr<LiveStream>> closed;
    {
        std::lock_guard lock(state_->mutex);
        closed = state_->live;
        for (const auto& live : closed) {
            // Set before the error callbacks run, so a handler that asks closed_by_system()
            // already gets true. Clearing started keeps later pumps away, while the record stays
            // open until the owner destroys the stream.
            live->closed_by_system = true;
            state_->records[live->record].started = false;
        }
    }
    for (const auto& live : closed) {
        if (live->error) live->error(message);
    }
}

Result<std::vector<std::shared_ptr<AudioDevice>>> FakeAudioHost::devices() {
    std::lock_guard lock(state_->mutex);
    if (state_->enumeration_error) return fail(*state_->enumeration_error);
    std::vector<std::shared_ptr<AudioDevice>> out;
    // Each call makes new device objects, so two listings give different pointers for the same
    // device; compare names instead.
    for (const auto& d : state_->devices) out.push_back(std::make_shared<FakeAudioDevice>(state_, d));
    return out;
}

std::shared_ptr<AudioDevice> FakeAudioHost::default_device(AudioDirection direction) {
    std::lock_guard lock(state_->mutex);
    const auto index = direction == AudioDirection::Output ? state_->default_output : state_->default_input;
    // A stale index gives no default instead of a wrong device: with the index at 3 and a new list
    // of two devices the answer is null, as it is when the device now at that place has the other
    // direction.
    if (!index || *index >= state_->devices.size()) return nullptr;
    const FakeDevice& d = state_->devices[*index];
    if (d.direction != direction) return nullptr;
    return std::make_shared<FakeAudioDevice>(state_, d);
}

}  // namespace nimbo
