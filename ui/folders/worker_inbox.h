// The file workers' results on their way to the editor: one message per finished job, queued in
// an inbox that the workers push into and the editor frame drains one message at a time, and the
// flag under which the file-dialog workers run one at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/patch.h"

namespace korvel {

// Where the bytes of a WAV file come from: bytes handed over in memory, or a file.
struct WavSource {
    struct Embedded {
        std::shared_ptr<const std::string> bytes;
    };
    struct Path {
        std::string path;
    };
    std::variant<Embedded, Path> from;

    static WavSource embedded(std::string bytes) {
        return {Embedded{std::make_shared<const std::string>(std::move(bytes))}};
    }
    static WavSource file(std::string path) { return {Path{std::move(path)}}; }
    // The file's path, or none for bytes in memory.
    std::optional<std::string> path() const {
        if (const Path* p = std::get_if<Path>(&from)) return p->path;
        return std::nullopt;
    }
};

// One file job's result. Sound and oscillator indices are as the job was started; the editor
// checks them before use.
struct WorkerMsg {
    struct SoundLoaded {
        Sound sound;
        std::size_t slot = 0;
    };
    struct KitLoaded {
        Patch kit;
    };
    struct SampleLoaded {
        SampleRef sample;
        std::size_t sound = 0;
        std::size_t osc = 0;
    };
    struct SampleUnsupported {
        std::size_t sound = 0;
        std::size_t osc = 0;
    };
    struct SampleTooLong {
        std::string name;
        WavSource source;
        std::size_t sound = 0;
        std::size_t osc = 0;
        float seconds = 0.0f;
    };
    // A long file the user agreed to load; `generation` is the kit generation of that moment.
    struct SampleConfirmed {
        SampleRef sample;
        std::size_t sound = 0;
        std::size_t osc = 0;
        std::uint64_t generation = 0;
    };
    // A held sample written to a file: it now carries that file's name and path.
    struct SampleStored {
        SampleRef sample;
        std::size_t sound = 0;
        std::size_t osc = 0;
        std::uint64_t generation = 0;
    };
    struct SampleStoreFailed {
        std::uint64_t generation = 0;
    };
    struct PresetFolderAdded {
        std::string path;
    };
    struct KitFolderAdded {
        std::string path;
    };
    // A cancelled dialog, a file that could not be used, any save of a kit or sound.
    struct Nothing {};

    using Kind = std::variant<SoundLoaded, KitLoaded, SampleLoaded, SampleUnsupported, SampleTooLong,
                              SampleConfirmed, SampleStored, SampleStoreFailed, PresetFolderAdded,
                              KitFolderAdded, Nothing>;
    Kind kind = Nothing{};
};

// First in, first out, unbounded; shared by the editor and every running worker. Each operation
// holds the mutex for one push or one pop only. Any thread.
class WorkerInbox {
public:
    void push(WorkerMsg message);
    // The oldest message, or none when the queue is empty.
    std::optional<WorkerMsg> try_pop();

private:
    std::mutex mutex_;  // guards queue_
    std::deque<WorkerMsg> queue_;
};

// True while a file-dialog worker exists: a starter sets it by exchange and starts a worker only
// when it was clear; the worker clears it as its last act. The editor only reads it.
extern std::atomic<bool> FILE_DIALOG_BUSY;

}  // namespace korvel
