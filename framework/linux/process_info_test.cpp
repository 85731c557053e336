#include "framework/core/process_info.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nimbo {
namespace {

TEST(ProcessInfo, TheProgramAndItsModuleAreTheRunningExecutable) {
    const auto program = program_path();
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->is_absolute());
    // The test program links this code statically, so the module that holds it is the program.
    const auto module = own_module_path();
    ASSERT_TRUE(module);
    EXPECT_TRUE(std::filesystem::equivalent(*module, *program)) << *module << " vs " << *program;
}
}  // namespace
}  // namespace nimbo
