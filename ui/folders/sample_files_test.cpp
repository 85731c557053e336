/*
 * Saves kits, sounds and single samples into a temporary folder and checks the outcome from three
 * sides: the names in the folder, the bytes of the WAV files, and the sample paths in the JSON
 * read back. make_sample and put build the input, and names_in lists what was written. Saves that
 * cannot succeed are checked through captured error output. The last test is a plain table of
 * offered file names and touches no disk.
 */
#include "ui/folders/sample_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/wav.h"
#include "framework/core/files.h"
#include "ui/folders/samples.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

SampleRef make_sample(std::string name, std::vector<float> data, std::string path = "") {
    auto sample = std::make_shared<Sample>();
    sample->name = std::move(name);
    sample->path = std::move(path);
    sample->data = std::move(data);
    sample->rate = 44100.0f;
    return sample;
}

// The indexes count from 0, so sound 2 and oscillator 3 end up as sound3-osc4 in a file name.
void put(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample) {
    kit.sounds[sound].osc[osc].wave = Wave::Wav;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

class SampleFiles : public ::testing::Test {
protected:
    SampleFiles() {
        // Clears what an earlier run with the same process number may have left, as leftover files
        // would shift the numbered names.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~SampleFiles() override { fs::remove_all(dir_); }
    const fs::path& dir() const { return dir_; }

private:
    // The process number and the test name keep runs side by side out of each other's folders.
    fs::path dir_ = fs::temp_directory_path() /
                    ("korvel-sample-files-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(SampleFiles, AKitSaveWritesItsSamplesBesideAndRefersToThem) {
    Patch kit = Patch::default_kit();
    const SampleRef held = make_sample("hit", {0.5f, -0.25f, 0.125f});
    put(kit, 2, 3, held);
    put(kit, 0, 0, make_sample("snare.wav", {0.1f, 0.2f}, "/elsewhere/x/snare.wav"));
    // No audio, so nothing is written for it and its old path goes into the file.
    put(kit, 1, 1, make_sample("gone.wav", {}, "/elsewhere/gone.wav"));
    const auto held_before = held_samples_hash(kit);

    const std::string bytes = kit_file_bytes(kit, dir() / "a.json");

    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"hit-sound3-osc4.wav", "snare-sound1-osc1.wav"}));
    EXPECT_EQ(nimbo::read_file(dir() / "hit-sound3-osc4.wav"), encode_wav_mono16(*held));
    const auto saved = Patch::from_json(bytes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sounds[2].osc[3].sample->path, "hit-sound3-osc4.wav");
    EXPECT_EQ(saved->sounds[0].osc[0].sample->path, "snare-sound1-osc1.wav");
    EXPECT_EQ(saved->sounds[1].osc[1].sample->path, "/elsewhere/gone.wav") << "a missing file keeps its path";

    // The same object, not an equal one: the save swapped samples in its own clone, and neither
    // the path nor the hash of the original may move.
    EXPECT_EQ(kit.sounds[2].osc[3].sample, held) << "the kit given keeps its own samples";
    EXPECT_EQ(held->path, "");
    EXPECT_EQ(held_samples_hash(kit), held_before);
}

TEST_F(SampleFiles, ASoundSaveNamesItsSamplesAfterItsSlot) {
    Sound sound = Sound::default_for_slot(4);
    for (std::size_t osc : {0u, 2u}) {
        sound.osc[osc].wave = Wave::Wav;
        // The oscillator number goes into the audio too, so the two files differ in content as
        // well as in name.
        sound.osc[osc].sample = make_sample("tone", {0.3f, static_cast<float>(osc)});
    }
    const auto saved = Sound::from_file_json(sound_file_bytes(sound, dir() / "s.json", 4));
    ASSERT_TRUE(saved);
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"tone-sound5-osc1.wav", "tone-sound5-osc3.wav"}));
    EXPECT_EQ(saved->osc[2].sample->path, "tone-sound5-osc3.wav");
}

TEST_F(SampleFiles, SavingAgainNeverOverwritesAnotherSampleNorGrowsTheName) {
    struct Step {
        const char* what;
        SampleRef sample;
        std::string want;  // the name the sample is stored under
    };
    // The steps share one folder and rely on the files left by those before. Step five strips its
    // name to "hit", finds other audio under the plain name and its own under "-2", and reuses
    // that; the last two share one file, as their audio is the same.
    const std::vector<Step> steps = {
        {"first kit", make_sample("hit", {0.5f}), "hit-sound1-osc1.wav"},
        {"the same audio again is reused", make_sample("hit.wav", {0.5f}), "hit-sound1-osc1.wav"},
        {"other audio takes the next number", make_sample("hit", {-0.5f}), "hit-sound1-osc1-2.wav"},
        {"and the next", make_sample("hit", {0.75f}), "hit-sound1-osc1-3.wav"},
        {"a stored name loses its suffix", make_sample("hit-sound1-osc1-2.wav", {-0.5f}), "hit-sound1-osc1-2.wav"},
        {"a suffix from another slot too", make_sample("hit-sound6-osc4.wav", {0.5f}), "hit-sound1-osc1.wav"},
        {"only a suffix leaves the default stem", make_sample("-sound2-osc2", {0.5f}), "wave-sound1-osc1.wav"},
        {"a blank name", make_sample("  ", {0.5f}), "wave-sound1-osc1.wav"},
    };
    for (const Step& step : steps) {
        SampleRef sample = step.sample;
        store_sample_beside(sample, dir(), 0, 0);
        EXPECT_EQ(sample->path, step.want) << step.what;
        EXPECT_EQ(nimbo::read_file(dir() / step.want), encode_wav_mono16(*step.sample)) << step.what;
    }
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"hit-sound1-osc1-2.wav", "hit-sound1-osc1-3.wav",
                                                         "hit-sound1-osc1.wav", "wave-sound1-osc1.wav"}));
}

TEST_F(SampleFiles, FailedWritesArePrintedAndLeaveThePathsAlone) {
    ASSERT_TRUE(nimbo::write_file(dir() / "plain", "a file, not a folder"));
    // A folder under a regular file cannot exist, so both writes below have to fail.
    const fs::path blocked = dir() / "plain" / "kits";
    Patch kit = Patch::default_kit();
    put(kit, 2, 3, make_sample("hit", {0.5f}));

    ::testing::internal::CaptureStderr();
    const auto saved = Patch::from_json(kit_file_bytes(kit, blocked / "a.json"));
    const bool written = save_file(blocked / "a.json", "{}", "kit");
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(saved);
    // The sample had no path before and the failed write gave it none, so reading back finds no
    // sample.
    EXPECT_FALSE(saved->sounds[2].osc[3].sample) << "a sample that was not stored is not referred to";
    EXPECT_FALSE(written);
    EXPECT_NE(err.find("korvel: could not save sample hit-sound3-osc4.wav: "), std::string::npos) << err;
    EXPECT_NE(err.find("korvel: could not save kit a.json: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST_F(SampleFiles, APathWithoutAFolderStoresNoSamples) {
    Patch kit = Patch::default_kit();
    put(kit, 0, 0, make_sample("hit", {0.5f}));
    const auto saved = Patch::from_json(kit_file_bytes(kit, "a.json"));
    ASSERT_TRUE(saved);
    // A bare path would put the file in the working directory, so that is where it is looked for.
    EXPECT_FALSE(fs::exists("hit-sound1-osc1.wav"));
}

TEST(WavFileName, Table) {
    struct Row {
        const char* name;
        const char* path;
        const char* want;
    };
    // "wave" counts as nameless and takes the file name from the path, with either kind of slash;
    // \xff makes a text invalid UTF-8, which gives the default. A real name wins over the path.
    const std::vector<Row> rows = {
        {"wave", "", "wave.wav"},
        {"", "", "wave.wav"},
        {"kick", "", "kick.wav"},
        {"Kick.WAV", "", "Kick.WAV"},
        {"  ", "", ".wav"},
        {" snare.wav ", "", "snare.wav"},
        {"wave", "C:\\old\\drums\\kick.wav", "kick.wav"},
        {"wave", "/old/drums/tom", "tom.wav"},
        {"wave", "/old/\xff.wav", "wave.wav"},
        {"kick.wav", "C:\\old\\drums\\other.wav", "kick.wav"},
        {"bad\xff", "", "wave.wav"},
    };
    for (const Row& row : rows) EXPECT_EQ(wav_file_name(row.name, row.path), row.want) << row.name << " | " << row.path;
}

}  // namespace
}  // namespace korvel
