#include "framework/winmm/winmm_input.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

namespace nimbo {
namespace {

// Wine without a sound system's sequencer has no MIDI inputs; a system that has some is
// checked for names.
TEST(WinmmInput, ListsThePortsTheSystemHasAndRefusesOnesPastTheEnd) {
    auto midi = make_winmm_input();
    const std::size_t count = midi->port_count();
    EXPECT_EQ(count, midiInGetNumDevs());
    for (std::size_t i = 0; i < count; ++i) {
        auto name = midi->port_name(i);
        ASSERT_TRUE(name) << name.error().message;
        EXPECT_FALSE(name->empty());
    }
    auto past = midi->port_name(count);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message, "no such MIDI port");
    auto connection = midi->connect(count, "korvel", [](double, std::span<const std::uint8_t>) {});
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message, "no such MIDI port");
}

}  // namespace
}  // namespace nimbo
