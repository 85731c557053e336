#include "ui/folders/file_workers.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/names.h"
#include "core/wav.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "framework/core/thread_name.h"
#include "ui/folders/sample_files.h"
#include "ui/folders/wav_peek.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;
using Answer = std::optional<fs::path>;

constexpr std::string_view kKitFilter = "korvel kit";
constexpr std::string_view kSoundFilter = "korvel sound";
constexpr std::string_view kWavFilter = "WAV audio";
constexpr std::string_view kDefaultKitName = "new-kit-zvk.json";
constexpr std::string_view kFolderTitle = "add custom folder";
constexpr std::string_view kFallbackWavName = "wave.wav";

// Guards the dialogs, which are set at start-up and read by every dialog job.
std::mutex& dialogs_mutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

nimbo::FileDialogs& process_dialogs() {
    static nimbo::FileDialogs* const dialogs = new nimbo::FileDialogs;
    return *dialogs;
}

nimbo::FileDialogs dialogs() {
    std::lock_guard lock(dialogs_mutex());
    return process_dialogs();
}

using DialogCall = std::function<Answer(const nimbo::FileDialogRequest&)>;

Answer show(const DialogCall& call, nimbo::FileDialogRequest request) {
    if (!call) return std::nullopt;
    return call(request);
}

nimbo::FileDialogRequest request(std::string_view title, std::string_view filter, std::string_view extension,
                                 fs::path start = {}, std::string file_name = {}) {
    return {std::string(title), std::string(filter), std::string(extension), std::move(start), std::move(file_name)};
}

std::optional<fs::path> parent_of(const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) return std::nullopt;
    return folder;
}

// A dialog job: runs under the busy flag on a "korvel-file" thread and posts what `job` gives,
// or `fallback` when it fails outright. The inbox reference goes before the flag is cleared.
void start_dialog_job(const InboxRef& inbox, std::function<WorkerMsg()> job, WorkerMsg fallback) {
    if (FILE_DIALOG_BUSY.exchange(true)) return;
    auto started = nimbo::spawn_detached(kFileThreadName, [inbox, job = std::move(job), fallback = std::move(fallback)]() mutable {
        WorkerMsg message = std::move(fallback);
        try {
            message = job();
        } catch (const std::exception&) {
            // Out of memory or a broken library: the job ends with its fallback.
        }
        job = nullptr;
        InboxRef held = std::move(inbox);
        if (held) held->push(std::move(message));
        held.reset();
        FILE_DIALOG_BUSY.store(false, std::memory_order_release);
    });
    if (!started) FILE_DIALOG_BUSY.store(false, std::memory_order_release);
}

void start_wav_job(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::function<WorkerMsg()> job) {
    const WorkerMsg unsupported{WorkerMsg::SampleUnsupported{sound, osc}};
    auto started = nimbo::spawn_detached(kWavLoadThreadName, [inbox, job = std::move(job), unsupported]() mutable {
        WorkerMsg message = unsupported;
        try {
            message = job();
        } catch (const std::exception&) {
        }
        InboxRef held = std::move(inbox);
        if (held) held->push(std::move(message));
    });
    if (!started && inbox) inbox->push(unsupported);
}

std::string chosen_name(const fs::path& path) {
    const std::string name = path.filename().string();
    return nimbo::utf8::is_valid(name) && !name.empty() ? name : std::string(kFallbackWavName);
}

WorkerMsg load_chosen_wav(const Answer& chosen, std::size_t sound, std::size_t osc) {
    if (!chosen) return {WorkerMsg::Nothing{}};
    return load_wav_into(sound, osc, chosen_name(*chosen), WavSource::file(chosen->string()));
}

}  // namespace

void set_file_dialogs(nimbo::FileDialogs given) {
    std::lock_guard lock(dialogs_mutex());
    process_dialogs() = std::move(given);
}

std::optional<std::string> read_wav_source(const WavSource& source) {
    if (const auto* embedded = std::get_if<WavSource::Embedded>(&source.from)) {
        if (!embedded->bytes) return std::nullopt;
        return *embedded->bytes;
    }
    auto bytes = nimbo::read_file(std::get<WavSource::Path>(source.from).path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

WorkerMsg wav_message(std::size_t sound, std::size_t osc, std::string name, const std::optional<std::string>& path,
                      std::string_view bytes) {
    std::optional<Sample> decoded = decode_wav(bytes);
    if (!decoded) return {WorkerMsg::SampleUnsupported{sound, osc}};
    decoded->name = std::move(name);
    if (path) decoded->path = nimbo::path_text(*path);
    return {WorkerMsg::SampleLoaded{std::make_shared<const Sample>(std::move(*decoded)), sound, osc}};
}

WorkerMsg load_wav_into(std::size_t sound, std::size_t osc, std::string name, const WavSource& source) {
    float seconds = 0.0f;
    if (const auto* file = std::get_if<WavSource::Path>(&source.from)) {
        const std::optional<float> peeked = peek_wav_seconds(file->path);
        if (!peeked) return {WorkerMsg::SampleUnsupported{sound, osc}};
        seconds = *peeked;
    } else {
        const auto& embedded = std::get<WavSource::Embedded>(source.from);
        const std::optional<WavProbe> probe = embedded.bytes ? probe_wav(*embedded.bytes) : std::nullopt;
        if (!probe) return {WorkerMsg::SampleUnsupported{sound, osc}};
        seconds = static_cast<float>(probe->frames) / std::max(static_cast<float>(probe->sample_rate), 1.0f);
    }
    if (seconds > kLongWavSeconds) return {WorkerMsg::SampleTooLong{std::move(name), source, sound, osc, seconds}};
    const std::optional<std::string> bytes = read_wav_source(source);
    if (!bytes) return {WorkerMsg::SampleUnsupported{sound, osc}};
    return wav_message(sound, osc, std::move(name), source.path(), *bytes);
}

std::optional<fs::path> existing_folder_of(std::string_view path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path at(path);
    if (!fs::is_directory(at, ec)) {
        if (!at.has_parent_path()) return std::nullopt;
        at = at.parent_path();
    }
    for (;;) {
        if (fs::is_directory(at, ec)) return at;
        if (!at.has_parent_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
}

void spawn_load_kit(const InboxRef& inbox) {
    start_dialog_job(inbox, [] () -> WorkerMsg {
        const Answer chosen = show(dialogs().open_file, request("load kit", kKitFilter, "json"));
        if (!chosen) return {WorkerMsg::Nothing{}};
        const auto bytes = nimbo::read_file(*chosen);
        if (!bytes) return {WorkerMsg::Nothing{}};
        std::optional<Patch> kit = Patch::from_json(*bytes);
        if (!kit) return {WorkerMsg::Nothing{}};
        Patch::load_samples(*kit, parent_of(*chosen));
        return {WorkerMsg::KitLoaded{std::move(*kit)}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_save_kit(const InboxRef& inbox, const Patch& kit) {
    start_dialog_job(inbox, [copy = Patch::clone(kit)] () -> WorkerMsg {
        const Answer chosen = show(dialogs().save_file, request("save kit", kKitFilter, "json", {}, std::string(kDefaultKitName)));
        if (chosen) save_file(*chosen, kit_file_bytes(copy, *chosen), "kit");
        return {WorkerMsg::Nothing{}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_load_sound(const InboxRef& inbox, std::size_t slot) {
    start_dialog_job(inbox, [slot] () -> WorkerMsg {
        const Answer chosen = show(dialogs().open_file, request("load sound", kSoundFilter, "json"));
        if (!chosen) return {WorkerMsg::Nothing{}};
        const auto bytes = nimbo::read_file(*chosen);
        if (!bytes) return {WorkerMsg::Nothing{}};
        std::optional<Sound> sound = Sound::from_file_json(*bytes);
        if (!sound) return {WorkerMsg::Nothing{}};
        Sound::load_samples(*sound, parent_of(*chosen));
        return {WorkerMsg::SoundLoaded{std::move(*sound), slot}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_save_sound(const InboxRef& inbox, std::size_t slot, const Sound& sound) {
    std::string name = sound_file_name(sound.name.label());
    start_dialog_job(inbox, [slot, copy = Sound::clone(sound), name = std::move(name)] () -> WorkerMsg {
        const Answer chosen = show(dialogs().save_file, request("save sound", kSoundFilter, "json", {}, name));
        if (chosen) save_file(*chosen, sound_file_bytes(copy, *chosen, slot), "sound");
        return {WorkerMsg::Nothing{}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_load_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc) {
    start_dialog_job(inbox, [sound, osc] {
        return load_chosen_wav(show(dialogs().open_file, request("load WAV", kWavFilter, "wav")), sound, osc);
    }, {WorkerMsg::Nothing{}});
}

void spawn_locate_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                      std::string missing_path) {
    start_dialog_job(inbox, [sound, osc, name = std::move(name), missing = std::move(missing_path)] {
        const fs::path start = existing_folder_of(missing).value_or(fs::path());
        const Answer chosen = show(dialogs().open_file, request("locate WAV", kWavFilter, "wav", start, wav_file_name(name, missing)));
        return load_chosen_wav(chosen, sound, osc);
    }, {WorkerMsg::Nothing{}});
}

void spawn_save_wav(const InboxRef& inbox, SampleRef sample, std::size_t sound, std::size_t osc,
                    std::uint64_t held_generation) {
    const WorkerMsg failed{WorkerMsg::SampleStoreFailed{held_generation}};
    start_dialog_job(inbox, [sample = std::move(sample), sound, osc, held_generation, failed] () -> WorkerMsg {
        if (!sample) return failed;
        const Answer chosen = show(dialogs().save_file, request("save WAV", kWavFilter, "wav", {}, wav_file_name(sample->name, "")));
        if (!chosen || !save_file(*chosen, encode_wav_mono16(*sample), "sample")) return failed;
        auto stored = std::make_shared<Sample>(*sample);
        const std::string name = chosen->filename().string();
        if (nimbo::utf8::is_valid(name)) stored->name = name;
        stored->path = nimbo::path_text(*chosen);
        return {WorkerMsg::SampleStored{std::move(stored), sound, osc, held_generation}};
    }, failed);
}

void spawn_add_preset_folder(const InboxRef& inbox) {
    start_dialog_job(inbox, [] () -> WorkerMsg {
        const Answer chosen = show(dialogs().pick_folder, request(kFolderTitle, {}, {}));
        if (!chosen) return {WorkerMsg::Nothing{}};
        return {WorkerMsg::PresetFolderAdded{chosen->string()}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_add_kit_folder(const InboxRef& inbox) {
    start_dialog_job(inbox, [] () -> WorkerMsg {
        const Answer chosen = show(dialogs().pick_folder, request(kFolderTitle, {}, {}));
        if (!chosen) return {WorkerMsg::Nothing{}};
        return {WorkerMsg::KitFolderAdded{chosen->string()}};
    }, {WorkerMsg::Nothing{}});
}

void spawn_wav_drop(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name, WavSource source) {
    start_wav_job(inbox, sound, osc, [sound, osc, name = std::move(name), source = std::move(source)]() mutable {
        return load_wav_into(sound, osc, std::move(name), source);
    });
}

void spawn_wav_confirmed(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                         WavSource source, std::uint64_t generation) {
    start_wav_job(inbox, sound, osc, [sound, osc, name = std::move(name), source = std::move(source), generation]() mutable -> WorkerMsg {
        const std::optional<std::string> bytes = read_wav_source(source);
        if (!bytes) return {WorkerMsg::SampleUnsupported{sound, osc}};
        WorkerMsg message = wav_message(sound, osc, std::move(name), source.path(), *bytes);
        if (auto* loaded = std::get_if<WorkerMsg::SampleLoaded>(&message.kind)) {
            return {WorkerMsg::SampleConfirmed{std::move(loaded->sample), sound, osc, generation}};
        }
        return message;
    });
}

}  // namespace korvel
