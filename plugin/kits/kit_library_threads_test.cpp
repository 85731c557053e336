#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/files.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/retire_list.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

// Builds replace the cache while another thread takes the library as the audio thread does:
// every library it gets is whole, and what it lets go of goes through the retire list.
TEST(KitLibraryThreads, BuildsRaceTryShared) {
    const testing::TempSettingsDir settings("library-threads");
    const std::filesystem::path folder = settings.root() / "kits";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i) {
        nimbo::write_file(folder / ("kit-" + std::to_string(i) + ".json"), Patch::to_json(Patch::default_kit())).value();
    }
    Store::add_folder(folder);

    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::atomic<int> broken{0};
    std::thread audio([&] {
        std::shared_ptr<const KitLibrary> held = KitLibrary::empty();
        while (!done.load(std::memory_order_acquire)) {
            if (std::shared_ptr<const KitLibrary> library = KitLibrary::try_shared(); library && library != held) {
                if (library->kits.size() != 19 || library->banks[0].size() != 10 || library->banks[2].size() != 3) {
                    broken.fetch_add(1);
                }
                std::shared_ptr<const void> replaced = std::exchange(held, std::move(library));
                retired().retire(replaced);
                seen.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 20; ++round) (void)KitLibrary::build(true);
    // Let the reader see the last one before stopping it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    retired().empty_out();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(broken.load(), 0);
}

}  // namespace
}  // namespace korvel
