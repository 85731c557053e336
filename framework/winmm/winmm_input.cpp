#include "framework/winmm/winmm_input.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/win32/wide_text.h"

namespace nimbo {

namespace {

// Buffers queued for system-exclusive data; a message longer than one arrives in pieces.
constexpr std::size_t kSysexBuffers = 4;
constexpr std::size_t kSysexBufferBytes = 1024;
// The longest system-exclusive message put together from pieces; a longer one is dropped.
constexpr std::size_t kMaxSysexBytes = 65536;
constexpr std::uint8_t kSysexEnd = 0xf7;

std::string mm_error(std::string_view what, MMRESULT code) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (midiInGetErrorTextW(code, text, MAXERRORLENGTH) == MMSYSERR_NOERROR && text[0] != L'\0') {
        return std::string(what) + ": " + win32::from_wide_lossy(text);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
    return std::string(what) + " (error " + number + ")";
}

std::optional<std::string> device_name(UINT id) {
    MIDIINCAPSW caps{};
    if (midiInGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return std::nullopt;
    std::wstring_view name(caps.szPname);
    name = name.substr(0, name.find(L'\0'));
    auto text = win32::from_wide(name);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// How many bytes a short message with this status byte has.
std::size_t short_message_length(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xc0) return 3;  // note off, note on, key pressure, controller
    if (status < 0xe0) return 2;  // program change, channel pressure
    if (status < 0xf0) return 3;  // pitch bend
    switch (status) {
        case 0xf1:                // time code quarter frame
        case 0xf3: return 2;      // song select
        case 0xf2: return 3;      // song position
        default: return 1;        // tune request and the real-time messages
    }
}

class WinmmConnection : public MidiConnection {
public:
    explicit WinmmConnection(MidiMessageCallback callback) : callback_(std::move(callback)) {
        sysex_.reserve(kMaxSysexBytes);
    }

    ~WinmmConnection() override {
        if (!handle_) return;
        // Reset hands every queued buffer back (empty); none is queued again while closing.
        closing_.store(true);
        midiInStop(handle_);
        midiInReset(handle_);
        for (auto& buffer : buffers_) {
            if (buffer.header.dwFlags & MHDR_PREPARED) midiInUnprepareHeader(handle_, &buffer.header, sizeof(MIDIHDR));
        }
        // After closing, no callback runs.
        midiInClose(handle_);
    }

    Result<void> open(UINT id) {
        MMRESULT r = midiInOpen(&handle_, id, reinterpret_cast<DWORD_PTR>(&WinmmConnection::on_event),
                                reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (r != MMSYSERR_NOERROR) {
            handle_ = nullptr;
            return fail(mm_error("could not open the MIDI port", r));
        }
        for (auto& buffer : buffers_) {
            buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.bytes.data());
            buffer.header.dwBufferLength = static_cast<DWORD>(buffer.bytes.size());
            r = midiInPrepareHeader(handle_, &buffer.header, sizeof(MIDIHDR));
            if (r == MMSYSERR_NOERROR) r = midiInAddBuffer(handle_, &buffer.header, sizeof(MIDIHDR));
            if (r != MMSYSERR_NOERROR) return fail(mm_error("could not open the MIDI port", r));
        }
        r = midiInStart(handle_);
        if (r != MMSYSERR_NOERROR) return fail(mm_error("could not start the MIDI port", r));
        return {};
    }

private:
    struct Buffer {
        MIDIHDR header{};
        std::array<std::uint8_t, kSysexBufferBytes> bytes{};
    };

    // WinMM's callback thread.
    static void CALLBACK on_event(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2) {
        auto* self = reinterpret_cast<WinmmConnection*>(instance);
        // The time stamp counts milliseconds from the start of input.
        const double seconds = static_cast<double>(param2) / 1000.0;
        if (message == MIM_DATA) {
            const auto packed = static_cast<std::uint32_t>(param1);
            const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(packed),
                                                    static_cast<std::uint8_t>(packed >> 8),
                                                    static_cast<std::uint8_t>(packed >> 16)};
            const std::size_t length = short_message_length(bytes[0]);
            if (length > 0) self->callback_(seconds, std::span<const std::uint8_t>(bytes.data(), length));
        } else if (message == MIM_LONGDATA) {
            self->on_sysex(handle, *reinterpret_cast<MIDIHDR*>(param1), seconds);
        }
    }

    void on_sysex(HMIDIIN handle, MIDIHDR& header, double seconds) {
        if (closing_.load()) return;
        const auto* data = reinterpret_cast<const std::uint8_t*>(header.lpData);
        const std::size_t count = header.dwBytesRecorded;
        for (std::size_t i = 0; i < count; ++i) {
            // A new message start drops an unfinished one.
            if (data[i] == 0xf0) {
                sysex_.clear();
                overflow_ = false;
            }
            if (sysex_.size() < kMaxSysexBytes) sysex_.push_back(data[i]);  // room reserved: never allocates
            else overflow_ = true;
            if (data[i] == kSysexEnd) {
                if (!overflow_ && !sysex_.empty() && sysex_.front() == 0xf0) {
                    callback_(seconds, std::span<const std::uint8_t>(sysex_.data(), sysex_.size()));
                }
                sysex_.clear();
                overflow_ = false;
            }
        }
        // The buffer goes back into the queue for the next piece.
        header.dwBytesRecorded = 0;
        midiInAddBuffer(handle, &header, sizeof(MIDIHDR));
    }

    MidiMessageCallback callback_;
    HMIDIIN handle_ = nullptr;
    std::atomic<bool> closing_{false};
    std::array<Buffer, kSysexBuffers> buffers_{};
    // The callback thread's: the system-exclusive message being put together.
    std::vector<std::uint8_t> sysex_;
    bool overflow_ = false;
};

class WinmmInput : public MidiInput {
public:
    std::size_t port_count() override { return midiInGetNumDevs(); }

    Result<std::string> port_name(std::size_t port) override {
        if (port >= midiInGetNumDevs()) return fail("no such MIDI port");
        auto name = device_name(static_cast<UINT>(port));
        if (!name) return fail("the port's name cannot be read");
        return *name;
    }

    Result<std::unique_ptr<MidiConnection>> connect(std::size_t port, std::string_view /*connection_name*/,
                                                    MidiMessageCallback callback) override {
        auto name = port_name(port);
        if (!name) return std::unexpected(name.error());
        // Device numbers move when devices come and go: the port is found again by its name.
        const auto id = find_again(port, *name);
        if (!id) return fail("the MIDI port is no longer available");
        auto connection = std::make_unique<WinmmConnection>(std::move(callback));
        if (auto opened = connection->open(*id); !opened) return std::unexpected(opened.error());
        return std::unique_ptr<MidiConnection>(std::move(connection));
    }

private:
    static std::optional<UINT> find_again(std::size_t expected, const std::string& name) {
        const UINT count = midiInGetNumDevs();
        if (expected < count && device_name(static_cast<UINT>(expected)) == name) return static_cast<UINT>(expected);
        for (UINT i = 0; i < count; ++i) {
            if (device_name(i) == name) return i;
        }
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<MidiInput> make_winmm_input() { return std::make_shared<WinmmInput>(); }

}  // namespace nimbo
