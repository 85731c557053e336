#include "plugin/ui_host_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/fake_standalone_host.h"
#include "plugin/standalone_prefs.h"
#include "plugin/temp_settings_dir.h"

namespace korvel {
namespace {

using testing::FakeStandaloneHost;
using Calls = std::vector<std::string>;

// Default stream formatting drops trailing zeros, so 100.0 prints as "100" and 0.5 as "0.5", where
// std::to_string would print six decimals.
std::string num(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Absent values print as "none" in both overloads, matching the text expected from the fake host's
// log.
std::string text(const std::optional<std::string>& v) { return v ? *v : "none"; }
std::string text(const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : "none"; }

// Joins items of three kinds: optionals through text(), numbers through std::to_string, and
// strings as they are. An empty first buffer choice followed by 64 gives "[none, 64]".
template <typename List>
std::string list(const List& items) {
    std::string out = "[";
    for (const auto& item : items) {
        // The opening bracket is already one character, so a longer text means an item came before
        // and a separator is due.
        if (out.size() > 1) out += ", ";
        // Optionals must be recognised before the other branches, because they can be neither
        // passed to std::to_string nor appended to a string.
        if constexpr (requires { item.has_value(); }) out += text(item);
        else if constexpr (std::is_arithmetic_v<std::decay_t<decltype(item)>>) out += std::to_string(item);
        else out += item;
    }
    return out + "]";
}

// Expected texts are built from the id itself, so the tests do not depend on how host ids are
// numbered.
std::string hid(ParamId id) { return std::to_string(id.host_id()); }

// Records macro posts in the same textual form as the other logs, so they can be joined to a row's
// answer.
class MacroLog final : public MacroTargetSink {
public:
    void post_global(const std::array<std::int32_t, kGlobalMacroCount>& values, double glide) override {
        calls.push_back("post_global(" + list(values) + ", " + num(glide) + ")");
    }
    void post_sound(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values, double glide) override {
        calls.push_back("post_sound(" + std::to_string(sound) + ", " + list(values) + ", " + num(glide) + ")");
    }
    Calls calls;
};

// A bridge over a real bank, a host context that logs what it is asked, a macro log and a scripted
// standalone host; APPDATA points at a folder of the test's own for the savers.
class Bridge : public ::testing::Test {
protected:
    // Builds the host callbacks for an editor context. They capture the fixture and write to
    // context_calls, so they must not be called after it is gone. The set_param callback only logs
    // and leaves the bank unchanged, which lets a test prove that the bridge does not write the
    // bank itself.
    std::shared_ptr<nimbo::EditorHostOps> logging_ops(bool with_transport = true) {
        auto ops = std::make_shared<nimbo::EditorHostOps>();
        ops->begin_edit = [this](std::uint32_t id) { context_calls.push_back("begin_edit(" + std::to_string(id) + ")"); };
        ops->set_param = [this](std::uint32_t id, double n) {
            context_calls.push_back("set_param(" + std::to_string(id) + ", " + num(n) + ")");
        };
        ops->end_edit = [this](std::uint32_t id) { context_calls.push_back("end_edit(" + std::to_string(id) + ")"); };
        ops->request_resize = [this](std::uint32_t w, std::uint32_t h) {
            context_calls.push_back("request_resize(" + std::to_string(w) + ", " + std::to_string(h) + ")");
            // Refuses a resize with a zero side, so the answer the bridge passes on comes from the
            // host and is not a constant.
            return w != 0 && h != 0;
        };
        // With no transport callback installed, the context reports that it has no transport.
        if (with_transport) {
            ops->transport = [] {
                nimbo::TransportInfo t;
                t.tempo = 133.5;
                t.playing = true;
                return t;
            };
        }
        return ops;
    }

    // Plays the host's part: it writes the bank directly, which the bridge does not do.
    void set_plain(ParamId id, double plain) { bank->set_plain(id.host_id(), plain); }

    // Declared first, so APPDATA is redirected before the other members exist and restored after
    // they are gone.
    testing::TempSettingsDir settings{"bridge"};
    std::shared_ptr<ParamBank> bank = std::make_shared<ParamBank>();
    Calls context_calls;
    MacroLog macros;
};

// A host with no audio or MIDI handle that can still list devices, rates, buffer sizes and ports.
// The second test starts from the same script and adds the handles.
FakeStandaloneHost::Script lists_only() {
    FakeStandaloneHost::Script s;
    s.has_audio = false;
    s.has_midi = false;
    s.devices = {true, "Speakers", {"Speakers", "Headphones"}};
    s.rates = {44100, 48000, 96000};
    s.buffers = {std::nullopt, 64, 128, 256};
    s.midi_ports = {"Keys", "Pads"};
    return s;
}

// Runs each slot once and compares its answer together with the calls it caused. A row for a
// device setter expects an empty text: with no handle it must neither answer nor reach the host.
TEST_F(Bridge, AnswersOfEveryOperationWithoutTheStandaloneHost) {
    FakeStandaloneHost host(lists_only());
    const nimbo::EditorContext context(logging_ops(), bank);
    UiHostBridge bridge(context, *bank, macros, host);

    const ParamId level0 = ParamId::make(ParamKind::Level, 0);
    const ParamId pan1 = ParamId::make(ParamKind::Pan, 1);
    const ParamId freq01 = ParamId::make(ParamKind::FilterFreq, 0, 1);
    set_plain(level0, 100);
    // Lies halfway between two integers, so slot 6 shows the rounding by answering 3.
    set_plain(pan1, 2.5);
    set_plain(freq01, 1000);
    std::array<std::int32_t, kGlobalMacroCount> global{};
    // Only the last global value and the first sound value are set, so a reversed or shifted array
    // would show in the log.
    global[15] = 127;
    std::array<std::int32_t, kSoundMacroCount> sound{};
    sound[0] = 5;

    struct Row {
        int slot;
        std::function<std::string(UiHostBridge&)> run;  // the answer as text; "" for no answer
        std::string want;                               // the answer, then every call it made
    };
    // Operations without a result use the comma operator: the call runs first, then the empty
    // string is returned. The wanted numbers also show the ranges at work: a level of 63.5 is the
    // middle of its range, 200 lies above it and becomes 1, a pan of 0 sits in the centre, and
    // 30000 Hz ends at the top.
    const std::vector<Row> rows = {
        {0, [&](UiHostBridge& b) { return num(b.param(level0)); }, "100"},
        {1, [&](UiHostBridge& b) { return b.set_param(level0, 63.5), ""; }, "set_param(" + hid(level0) + ", 0.5)"},
        {2, [&](UiHostBridge& b) { return b.begin_edit(level0), ""; }, "begin_edit(" + hid(level0) + ")"},
        {3, [&](UiHostBridge& b) { return b.end_edit(level0), ""; }, "end_edit(" + hid(level0) + ")"},
        {4, [](UiHostBridge& b) { return std::to_string(b.sound_level(0)); }, "100"},
        {5, [](UiHostBridge& b) { return b.set_sound_level(0, 200), ""; }, "set_param(" + hid(level0) + ", 1)"},
        {6, [](UiHostBridge& b) { return std::to_string(b.sound_pan(1)); }, "3"},
        {7, [](UiHostBridge& b) { return b.set_sound_pan(1, 0), ""; }, "set_param(" + hid(pan1) + ", 0.5)"},
        {8, [](UiHostBridge& b) { return num(b.filter_freq(0, 1)); }, "1000"},
        {9, [](UiHostBridge& b) { return b.set_filter_freq(0, 1, 30000.0f), ""; }, "set_param(" + hid(freq01) + ", 1)"},
        {10, [](UiHostBridge& b) { return std::string(b.params_enabled() ? "true" : "false"); }, "true"},
        {11, [](UiHostBridge& b) { return num(b.host_tempo()); }, "133.5"},
        {12, [](UiHostBridge& b) { return std::string(b.host_playing() ? "true" : "false"); }, "true"},
        {13, [](UiHostBridge& b) { return std::string(b.request_resize(800, 600) ? "true" : "false"); },
         "true request_resize(800, 600)"},
        {14, [](UiHostBridge& b) { return std::string(b.has_midi_input() ? "true" : "false"); }, "false"},
        {15, [](UiHostBridge& b) { return list(b.midi_inputs()); }, "[Keys, Pads]"},
        {16, [](UiHostBridge& b) { return text(b.midi_input_choice()); }, "none"},
        {17, [](UiHostBridge& b) { return b.select_midi_input("Keys"), ""; }, ""},
        {18, [](UiHostBridge& b) { return b.set_midi_channel(3), ""; }, ""},
        {19, [](UiHostBridge& b) { return std::string(b.has_audio() ? "true" : "false"); }, "false"},
        {20, [](UiHostBridge& b) { return list(b.output_devices()); }, "[Speakers, Headphones]"},
        {21, [](UiHostBridge& b) { return text(b.output_device()); }, "none"},
        {22, [](UiHostBridge& b) { return b.select_output_device("Speakers"), ""; }, ""},
        {23, [](UiHostBridge& b) { return std::to_string(b.sample_rate()); }, "48000"},
        {24, [](UiHostBridge& b) { return b.set_sample_rate(96000), ""; }, ""},
        {25, [](UiHostBridge& b) { return list(b.sample_rate_choices()); }, "[44100, 48000, 96000]"},
        {26, [](UiHostBridge& b) { return text(b.buffer_size()); }, "none"},
        {27, [](UiHostBridge& b) { return b.set_buffer_size(true, 64), ""; }, ""},
        {28, [](UiHostBridge& b) { return list(b.buffer_size_choices()); }, "[none, 64, 128, 256]"},
        {29, [](UiHostBridge& b) { return std::to_string(b.output_channel_count()); }, "2"},
        {30, [](UiHostBridge& b) { return std::to_string(b.output_left()); }, "0"},
        {31, [](UiHostBridge& b) { return b.set_output_left(1), ""; }, ""},
        {32, [](UiHostBridge& b) { return std::to_string(b.output_right()); }, "1"},
        {33, [](UiHostBridge& b) { return b.set_output_right(0), ""; }, ""},
        {34, [](UiHostBridge& b) { return b.save_output_device("Speakers"), ""; }, ""},
        {35, [](UiHostBridge& b) { return b.save_sample_rate(44100), ""; }, ""},
        {36, [](UiHostBridge& b) { return b.save_buffer_size(true, 256), ""; }, ""},
        {37, [](UiHostBridge& b) { return b.save_output_channels(4, 5), ""; }, ""},
        {38, [](UiHostBridge& b) { return b.save_midi_input("*"), ""; }, ""},
        {39, [&](UiHostBridge& b) { return b.post_global_macros(global, 2.0), ""; },
         "post_global([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127], 2)"},
        {40, [&](UiHostBridge& b) { return b.post_sound_macros(3, sound, 0.0), ""; },
         "post_sound(3, [5, 0, 0, 0, 0, 0, 0, 0], 0)"},
    };

    std::set<int> slots;
    for (const Row& row : rows) {
        slots.insert(row.slot);
        // Both logs are emptied before the row runs, so a call is charged to the operation that
        // made it.
        context_calls.clear();
        macros.calls.clear();
        std::string got = row.run(bridge);
        // The order is fixed: context calls, then macro posts, then calls to the standalone host,
        // whatever order they were made in.
        Calls made = context_calls;
        made.insert(made.end(), macros.calls.begin(), macros.calls.end());
        const Calls to_host = host.take_calls();
        made.insert(made.end(), to_host.begin(), to_host.end());
        // The space goes in only when there is text before it: a resize gives "true
        // request_resize(800, 600)", an edit gives just its call.
        for (const std::string& call : made) got += (got.empty() ? "" : " ") + call;
        EXPECT_EQ(got, row.want) << "slot " << row.slot;
    }
    // The set drops duplicates, so 41 entries with 40 as the largest mean that no slot is missing
    // or listed twice.
    EXPECT_EQ(slots.size(), 41u);
    EXPECT_EQ(*slots.rbegin(), 40);

    // The choices are those of the system's default device, and the savers wrote the file.
    EXPECT_EQ(host.script().choice_lookups, (Calls{"rates:default", "buffers:default"}));
    // Holds what rows 34 to 38 saved. The whole object is compared, so a field that no saver
    // touched must still have its default after loading.
    Prefs saved;
    saved.audio_device_chosen = true;
    saved.audio_device = "Speakers";
    saved.sample_rate = 44100;
    saved.buffer_chosen = true;
    saved.buffer = 256;
    saved.left = 4;
    saved.right = 5;
    saved.midi_chosen = true;
    saved.midi_device = "*";
    EXPECT_EQ(Prefs::load(settings.prefs_file()), saved);
}

// With both handles present the answers come from the script instead of the fixed values, and each
// setter must reach its handle.
TEST_F(Bridge, DrivesTheStandaloneHandlesWithChannelsCapped) {
    FakeStandaloneHost::Script script = lists_only();
    script.has_audio = script.has_midi = true;
    script.current_device = "Headphones";
    script.current_rate = 44100;
    script.current_buffer = 128;
    // Both channels lie beyond the two-channel device, so each has to be capped to 1 when read.
    script.left = 7;
    script.right = 9;
    script.midi_selection = "Pads";
    FakeStandaloneHost host(script);
    const nimbo::EditorContext context(logging_ops(), bank);
    UiHostBridge bridge(context, *bank, macros, host);

    EXPECT_TRUE(bridge.has_audio());
    EXPECT_TRUE(bridge.has_midi_input());
    EXPECT_EQ(bridge.output_device(), "Headphones");
    EXPECT_EQ(bridge.sample_rate(), 44100u);
    EXPECT_EQ(bridge.buffer_size(), 128u);
    EXPECT_EQ(bridge.midi_input_choice(), "Pads");
    EXPECT_EQ(bridge.output_channel_count(), 2u);
    EXPECT_EQ(bridge.output_left(), 1u);  // both beyond a two-channel device
    EXPECT_EQ(bridge.output_right(), 1u);
    // The returned lists are not looked at; what counts is that the lookups name the device in
    // use, not the default one.
    bridge.sample_rate_choices();
    bridge.buffer_size_choices();
    EXPECT_EQ(host.script().choice_lookups, (Calls{"rates:Headphones", "buffers:Headphones"}));

    // Five is capped to 1, while the right channel's 1 is already in range and passes unchanged.
    bridge.set_output_left(5);
    bridge.set_output_right(1);
    bridge.select_output_device(std::nullopt);
    bridge.set_sample_rate(96000);
    // The 64 must be ignored here, because present is false; the next call passes the same number
    // and keeps it.
    bridge.set_buffer_size(false, 64);
    bridge.set_buffer_size(true, 64);
    bridge.select_midi_input("*");
    // Covers each case of the mapping: 0 for all channels, 1 for the first, 16 for the last, and
    // 200 beyond it, which is capped to 15 too.
    for (std::uint8_t channel : {0, 1, 16, 200}) bridge.set_midi_channel(channel);
    EXPECT_EQ(host.take_calls(),
              (Calls{"set_left_channel(1)", "set_right_channel(1)", "select_device(none)", "set_sample_rate(96000)",
                     "set_buffer_size(none)", "set_buffer_size(64)", "midi_select(*)", "midi_channel(omni)",
                     "midi_channel(0)", "midi_channel(15)", "midi_channel(15)"}));

    // A device that reports no channels still has a channel 0 to cap at.
    host.edit([](FakeStandaloneHost::Script& s) { s.channel_count = 0; });
    // The same bridge sees the edited count, because the cap is worked out on every call and not
    // remembered.
    EXPECT_EQ(bridge.output_left(), 0u);
    bridge.set_output_right(3);
    EXPECT_EQ(host.take_calls(), Calls{"set_right_channel(0)"});
}

// Checks the conversions on the way out of the bank, then that a setter leaves the bank to the
// host, then the answers without a transport.
TEST_F(Bridge, RoundsIntegerValuesHalfAwayAndReadsNoTransportAsStopped) {
    FakeStandaloneHost host(lists_only());
    const nimbo::EditorContext context(logging_ops(false), bank);
    UiHostBridge bridge(context, *bank, macros, host);

    struct Row {
        double pan;
        std::int32_t want;
    };
    // The first two rows are ties: rounding to the nearest even number would give 0 and 2, not -1
    // and 3. The other two show an ordinary nearest value and a whole number.
    for (const Row row : {Row{-0.5, -1}, Row{2.5, 3}, Row{-2.4, -2}, Row{63, 63}}) {
        set_plain(ParamId::make(ParamKind::Pan, 2), row.pan);
        EXPECT_EQ(bridge.sound_pan(2), row.want) << row.pan;
    }
    // Another tie, at the top of the range: rounding to even would give 126.
    set_plain(ParamId::make(ParamKind::Level, 5), 126.5);
    EXPECT_EQ(bridge.sound_level(5), 127);

    // The set value reaches the bank only through the host, which here keeps it.
    bridge.set_sound_level(5, -10);
    // A level of -10 is below the range, so the host is asked for 0.
    EXPECT_EQ(context_calls.back(), "set_param(" + hid(ParamId::make(ParamKind::Level, 5)) + ", 0)");
    // The logging host did not write the bank, so the old 126.5 is still there and reads as 127.
    EXPECT_EQ(bridge.sound_level(5), 127);

    EXPECT_EQ(bridge.host_tempo(), 0.0f);
    EXPECT_FALSE(bridge.host_playing());
}

}  // namespace
}  // namespace korvel
