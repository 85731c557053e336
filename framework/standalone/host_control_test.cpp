/*
 * Checks the output and input handles without real workers: the tests read the command channel
 * themselves and write the cells a worker would write. Routing cases cover each routing kind and
 * the limits of the packed form. Further tests cover the write-once cell behind
 * HostControl::install and the command channel that carries requests. The threaded tests check
 * that no command is lost, that one writer wins the cell, and that a reader never sees a mixed
 * routing.
 */
#include "framework/standalone/host_control.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/standalone/once_cell.h"

namespace nimbo {
namespace {

using R = ChannelRouting;

// The receiving half is dropped on return, so handles made here are good for testing cells;
// commands sent on them go nowhere.
HostControl new_host_control() { return HostControl(make_channel<OutputCommand>().first); }

TEST(HostControl, StartsWithOutputOnAndTheFirstTwoChannels) {
    const HostControl control = new_host_control();
    EXPECT_TRUE(control.output_enabled());
    EXPECT_EQ(control.routing(), R::pair(0, 1));
    EXPECT_EQ(control.output_device(), std::nullopt);
    // Cells the worker has not written yet read as the device defaults.
    EXPECT_EQ(control.buffer_size(), std::nullopt);
    // The cell still holds 0 here, which the getter raises to 1.
    EXPECT_EQ(control.channel_count(), 1u);
    // Written straight into the cells, as the worker would do after building a stream.
    control.buffer_size_cell->store(256);
    control.channel_count_cell->store(6);
    EXPECT_EQ(control.buffer_size(), 256u);
    EXPECT_EQ(control.channel_count(), 6u);
}

// The setters are const because they write through shared pointers; a change made on the copy must
// therefore show in the original.
TEST(HostControl, CopiesShareTheirCells) {
    const HostControl control = new_host_control();
    const HostControl copy = control;
    copy.set_output_enabled(false);
    copy.set_routing(R::mono(3));
    copy.device_name_cell->set("USB Audio");
    EXPECT_FALSE(control.output_enabled());
    EXPECT_EQ(control.routing(), R::mono(3));
    EXPECT_EQ(control.output_device(), "USB Audio");
}

TEST(HostControl, LeftAndRightChannels) {
    // The channels expected for each routing kind: Stereo takes two neighbours, Mono one channel
    // twice, and Pair may name its channels in any order.
    struct Case { R routing; std::size_t left; std::size_t right; };
    const Case cases[] = {
        {R::direct(), 0, 1}, {R::stereo(2), 2, 3}, {R::mono(4), 4, 4}, {R::pair(5, 1), 5, 1},
    };
    const HostControl control = new_host_control();
    for (const auto& c : cases) {
        control.set_routing(c.routing);
        EXPECT_EQ(control.left_channel(), c.left) << testing::PrintToString(c.routing);
        EXPECT_EQ(control.right_channel(), c.right) << testing::PrintToString(c.routing);
    }
}

TEST(HostControl, ChoosingOneSideMakesAPair) {
    // `left` picks the side to set; the other side of `to` must equal what `from` gave for it. In
    // the last two cases the channel saturates: the right side stops at 65535 and the left at
    // 32767, where wrapping would have turned 65536 into 0 and 32772 into 4.
    struct Case { const char* name; R from; bool left; std::size_t channel; R to; };
    const Case cases[] = {
        {"left from direct", R::direct(), true, 4, R::pair(4, 1)},
        {"right from stereo", R::stereo(2), false, 7, R::pair(2, 7)},
        {"right from mono", R::mono(5), false, 3, R::pair(5, 3)},
        {"left from pair", R::pair(0, 1), true, 1, R::pair(1, 1)},
        // A channel past what the packed pair holds stays out of reach instead of wrapping to 0.
        {"huge right", R::pair(2, 3), false, 65536, R::pair(2, 65535)},
        {"huge left", R::pair(2, 3), true, 32768 + 4, R::pair(32767, 3)},
    };
    const HostControl control = new_host_control();
    for (const auto& c : cases) {
        control.set_routing(c.from);
        if (c.left) {
            control.set_left_channel(c.channel);
        } else {
            control.set_right_channel(c.channel);
        }
        EXPECT_EQ(control.routing(), c.to) << c.name;
    }
}

TEST(HostControl, SendsCommandsToTheWorkerInOrder) {
    auto [sender, receiver] = make_channel<OutputCommand>();
    const HostControl control(std::move(sender));
    control.select_device("Speakers");
    control.select_bus_layout(2);
    control.set_sample_rate(96000);
    control.set_buffer_size(std::nullopt);
    control.select_device(std::nullopt);

    // value() throws when no command is waiting, so a missing command fails the test instead of
    // passing unseen.
    auto next = [&] { return receiver.try_recv().value().command; };
    EXPECT_EQ(std::get<OutputCommand::SetDevice>(next()).name, "Speakers");
    EXPECT_EQ(std::get<OutputCommand::SetBusLayout>(next()).index, 2u);
    EXPECT_EQ(std::get<OutputCommand::SetSampleRate>(next()).hz, 96000u);
    EXPECT_EQ(std::get<OutputCommand::SetBufferSize>(next()).frames, std::nullopt);
    EXPECT_EQ(std::get<OutputCommand::SetDevice>(next()).name, std::nullopt);
    // Five calls made exactly five commands.
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST(HostControl, CommandsAfterTheWorkerEndedAreDropped) {
    auto channel = make_channel<OutputCommand>();
    const HostControl control(std::move(channel.first));
    { auto gone = std::move(channel.second); }
    control.select_device("Anything");  // no effect, no failure
    // send() itself reports the loss by returning false, which select_device above ignores.
    EXPECT_FALSE(control.commands.send({OutputCommand::SetSampleRate{48000}}));
}

TEST(HostControl, InstallKeepsTheFirstHandle) {
    // Holds only while nothing in this process has installed a handle, since a published one
    // cannot be taken back. Another test that calls install would have to run after this one.
    EXPECT_EQ(HostControl::get(), nullptr);
    const HostControl first = new_host_control();
    first.set_routing(R::stereo(6));
    HostControl::install(first);
    HostControl second = new_host_control();
    second.set_routing(R::mono(1));
    HostControl::install(second);
    ASSERT_NE(HostControl::get(), nullptr);
    EXPECT_EQ(HostControl::get()->routing(), R::stereo(6));
    // The published handle is a copy of `first` and shares its cells, so a later change to `first`
    // shows through it.
    first.set_output_enabled(false);
    EXPECT_FALSE(HostControl::get()->output_enabled());
}

TEST(InputControl, CellsAndCommands) {
    auto [sender, receiver] = make_channel<InputCommand>();
    const InputControl control(std::move(sender));
    EXPECT_FALSE(control.enabled());
    EXPECT_EQ(control.routing(), R::direct());
    // Enabling is a request: the flag changes only when the worker opens its stream.
    control.set_enabled(true);
    // Nobody has handled the command yet, so the flag must still be off.
    EXPECT_FALSE(control.enabled());
    EXPECT_TRUE(std::get<InputCommand::SetEnabled>(receiver.try_recv().value().command).enabled);
    control.select_device("Mic");
    EXPECT_EQ(std::get<InputCommand::SetDevice>(receiver.try_recv().value().command).name, "Mic");
    control.set_routing(R::pair(3, 2));
    EXPECT_EQ(control.routing(), R::pair(3, 2));
    // Plays the worker's part: select_device above sent a command and left this cell unset.
    control.device_name_cell->set("Mic");
    EXPECT_EQ(control.input_device(), "Mic");
}

TEST(OnceCell, FirstValueStays) {
    // Cells live for the whole process, as their values do.
    static OnceCell<std::string> cell;
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_TRUE(cell.set("first"));
    EXPECT_FALSE(cell.set("second"));
    EXPECT_EQ(*cell.get(), "first");
}

// Commands from several threads all reach a worker blocked in recv, which ends once every
// sender is gone.
TEST(CommandChannelThreads, WorkerSeesEveryCommandThenEnds) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    auto [sender, receiver] = make_channel<int>();
    std::vector<int> got;
    // `got` needs no lock, because the worker alone writes it and the test reads it after the
    // join.
    std::thread worker([&receiver, &got] {
        while (auto value = receiver.recv()) got.push_back(*value);
    });
    {
        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s) {
            // Every thread owns a copy of the sender, and the channel stays open while any copy is
            // left.
            senders.emplace_back([copy = sender, s] {
                // The ranges do not overlap: sender 2 sends 1000 to 1499, and all four together
                // cover 0 to 1999 once.
                for (int i = 0; i < kEach; ++i) copy.send(s * kEach + i);
            });
        }
        for (auto& t : senders) t.join();
        // Drops the original sender at the end of the block. Without this recv() would go on
        // waiting and the join below would never return.
        auto last = std::move(sender);
    }
    worker.join();
    ASSERT_EQ(got.size(), std::size_t(kSenders * kEach));
    // Commands of different senders may interleave in any order. Once sorted, each value must
    // equal its index, which rules out both losses and duplicates.
    std::sort(got.begin(), got.end());
    for (int i = 0; i < kSenders * kEach; ++i) ASSERT_EQ(got[i], i);
}

// Of many threads filling one cell at once exactly one wins, and everyone sees its value.
TEST(OnceCellThreads, OneOfManyWins) {
    static OnceCell<int> cell;
    constexpr int kThreads = 8;
    std::atomic<int> winners{0};
    std::vector<int> seen(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread tries to set before it reads, so by the time of get() the cell has been
            // filled, by this thread or by another.
            if (cell.set(t)) winners.fetch_add(1);
            seen[t] = *cell.get();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    // Losing threads must have read the winner's number, not their own and not the initial -1.
    for (const int v : seen) EXPECT_EQ(v, *cell.get());
}

// Readers on other threads see the cells written through any copy of the handle.
TEST(HostControlThreads, CellsAreSharedAcrossThreads) {
    const HostControl control = new_host_control();
    std::atomic<bool> stop{false};
    // The reader holds its own copy of the handle, while the writes below go through the original.
    std::thread reader([control, &stop] {
        while (!stop.load()) {
            const R r = control.routing();
            // These are the starting value and the two values written below; a mix of two routings
            // would match none of them.
            ASSERT_TRUE(r == R::pair(0, 1) || r == R::stereo(2) || r == R::mono(4)) << testing::PrintToString(r);
            (void)control.output_device();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        control.set_routing(i % 2 ? R::stereo(2) : R::mono(4));
        // The name switches between set and unset while the reader copies it, which exercises the
        // mutex around the string.
        control.device_name_cell->set(i % 2 ? std::optional<std::string>("Out") : std::nullopt);
    }
    // Must come before the join, as the reader loops until it sees the flag.
    stop.store(true);
    reader.join();
}

}  // namespace
}  // namespace nimbo
