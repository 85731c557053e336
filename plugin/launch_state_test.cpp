// The instrument restored at launch: a state file, then a preset, before any block is processed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/patch.h"
#include "framework/core/files.h"
#include "framework/standalone/preset_actions.h"
#include "framework/standalone/preset_file.h"
#include "framework/standalone/state_file.h"
#include "framework/standalone/testing_log.h"
#include "plugin/lib.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;

TEST(LaunchState, APresetAfterTheStateFileSetsItsValuesButNotItsKit) {
    const fs::path root = fs::temp_directory_path() / ("korvel-launch-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "factory");
    const std::uint64_t id = nimbo::plugin_id(plugin_descriptor().id_text);

    Patch state_kit = Patch::default_kit();
    state_kit.clock_bpm = 97;
    Patch preset_kit = Patch::default_kit();
    preset_kit.clock_bpm = 150;

    auto instance = PluginInstance::make();
    const nimbo::ParamInfo param = instance->bank()->param_infos().front();
    const double preset_value = param.range.denormalize(0.0);
    ASSERT_NE(instance->bank()->get_plain(param.host_id), preset_value);

    const nimbo::StateValue values[] = {{param.host_id, preset_value}};
    nimbo::PresetMeta meta;
    meta.uuid = "f-1";
    meta.name = "Fast";
    ASSERT_TRUE(nimbo::write_file(root / "factory" / "Fast.nimbopreset",
                                  nimbo::PresetFile::encode(meta, nimbo::StateBlob::encode(id, values, Patch::to_json(preset_kit), ""))));
    ASSERT_TRUE(nimbo::write_file(root / "kit.state", nimbo::StateBlob::encode(id, {}, Patch::to_json(state_kit), "")));

    nimbo::testing::LineSink sink;
    nimbo::load_state_file(*instance, root / "kit.state", sink.log());
    EXPECT_TRUE(nimbo::apply_launch_preset(root / "factory", *instance, "Fast", sink.log()));
    EXPECT_EQ(sink.text(), "");
    // No block has taken over the state file's kit, so the preset's kit waits behind it unused.
    EXPECT_EQ(instance->instrument().patch().clock_bpm, 97);
    EXPECT_EQ(instance->bank()->get_plain(param.host_id), preset_value);
    // What a save would write now is the kit in force.
    EXPECT_EQ(nimbo::snapshot_plugin_state(*instance), Patch::to_json(state_kit));
    fs::remove_all(root);
}

}  // namespace
}  // namespace korvel
