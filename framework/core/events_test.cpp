/*
 * Checks EventList through its public calls: pushing with and without a limit, copying a time
 * range together with its SysEx bytes, shifting offsets, finding split points and applying
 * parameter changes. Two helpers build an event from an offset and a body, and reduce a list to
 * its offsets, so that order and timing compare in one line. Every test builds its own lists, so
 * the tests can run in any order.
 */
#include "framework/core/events.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/testing_params.h"

namespace nimbo {
namespace {

Event at(std::uint32_t offset, EventBody body) { return Event{body, offset, 0}; }

std::vector<std::uint32_t> offsets_of(const EventList& list) {
    std::vector<std::uint32_t> out;
    for (const Event& e : list.events()) out.push_back(e.offset);
    return out;
}

TEST(EventList, KindsKeepTheirFixedPositions) {
    EXPECT_EQ(at(0, NoteOn{}).kind(), EventKind::NoteOn);
    // A kind inserted in the middle would shift the numbers after it, which these spot checks
    // catch.
    EXPECT_EQ(static_cast<int>(at(0, NoteOff32{}).kind()), 8);
    EXPECT_EQ(static_cast<int>(at(0, ProgramChangeBank{}).kind()), 16);
    EXPECT_EQ(static_cast<int>(at(0, ParamChange{}).kind()), 19);
    EXPECT_EQ(static_cast<int>(at(0, SysEx{}).kind()), 22);
}

TEST(EventList, FullBoundedListKeepsReleasesAndFoldsParameterChanges) {
    EventList list = EventList::with_capacity(256);
    // 300 pushes into room for 256: the last 44 notes are dropped without an error.
    for (int i = 0; i < 300; ++i) list.push(at(0, NoteOn{0, 0, 60, 100}));
    EXPECT_EQ(list.size(), 256u);

    // Releases go in past the limit (256 + 2 = 258), since a dropped one would leave its note
    // sounding.
    list.push(at(1, NoteOff{0, 0, 60, 0}));
    list.push(at(1, NoteOff32{}));
    EXPECT_EQ(list.size(), 258u);

    list.push(at(2, ParamChange{1.0, 7}));  // no queued change of id 7: appended
    list.push(at(3, ParamChange{2.0, 7}));  // folded into it
    list.push(at(3, ParamChange{5.0, 8}));
    // Voice changes fold only when both the id and the note match: the two for note 3 share index
    // 260, while note 4 gets index 261. The queued plain change of id 7 does not absorb them.
    list.push(at(3, ParamChangeVoice{1.0, 7, 3}));
    list.push(at(3, ParamChangeVoice{4.0, 7, 3}));
    list.push(at(3, ParamChangeVoice{6.0, 7, 4}));
    EXPECT_EQ(list.size(), 262u);
    EXPECT_EQ(list[258].as<ParamChange>()->value, 2.0);
    EXPECT_EQ(list[258].offset, 2u);  // the queued change keeps its place
    EXPECT_EQ(list[260].as<ParamChangeVoice>()->value, 4.0);

    // Neither a release nor a parameter change, so the full list drops both.
    list.push(at(4, ControlChange{}));
    list.push(at(4, Transport{}));
    EXPECT_EQ(list.size(), 262u);

    // The raised limit leaves room above the 262 events held, so an ordinary note is accepted
    // again.
    list.reserve(300);
    EXPECT_EQ(list.limit(), 300u);
    list.push(at(5, NoteOn{}));
    EXPECT_EQ(list.size(), 263u);
}

TEST(EventList, UnboundedListAcceptsEverything) {
    EventList list;
    // All 300 changes carry id 1, yet none is folded: without a limit each one stays an event of
    // its own.
    for (int i = 0; i < 300; ++i) list.push(at(0, ParamChange{double(i), 1}));
    EXPECT_EQ(list.size(), 300u);
    list.reserve(10);
    EXPECT_FALSE(list.bounded());
}

TEST(EventList, CopyRangeTakesHalfOpenRangeRelativeToStart) {
    EventList source;
    for (std::uint32_t offset : {39u, 40u, 79u, 80u}) source.push(at(offset, NoteOn{}));
    EventList target = EventList::with_capacity(8);
    target.push(at(0, NoteOn{}));
    // The range [40, 80) takes 40 and 79, which become 0 and 39. The note pushed into the target
    // beforehand is replaced, or the offsets would read 0, 0, 39.
    source.copy_range(target, 40, 80);
    EXPECT_EQ(offsets_of(target), (std::vector<std::uint32_t>{0, 39}));
}

TEST(EventList, CopyRangeCarriesSysExBytesAndDropsBrokenOnes) {
    EventList source;
    const std::uint8_t message[] = {0xF0, 0x7D, 0x01, 0xF7};
    // Adding stores the bytes in the list's buffer and returns the event that refers to them, but
    // does not queue it, hence the separate push.
    source.push(*source.add_sysex(message, 10, 2));
    // In 32 bits 2 + 0xFFFFFFFF wraps to 1, which would pass for a range inside the 4-byte buffer.
    source.push(at(11, SysEx{2, 0xFFFFFFFFu}));  // start + length pass 2^32: outside the buffer
    source.push(at(12, SysEx{4, 1}));            // one past the end
    EventList target = EventList::with_capacity(8);
    source.copy_range(target, 5, 100);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].offset, 5u);
    EXPECT_EQ(target[0].port, 2);
    // Looked up in the target, because the copied event has to refer to the target's own buffer
    // and not the source's.
    const auto bytes = target.sysex_bytes(*target[0].as<SysEx>());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::vector<std::uint8_t>(message, message + 4));
}

TEST(EventList, CopyRangeDropsSysExPastTheByteLimit) {
    EventList source;
    // One byte over half the limit, so one message fits and two never do.
    const std::vector<std::uint8_t> big(EventList::kBytesLimit / 2 + 1, 0x42);
    source.push(*source.add_sysex(big, 0));
    EXPECT_FALSE(source.add_sysex(big, 1));  // the source's own buffer is full as well
    // Two events pointing at the same bytes: only the first fits the target's buffer.
    source.push(Event{*source[0].as<SysEx>(), 1, 0});
    EventList target = EventList::with_capacity(8);
    source.copy_range(target, 0, 10);
    EXPECT_EQ(target.size(), 1u);
    EXPECT_EQ(target.bytes().size(), big.size());
}

TEST(EventList, ShiftOffsetsSaturates) {
    EventList list;
    list.push(at(1, NoteOn{}));
    list.push(at(4294967293u, NoteOn{}));
    // The first argument is an index, so the event at index 0 keeps its offset 1. The other would
    // reach 4294967298 and is held at 4294967295 instead of wrapping to 2.
    list.shift_offsets(1, 5);
    EXPECT_EQ(offsets_of(list), (std::vector<std::uint32_t>{1, 4294967295u}));
    list.shift_offsets(9, 5);
    EXPECT_EQ(offsets_of(list), (std::vector<std::uint32_t>{1, 4294967295u}));
}

TEST(EventList, NextSplitOnlyAtTransportAndSampleAccurateChanges) {
    const ParamInfo infos[] = {testing::linear_info(1, kParamAutomatable | kParamSampleAccurate),
                               testing::linear_info(2)};
    EventList list;
    list.push(at(5, ParamChange{1, 1}));
    list.push(at(20, ParamChange{1, 2}));           // no sample-accurate flag
    list.push(at(30, ParamChange{1, 99}));          // not a known parameter
    list.push(at(40, ParamChangeVoice{1, 1, 7}));   // one note only
    list.push(at(50, ParamChangeVoice{1, 1, -1}));
    list.push(at(64, Transport{}));
    list.push(at(70, ParamChange{1, 1}));

    using Split = EventList::Split;
    EXPECT_EQ(list.next_split(infos, 0, 0), (Split{5, 0}));
    // From offset 6 the search passes 20, 30 and 40 for the reasons noted above and stops at 50,
    // where -1 names no single note. The result pairs the offset with the event's index, 4.
    EXPECT_EQ(list.next_split(infos, 0, 6), (Split{50, 4}));
    // Starting at index 5 skips the earlier events even though the least offset is 0.
    EXPECT_EQ(list.next_split(infos, 5, 0), (Split{64, 5}));
    EXPECT_EQ(list.next_split(infos, 0, 65), (Split{70, 6}));
    EXPECT_EQ(list.next_split(infos, 0, 71), std::nullopt);
}

TEST(EventList, ApplyParamChangesStopsAtEndAndReportsTransport) {
    testing::TestParams params({testing::linear_info(1), testing::linear_info(2)});
    EventList list;
    list.push(at(0, ParamChange{10, 1}));
    list.push(at(3, NoteOn{}));
    TransportInfo moved;
    moved.tempo = 90;
    list.push(at(5, Transport{moved}));
    list.push(at(8, ParamChange{20, 2}));

    TransportInfo transport;
    std::size_t cursor = 0;
    // The end is exclusive: the transport event at 5 stays queued, so the result is false. The
    // cursor still counts the note at 3, which changes no parameter.
    EXPECT_FALSE(list.apply_param_changes(params, transport, cursor, 5));
    EXPECT_EQ(cursor, 2u);
    EXPECT_EQ(params.get_plain(1), 10.0);
    // Resumes at index 2 through the same cursor, so the first change is not applied twice.
    EXPECT_TRUE(list.apply_param_changes(params, transport, cursor, 100));
    EXPECT_EQ(cursor, 4u);
    EXPECT_EQ(transport.tempo, 90.0);
    EXPECT_EQ(params.get_plain(2), 20.0);
}

}  // namespace
}  // namespace nimbo
