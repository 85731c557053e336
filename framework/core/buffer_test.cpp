#include "framework/core/buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace nimbo {
namespace {

TEST(BufferView, ChannelWindowsStayInsideTheirChannel) {
    std::vector<float> left(16), right(8);
    const std::vector<std::span<float>> outputs{left, right};
    const BufferView whole{{}, outputs, 0, 4, 8};
    EXPECT_EQ(whole.output(0).data(), left.data() + 4);
    EXPECT_EQ(whole.output(0).size(), 8u);
    EXPECT_EQ(whole.output(1).size(), 4u);  // the shorter channel ends first

    const BufferView tail = whole.sub(6, 100);
    EXPECT_EQ(tail.offset, 10u);
    EXPECT_EQ(tail.frames, 2u);
    EXPECT_EQ(tail.output(0).data(), left.data() + 10);
    EXPECT_TRUE(tail.output(1).empty());
    EXPECT_EQ(whole.sub(9, 1).frames, 0u);

    // Offsets near the top of 32 bits must not wrap around to the channel's start.
    const BufferView far{{}, outputs, 0, 0xFFFFFFF0u, 0x20};
    EXPECT_TRUE(far.output(0).empty());
    EXPECT_TRUE(far.sub(0x10, 4).output(0).empty());
}

}  // namespace
}  // namespace nimbo
