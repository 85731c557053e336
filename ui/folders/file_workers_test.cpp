/*
 * Runs the file jobs from start to posted message, with scripted dialogs instead of real ones and
 * real files in a folder of the test's own. A test queues an answer, starts a job and reads the
 * message from the inbox. After a dialog job it also waits until FILE_DIALOG_BUSY is clear,
 * because a request made while a dialog is open is dropped. The dialog functions point back into
 * the fixture, so they are installed before the test body and taken out only once the flag has
 * cleared or the wait has run out.
 */
#include "ui/folders/file_workers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/thread_name.h"
#include "core/wav.h"
#include "framework/core/files.h"
#include "ui/folders/testing_inbox.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = std::optional<fs::path>;
using nimbo::FileDialogRequest;

// Records every request with the thread that made it, answers from a list (none once it is
// used up), and can keep a dialog open until released.
class ScriptedDialogs {
public:
    // One request as it arrived: kind is "open", "save" or "folder" after the function that was
    // called, and thread is the name of the thread that called it.
    struct Call {
        std::string kind;
        FileDialogRequest request;
        std::string thread;
    };

    // The three functions capture this object, so it must outlive every copy of the returned
    // dialogs.
    nimbo::FileDialogs dialogs() {
        nimbo::FileDialogs d;
        d.open_file = [this](const FileDialogRequest& r) { return answer("open", r); };
        d.save_file = [this](const FileDialogRequest& r) { return answer("save", r); };
        d.pick_folder = [this](const FileDialogRequest& r) { return answer("folder", r); };
        return d;
    }
    // Answers are handed out in the order they were queued, one per dialog, whatever the dialog's
    // kind.
    void answer_with(Answer a) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(a));
    }
    // Call this before the job starts: a dialog that has already passed its wait is not stopped.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // The count runs over the object's whole life, and a call is counted as soon as it is
    // recorded, even while it is held. False means ten seconds went by.
    bool wait_for_call(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
    }
    // Returns a copy, so a test can look through the calls without the lock while a job adds
    // another.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // Runs on the job's thread. The call is recorded and announced before the wait, so
    // wait_for_call can see a dialog that is still held open. Waiting gives up the mutex, which
    // lets release() and calls() in.
    Answer answer(const char* kind, const FileDialogRequest& request) {
        const std::string name = nimbo::current_thread_name();
        std::unique_lock lock(mutex_);
        calls_.push_back({kind, request, name});
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
        // No queued answer counts as a cancel, so a test that wants a cancel queues nothing.
        if (answers_.empty()) return std::nullopt;
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::deque<Answer> answers_;
    bool holding_ = false;
};

// The low default rate keeps the files small: 4 seconds at 1000 Hz are 4000 samples.
std::string wav_of_seconds(float seconds, float rate = 1000.0f) {
    Sample sample;
    sample.rate = rate;
    sample.data.assign(static_cast<std::size_t>(seconds * rate), 0.25f);
    return encode_wav_mono16(sample);
}

class FileWorkerThreads : public ::testing::Test {
protected:
    FileWorkerThreads() {
        // Clears what an earlier process with the same id may have left under this name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_file_dialogs(script.dialogs());
    }
    // The order matters. A held dialog is let go first, or its job could not end; then the flag is
    // awaited, for ten seconds at most; only then are the dialogs that point into script replaced
    // and the folder removed. The members are destroyed after this body.
    ~FileWorkerThreads() override {
        script.release();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (FILE_DIALOG_BUSY.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        set_file_dialogs({});
        fs::remove_all(dir_);
    }
    fs::path file(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        // An ASSERT cannot be used in a function that returns a value, so a failed write marks the
        // test as failed and the path is returned all the same.
        EXPECT_TRUE(nimbo::write_file(path, bytes));
        return path;
    }
    // The long default only bounds a hang. Tests that expect silence pass a short limit, since
    // they wait it out in full.
    std::optional<WorkerMsg> next(std::chrono::milliseconds limit = 10000ms) {
        return testing::wait_for_message(*inbox, limit);
    }
    // The next message, once its worker has let go of the busy flag.
    WorkerMsg::Kind finished() {
        std::optional<WorkerMsg> message = next();
        EXPECT_TRUE(message) << "no message";
        // A message can arrive while its job still holds the flag. A dialog job started at that
        // moment would be dropped, and the next wait would find nothing.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (FILE_DIALOG_BUSY.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(FILE_DIALOG_BUSY.load());
        // Without a message the test has already been marked as failed above; Nothing merely gives
        // the caller a value to go on with.
        return message ? message->kind : WorkerMsg::Kind{WorkerMsg::Nothing{}};
    }

    // The process id keeps test programs that run at the same time apart, and the test name keeps
    // the tests of one program apart.
    fs::path dir_ = fs::temp_directory_path() /
                    ("korvel-file-workers-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScriptedDialogs script;
    InboxRef inbox = std::make_shared<WorkerInbox>();
};

// No answer is queued here, so every row ends in a cancel, and the row's message is what the job
// posts for that.
TEST_F(FileWorkerThreads, EachDialogJobAsksAsItShouldAndACancelEndsIt) {
    // Only "old" exists, not "old/drums", so the locate row has to start in the nearest folder
    // that is there and still suggest kick.wav.
    fs::create_directories(dir_ / "old");
    Sound named = Sound::default_for_slot(0);
    // The suggested file name is built from this one in lower case with dashes and without the
    // trailing number: "Kick Drum 2" gives kick-drum-zvs.json.
    named.name = ShortName::from_text("Kick Drum 2", 32);
    auto held = std::make_shared<Sample>();
    held->name = "wave";
    held->data = {0.5f};
    struct Row {
        const char* job;
        std::function<void()> start;
        std::string kind;
        FileDialogRequest request;
        std::size_t message;  // the index of the variant posted on cancel
    };
    // Positions in the WorkerMsg::Kind variant; a change to the order of its alternatives must be
    // followed here.
    constexpr std::size_t kNothing = 10, kStoreFailed = 7;
    // Save WAV is the one row whose cancel is not Nothing: it posts SampleStoreFailed with the
    // generation it was given, here 9.
    const std::vector<Row> rows = {
        {"load kit", [&] { spawn_load_kit(inbox); }, "open", {"load kit", "korvel kit", "json", {}, ""}, kNothing},
        {"save kit", [&] { spawn_save_kit(inbox, Patch::default_kit()); }, "save",
         {"save kit", "korvel kit", "json", {}, "new-kit-zvk.json"}, kNothing},
        {"load sound", [&] { spawn_load_sound(inbox, 2); }, "open", {"load sound", "korvel sound", "json", {}, ""}, kNothing},
        {"save sound", [&] { spawn_save_sound(inbox, 0, named); }, "save",
         {"save sound", "korvel sound", "json", {}, "kick-drum-zvs.json"}, kNothing},
        {"load WAV", [&] { spawn_load_wav(inbox, 1, 2); }, "open", {"load WAV", "WAV audio", "wav", {}, ""}, kNothing},
        {"save WAV", [&] { spawn_save_wav(inbox, held, 1, 2, 9); }, "save", {"save WAV", "WAV audio", "wav", {}, "wave.wav"},
         kStoreFailed},
        {"locate WAV", [&] { spawn_locate_wav(inbox, 1, 2, "wave", (dir_ / "old" / "drums" / "kick.wav").string()); },
         "open", {"locate WAV", "WAV audio", "wav", dir_ / "old", "kick.wav"}, kNothing},
        {"add preset folder", [&] { spawn_add_preset_folder(inbox); }, "folder", {"add custom folder", "", "", {}, ""}, kNothing},
        {"add kit folder", [&] { spawn_add_kit_folder(inbox); }, "folder", {"add custom folder", "", "", {}, ""}, kNothing},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        row.start();
        const WorkerMsg::Kind kind = finished();
        EXPECT_EQ(kind.index(), row.message) << row.job;
        if (const auto* failed = std::get_if<WorkerMsg::SampleStoreFailed>(&kind)) {
            EXPECT_EQ(failed->generation, 9u);
        }
        const auto calls = script.calls();
        // The list grows over all rows, so a size of i + 1 shows that this job asked exactly once.
        // It has to stop the test, as calls[i] is read next.
        ASSERT_EQ(calls.size(), i + 1) << row.job;
        EXPECT_EQ(calls[i].kind, row.kind) << row.job;
        EXPECT_EQ(calls[i].request, row.request) << row.job;
        EXPECT_EQ(calls[i].thread, "korvel-file") << row.job;
    }
}

TEST_F(FileWorkerThreads, KitsAndSoundsLoadAndBrokenFilesPostNothing) {
    Patch kit = Patch::default_kit();
    kit.clock_bpm = 133;
    const fs::path good = file("good-zvk.json", Patch::to_json(kit));
    // The text breaks off inside the sounds array, so it cannot be parsed.
    const fs::path broken = file("broken-zvk.json", "{\"version\": 3, \"sounds\": [");
    Sound sound = Sound::default_for_slot(3);
    sound.level = 77;
    const fs::path sound_file = file("tom-zvs.json", Sound::to_file_json(sound));

    script.answer_with(good);
    spawn_load_kit(inbox);
    const auto loaded = finished();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::KitLoaded>(loaded));
    EXPECT_EQ(std::get<WorkerMsg::KitLoaded>(loaded).kit.clock_bpm, 133);

    // Three failures after a dialog was answered: broken JSON, a path with no file, and a folder
    // in place of a file. Each must still post one message and let go of the flag, or the next
    // round would hang.
    for (const Answer& answer : {Answer(broken), Answer(dir_ / "missing.json"), Answer(dir_)}) {
        script.answer_with(answer);
        spawn_load_kit(inbox);
        EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(finished())) << answer->string();
    }

    script.answer_with(sound_file);
    spawn_load_sound(inbox, 4);
    const auto sound_loaded = finished();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::SoundLoaded>(sound_loaded));
    // The sound was made from the defaults of slot 3 but requested for slot 4, so the slot in the
    // message has to come from the request.
    EXPECT_EQ(std::get<WorkerMsg::SoundLoaded>(sound_loaded).slot, 4u);
    EXPECT_EQ(std::get<WorkerMsg::SoundLoaded>(sound_loaded).sound.level, 77);
}

TEST_F(FileWorkerThreads, AWavsLengthIsTestedBeforeItsAudioIsRead) {
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t message;
        float seconds;  // of SampleTooLong
    };
    // Positions in the same variant as above, for the three results a chosen WAV can have.
    constexpr std::size_t kLoaded = 2, kUnsupported = 3, kTooLong = 4;
    // Five seconds still load and six do not: 6000 samples at 1000 Hz are reported as 6.0 seconds.
    // The last row has a WAV name but other contents, so the bytes decide and not the extension.
    // Its explicit length of 10 keeps the zero bytes, at which a plain C string would end.
    const std::vector<Row> rows = {
        {"four.wav", wav_of_seconds(4), kLoaded, 0},
        {"five.wav", wav_of_seconds(5), kLoaded, 0},
        {"six.wav", wav_of_seconds(6), kTooLong, 6.0f},
        {"song.wav", std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(3000, '\xfb'), kUnsupported, 0},
    };
    for (const Row& row : rows) {
        const fs::path path = file(row.name, row.bytes);
        script.answer_with(path);
        spawn_load_wav(inbox, 5, 3);
        const auto kind = finished();
        ASSERT_EQ(kind.index(), row.message) << row.name;
        if (const auto* loaded = std::get_if<WorkerMsg::SampleLoaded>(&kind)) {
            EXPECT_EQ(loaded->sample->name, row.name);
            EXPECT_EQ(loaded->sample->path, path.string());
            EXPECT_EQ(loaded->sound, 5u);
            EXPECT_EQ(loaded->osc, 3u);
        }
        if (const auto* long_one = std::get_if<WorkerMsg::SampleTooLong>(&kind)) {
            EXPECT_FLOAT_EQ(long_one->seconds, row.seconds);
            EXPECT_EQ(long_one->name, row.name);
            // The message keeps the source, which is what spawn_wav_confirmed needs to load the
            // same audio later.
            EXPECT_EQ(long_one->source.path(), path.string());
        }
    }
}

TEST_F(FileWorkerThreads, AConfirmedLoadCarriesItsGenerationAndSkipsTheLengthTest) {
    const fs::path six = file("six.wav", wav_of_seconds(6));
    // This job is handed its source and asks no dialog, so the test waits for the message only and
    // not for the flag.
    spawn_wav_confirmed(inbox, 1, 0, "six.wav", WavSource::file(six.string()), 42);
    auto message = next();
    ASSERT_TRUE(message);
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::SampleConfirmed>(message->kind));
    const auto& confirmed = std::get<WorkerMsg::SampleConfirmed>(message->kind);
    EXPECT_EQ(confirmed.generation, 42u);
    // 6 seconds at 1000 Hz: the whole file arrives, though a plain load of this length ends in
    // SampleTooLong.
    EXPECT_EQ(confirmed.sample->data.size(), 6000u);
    EXPECT_EQ(confirmed.sample->path, six.string());

    spawn_wav_confirmed(inbox, 1, 0, "kept.wav", WavSource::embedded(wav_of_seconds(7)), 43);
    message = next();
    ASSERT_TRUE(message && std::holds_alternative<WorkerMsg::SampleConfirmed>(message->kind));
    EXPECT_EQ(std::get<WorkerMsg::SampleConfirmed>(message->kind).sample->path, "") << "bytes in memory have no path";

    // A source that cannot be read is answered with SampleUnsupported, the same message as for
    // bytes that are not a WAV, so the caller is not left waiting.
    spawn_wav_confirmed(inbox, 1, 0, "gone.wav", WavSource::file((dir_ / "gone.wav").string()), 44);
    message = next();
    ASSERT_TRUE(message);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::SampleUnsupported>(message->kind));
}

TEST_F(FileWorkerThreads, TwoDropsGiveTwoMessages) {
    // The drops start back to back on different oscillators. Unlike dialog jobs, neither may push
    // the other out.
    spawn_wav_drop(inbox, 0, 0, "a.wav", WavSource::file(file("a.wav", wav_of_seconds(1)).string()));
    spawn_wav_drop(inbox, 0, 1, "b.wav", WavSource::embedded(wav_of_seconds(2)));
    std::vector<std::size_t> oscs;
    for (int i = 0; i < 2; ++i) {
        auto message = next();
        ASSERT_TRUE(message);
        ASSERT_TRUE(std::holds_alternative<WorkerMsg::SampleLoaded>(message->kind));
        oscs.push_back(std::get<WorkerMsg::SampleLoaded>(message->kind).osc);
    }
    // The two jobs may finish in either order, so the oscillators are sorted before they are
    // compared.
    std::sort(oscs.begin(), oscs.end());
    EXPECT_EQ(oscs, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(next(50ms));

    spawn_wav_drop(inbox, 2, 1, "fake.wav", WavSource::embedded("ID3 not a wave"));
    auto message = next();
    ASSERT_TRUE(message);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::SampleUnsupported>(message->kind));
}

TEST_F(FileWorkerThreads, ARequestWhileADialogIsOpenIsDropped) {
    script.hold();
    spawn_load_kit(inbox);
    // Makes sure the first dialog is open and held before the other requests are made; the test is
    // about requests that meet an open dialog.
    ASSERT_TRUE(script.wait_for_call(1));
    // The same job, a save and a folder picker: all three kinds of dialog share one busy flag.
    spawn_load_kit(inbox);
    spawn_save_kit(inbox, Patch::default_kit());
    spawn_add_kit_folder(inbox);
    EXPECT_FALSE(next(50ms));
    script.release();
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(finished()));
    EXPECT_FALSE(next(50ms)) << "one message per worker, none for the dropped requests";
    // A dropped request must not reach a dialog at all, not even after the first one closes.
    EXPECT_EQ(script.calls().size(), 1u);
}

// A kit save posts Nothing both when it works and when it fails, so the test tells them apart by
// the files written and by the text on stderr.
TEST_F(FileWorkerThreads, SavesWriteTheirFilesAndReportFailures) {
    Patch kit = Patch::default_kit();
    auto hit = std::make_shared<Sample>();
    hit->name = "hit";
    hit->data = {0.5f, -0.5f};
    hit->rate = 44100;
    kit.sounds[2].osc[3].wave = Wave::Wav;
    kit.sounds[2].osc[3].sample = hit;

    script.answer_with(dir_ / "a.json");
    spawn_save_kit(inbox, kit);
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(finished()));
    const auto saved = Patch::from_json(nimbo::read_file(dir_ / "a.json").value_or(""));
    ASSERT_TRUE(saved);
    // File names count from one: sounds[2] and osc[3] become sound3 and osc4. The saved kit refers
    // to the WAV by its bare name, as both lie in the same folder.
    EXPECT_EQ(saved->sounds[2].osc[3].sample->path, "hit-sound3-osc4.wav");
    EXPECT_TRUE(fs::exists(dir_ / "hit-sound3-osc4.wav"));
    EXPECT_EQ(kit.sounds[2].osc[3].sample->path, "") << "the editor's kit keeps its paths";

    // The parent of this path is a plain file, so writing below it fails whatever rights the user
    // has.
    const fs::path blocked = file("plain", "a file, not a folder") / "a.json";
    script.answer_with(blocked);
    ::testing::internal::CaptureStderr();
    spawn_save_kit(inbox, kit);
    const auto after_failure = finished();
    // Read only after finished() has returned, because the job writes its report while it runs.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<WorkerMsg::Nothing>(after_failure));
    EXPECT_NE(err.find("korvel: could not save kit a.json: "), std::string::npos) << err;

    script.answer_with(dir_ / "stored.wav");
    spawn_save_wav(inbox, hit, 2, 3, 5);
    const auto stored = finished();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::SampleStored>(stored));
    const auto& s = std::get<WorkerMsg::SampleStored>(stored);
    // The posted sample takes its name and path from the chosen file, while the generation is the
    // one passed in.
    EXPECT_EQ(s.sample->name, "stored.wav");
    EXPECT_EQ(s.sample->path, (dir_ / "stored.wav").string());
    EXPECT_EQ(s.generation, 5u);
    EXPECT_EQ(nimbo::read_file(dir_ / "stored.wav"), encode_wav_mono16(*hit));
    EXPECT_EQ(hit->name, "hit") << "the held sample itself is not changed";

    // The parent here is the plain file again, so this WAV cannot be written either.
    script.answer_with(blocked.parent_path() / "x.wav");
    ::testing::internal::CaptureStderr();
    spawn_save_wav(inbox, hit, 2, 3, 6);
    const auto store_failed = finished();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::SampleStoreFailed>(store_failed));
    EXPECT_EQ(std::get<WorkerMsg::SampleStoreFailed>(store_failed).generation, 6u);
}

TEST_F(FileWorkerThreads, PickedFoldersArePosted) {
    // Both jobs get the same folder, so only the type of the message tells which list it belongs
    // to.
    script.answer_with(dir_);
    spawn_add_preset_folder(inbox);
    const auto preset = finished();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::PresetFolderAdded>(preset));
    EXPECT_EQ(std::get<WorkerMsg::PresetFolderAdded>(preset).path, dir_.string());
    script.answer_with(dir_);
    spawn_add_kit_folder(inbox);
    const auto kit = finished();
    ASSERT_TRUE(std::holds_alternative<WorkerMsg::KitFolderAdded>(kit));
}

TEST_F(FileWorkerThreads, ExistingFolderOfWalksUp) {
    fs::create_directories(dir_ / "old" / "drums");
    struct Row {
        std::string path;
        std::optional<fs::path> want;
    };
    // The walk goes up until it meets a folder that exists: with "gone/deeper" missing, the answer
    // is "old". A path that is itself a folder is its own answer, and a bare file name has no
    // folder to offer. An absolute path ends at the root at the latest.
    const std::vector<Row> rows = {
        {"", std::nullopt},
        {(dir_ / "old" / "drums" / "kick.wav").string(), dir_ / "old" / "drums"},
        {(dir_ / "old" / "gone" / "deeper" / "kick.wav").string(), dir_ / "old"},
        {(dir_ / "old").string(), dir_ / "old"},
        {"kick.wav", std::nullopt},
        {"/no-such-root-folder/kick.wav", fs::path("/")},
    };
    for (const Row& row : rows) EXPECT_EQ(existing_folder_of(row.path), row.want) << row.path;
}

}  // namespace
}  // namespace korvel
