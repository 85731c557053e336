/*
 * Builds a host context around a test plug-in and calls its operations as an editor would, then
 * looks at the other end of each path: the resize cell, the parameter bank, the state queue and
 * the transport. Refused or unknown input is checked next to the normal case. A separate test
 * covers the narrowing of bus layouts to 16 bits.
 */
#include "framework/standalone/host_context.h"

#include <gtest/gtest.h>

#include "framework/standalone/testing_plugin.h"

namespace nimbo {
namespace {

// The member initialisers run before the constructor body, so the shared pieces exist when the
// body uses them. The plug-in must be in place before build_host_context, which reads its
// parameters and meters at once.
struct Rig {
    Rig() {
        testing::TestPlugin::Options options;
        options.params = {testing::linear_info(7)};
        plugin->plugin = std::make_unique<testing::TestPlugin>(options);
        context = build_host_context(plugin, transport, states, pending);
    }

    SharedPluginPtr plugin = std::make_shared<SharedPlugin>();
    std::shared_ptr<HostTransport> transport = std::make_shared<HostTransport>(96.0, 48000.0);
    std::shared_ptr<StateQueue> states = std::make_shared<StateQueue>(kStateQueueCapacity);
    std::shared_ptr<PendingResize> pending = std::make_shared<PendingResize>(0);
    std::shared_ptr<EditorContext> context;
};

TEST(HostContext, ResizeRequestsWaitInTheCell) {
    Rig rig;
    EXPECT_FALSE(take_pending_resize(*rig.pending));
    EXPECT_FALSE(rig.context->request_resize(0, 600));
    EXPECT_FALSE(rig.context->request_resize(800, 0));
    // The refused requests left nothing behind in the cell.
    EXPECT_FALSE(take_pending_resize(*rig.pending));

    EXPECT_TRUE(rig.context->request_resize(800, 600));
    // The width is above the signed 32-bit maximum of 2147483647, so it also shows that the upper
    // half comes back unsigned.
    EXPECT_TRUE(rig.context->request_resize(4000000000u, 1));  // the newer request wins
    EXPECT_EQ(take_pending_resize(*rig.pending), (Size{4000000000u, 1}));
    EXPECT_FALSE(take_pending_resize(*rig.pending));
}

TEST(HostContext, ParametersGoThroughTheBank) {
    Rig rig;
    rig.context->set_param(7, 0.25);
    EXPECT_DOUBLE_EQ(rig.context->get_param_normalized(7), 0.25);
    // The same setting reads 0.25 normalized and 25.0 plain, so a mix-up of the two getters would
    // show.
    EXPECT_DOUBLE_EQ(rig.context->get_param(7), 25.0);
    EXPECT_FALSE(rig.context->format_param(7).empty());
    rig.context->set_param(99, 0.5);  // not in the bank: nothing happens
    EXPECT_EQ(rig.context->get_param_normalized(99), 0.0);
    EXPECT_EQ(rig.context->get_param(99), 0.0);
    EXPECT_EQ(rig.context->format_param(99), "");
    EXPECT_EQ(rig.context->meter(MeterSlots::kFirstId), 0.0);  // a plug-in without meters
    rig.context->begin_edit(7);
    rig.context->end_edit(7);
    // The context hands out the plug-in's own bank, not a copy of it.
    EXPECT_EQ(rig.context->params(), rig.plugin->plugin->params());
}

TEST(HostContext, StateAndTransport) {
    Rig rig;
    EXPECT_EQ(rig.context->get_state(), "state");
    rig.context->set_state("first");
    rig.context->set_state("second");  // replaces the state still waiting
    const auto waiting = rig.states->pop();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(std::string(waiting->begin(), waiting->end()), "second");
    // One pop emptied the queue, so "first" was replaced rather than kept behind "second".
    EXPECT_FALSE(rig.states->pop());
    EXPECT_DOUBLE_EQ(rig.context->transport().tempo, 96.0);

    // A poisoned plug-in lock gives no state.
    try {
        // The exception destroys the guard while the stack unwinds, and that is what poisons the
        // lock.
        auto guard = rig.plugin->mutex.lock();
        throw std::runtime_error("broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rig.context->get_state(), "");
}

TEST(HostContext, BusLayoutPairsKeepTo16Bits) {
    // 70000 inputs must saturate at 65535; plain truncation would give 4464.
    const auto pairs = bus_layout_pairs({testing::layout(0, 2), testing::layout(2, 2), testing::layout(70000, 1)});
    using Pair = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(pairs, (std::vector<Pair>{{0, 2}, {2, 2}, {65535, 1}}));
}

}  // namespace
}  // namespace nimbo
