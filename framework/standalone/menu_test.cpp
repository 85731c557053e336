/*
 * Checks the menu model with no window, audio device or MIDI port behind it. A fake service object
 * keeps the settings in plain fields, and a rig builds a menu bar over it with a shared keyboard
 * flag and a log sink. The tests either open a menu and compare its items as one line of text, or
 * send command identifiers and look at the fields and logged lines. A test that changes a field
 * opens the menu afterwards, because a refresh is what brings the items up to date.
 */
#include "framework/standalone/menu.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/standalone/testing_log.h"

namespace nimbo {
namespace {

// Setters write the same fields that the getters read, so a test can set a state before opening a
// menu and read back what a command asked for. Saves, loads and steps are only recorded, as counts
// and lists.
struct FakeServices : MenuServices {
    void save() override { ++saves; }
    void save_as() override { ++saves_as; }
    bool has_inputs() const override { return true; }
    bool mic_enabled() const override { return mic; }
    void set_mic_enabled(bool enabled) override { mic = enabled; }
    bool output_enabled() const override { return output; }
    void set_output_enabled(bool enabled) override { output = enabled; }
    bool flip_playing() override { return false; }
    std::vector<std::string> input_device_names() override { return inputs; }
    std::vector<std::string> output_device_names() override { return outputs; }
    std::optional<std::string> input_device() const override { return input; }
    std::optional<std::string> output_device() const override { return output_name; }
    void select_input_device(const std::string& name) override { input = name; }
    void select_output_device(const std::string& name) override { output_name = name; }
    ChannelRouting input_routing() const override { return in_routing; }
    ChannelRouting output_routing() const override { return out_routing; }
    void set_input_routing(ChannelRouting routing) override { in_routing = routing; }
    void set_output_routing(ChannelRouting routing) override { out_routing = routing; }
    std::size_t bus_layout() const override { return layout; }
    void select_bus_layout(std::size_t index) override { layout = index; }
    std::vector<std::string> midi_port_names() override { return midi_names; }
    std::optional<std::string> midi_port_selection(std::size_t port) const override {
        // A port that was not set reads as "*", the text for all devices, while a stored empty
        // optional means none. The two must stay apart: command 0xC940 stores "*" for port 1,
        // 0xC981 an empty optional for port 2.
        auto it = ports.find(port);
        return it == ports.end() ? std::optional<std::string>("*") : it->second;
    }
    void select_midi_port(std::size_t port, const std::optional<std::string>& text) override { ports[port] = text; }
    std::uint8_t channel_filter() const override { return filter; }
    void set_channel_filter(std::uint8_t cell) override { filter = cell; }
    std::vector<std::string> preset_labels() override { return presets; }
    void load_preset_label(const std::string& label) override { loaded.push_back(label); }
    void step_preset(int direction) override { steps.push_back(direction); }
    std::string save_label() override { return current ? "Save Preset (Kick.nimbopreset)" : "Save Preset"; }
    bool has_current_preset() override { return current; }

    int saves = 0, saves_as = 0;
    bool mic = false, output = true, current = false;
    std::vector<std::string> inputs{"Mic"}, outputs{"Speakers", "Rock & Roll"};
    std::optional<std::string> input, output_name;
    ChannelRouting in_routing, out_routing;
    std::size_t layout = 0;
    std::vector<std::string> midi_names{"Pads"};
    std::map<std::size_t, std::optional<std::string>> ports;
    std::uint8_t filter = 255;
    std::vector<std::string> presets;
    std::vector<std::string> loaded;
    std::vector<int> steps;
};

struct Rig {
    explicit Rig(MenuBarSetup setup) : keyboard(std::make_shared<std::atomic<bool>>(false)) {
        // The tests compare echo lines, so verbose is switched on for each setup. The bar is an
        // optional built in the body because this change has to come first.
        setup.verbose = true;
        bar.emplace(services, keyboard, setup, sink.log());
    }

    // Refreshes the menu as a backend does when it opens one. The reference points into the bar's
    // own list, so a later refresh changes what it shows. Role and port must name a menu that the
    // setup creates, since the index is dereferenced right after the check.
    const Menu& open(MenuRole role, std::size_t port = 0) {
        const auto index = bar->find(role, port);
        EXPECT_TRUE(index.has_value());
        bar->refresh(*index);
        return bar->menus()[*index];
    }

    FakeServices services;
    testing::LineSink sink;
    KeyboardFlag keyboard;
    // Declared last, so it is destroyed before the services it refers to.
    std::optional<MenuBar> bar;
};

MenuBarSetup setup_of(bool inputs, std::size_t channels, std::size_t layouts, std::size_t ports) {
    MenuBarSetup setup;
    setup.has_inputs = inputs;
    setup.channel_count = channels;
    // Layout i takes 2 * i inputs, so three layouts have 0, 2 and 4 inputs and their labels
    // differ.
    for (std::size_t i = 0; i < layouts; ++i) setup.bus_layouts.emplace_back(2 * i, 2);
    setup.midi_ports = ports;
    return setup;
}

// Labels in order, "-" for a separator, "[x]" after a checked item, "(grey)" after a greyed one.
std::string outline(const Menu& menu) {
    std::string out;
    for (const MenuItem& item : menu.items) {
        if (!out.empty()) out += " | ";
        if (item.kind == MenuItem::Kind::Separator) {
            out += "-";
            continue;
        }
        out += item.label;
        if (item.kind == MenuItem::Kind::Submenu) out += " >";
        if (item.checked) out += " [x]";
        if (item.greyed) out += " (grey)";
    }
    return out;
}

// Reads the menus without opening them, so this is what the constructor builds. Without inputs the
// mic toggle, input devices and input channels are absent; a single device channel removes both
// channel menus; one layout alone gets no Bus Layout menu; and with zero MIDI ports one MIDI Input
// menu remains.
TEST(MenuBar, SettingsItemsFollowThePlugin) {
    struct Case {
        const char* name;
        MenuBarSetup setup;
        std::string settings;
    };
    const Case cases[] = {
        {"instrument, stereo device", setup_of(false, 2, 1, 1),
         "Audio Output\tCtrl+O | Computer Keyboard\tCtrl+K | - | Output Device > | - | Output Channels > | - | "
         "MIDI Input > | MIDI Channel >"},
        {"mono device, inputs, two layouts, three ports", setup_of(true, 1, 2, 3),
         "Mic Input\tCtrl+I | Audio Output\tCtrl+O | Computer Keyboard\tCtrl+K | - | Input Device > | "
         "Output Device > | - | Bus Layout > | - | MIDI Input - Port 1 > | MIDI Input - Port 2 > | "
         "MIDI Input - Port 3 > | MIDI Channel >"},
        {"inputs, stereo device, no MIDI ports", setup_of(true, 2, 1, 0),
         "Mic Input\tCtrl+I | Audio Output\tCtrl+O | Computer Keyboard\tCtrl+K | - | Input Device > | "
         "Output Device > | - | Input Channels > | Output Channels > | - | MIDI Input > | MIDI Channel >"},
    };
    for (const Case& c : cases) {
        Rig rig(c.setup);
        const auto& menus = rig.bar->menus();
        ASSERT_EQ(rig.bar->bar().size(), 2u) << c.name;
        EXPECT_EQ(menus[rig.bar->bar()[0]].title, "Settings") << c.name;
        EXPECT_EQ(outline(menus[rig.bar->bar()[0]]), c.settings) << c.name;
        // Save Preset is not greyed yet although no preset is current; the Presets test sees it
        // greyed once the menu was opened.
        EXPECT_EQ(outline(menus[rig.bar->bar()[1]]),
                  "Load > | - | Previous Preset | Next Preset | - | Save Preset | Save Preset As...")
            << c.name;
    }
}

TEST(MenuBar, ChannelMenusListPairsAndMonoChannels) {
    Rig two(setup_of(false, 2, 1, 1));
    const Menu& menu = two.open(MenuRole::OutputChannels);
    EXPECT_EQ(outline(menu), "All channels (direct) [x] | - | Channels 1 & 2 | - | Channel 1 (mono) | Channel 2 (mono)");
    // Counted from 0, a pair starting at channel b has code 1 + 2 * b and a mono channel c has 2 +
    // 2 * c. The pair is therefore 1 and the mono items are 2 and 4; code 3 would be a pair
    // starting at the second channel, which is not listed.
    EXPECT_EQ(menu.items[2].id, 0xC401);
    EXPECT_EQ(menu.items[4].id, 0xC402);
    EXPECT_EQ(menu.items[5].id, 0xC404);

    // Five channels make two pairs, and the fifth appears as a mono item only. mono(4) counts from
    // 0 and so checks Channel 5.
    Rig five(setup_of(false, 5, 1, 1));
    five.services.out_routing = ChannelRouting::mono(4);
    EXPECT_EQ(outline(five.open(MenuRole::OutputChannels)),
              "All channels (direct) | - | Channels 1 & 2 | Channels 3 & 4 | - | Channel 1 (mono) | "
              "Channel 2 (mono) | Channel 3 (mono) | Channel 4 (mono) | Channel 5 (mono) [x]");

    // Channels 0 and 3 are not neighbours, so no item stands for this routing and nothing is
    // checked, not even the direct item.
    five.services.out_routing = ChannelRouting::pair(0, 3);
    for (const MenuItem& item : five.open(MenuRole::OutputChannels).items) EXPECT_FALSE(item.checked) << item.label;
}

TEST(MenuBar, ItemCountsStayInsideTheirIdentifierRanges) {
    MenuBarSetup setup = setup_of(true, 300, 300, 40);
    Rig rig(setup);
    rig.services.outputs.assign(400, "Out");
    rig.services.midi_names.assign(70, "Keys");
    rig.services.presets.assign(300, "Kit");
    struct Range {
        MenuRole role;
        std::size_t port;
        std::uint16_t first, last;
        std::size_t items;
    };
    // 127 channels give one direct item, 63 pairs and 127 mono items. Port p starts at 0xC900 + 64
    // * p, so port 15 runs from 0xCCC0 to 0xCCFF. All and None take two of the 64 identifiers,
    // which leaves 62 for devices.
    const Range ranges[] = {
        {MenuRole::OutputDevice, 0, 0xC200, 0xC2FF, 256},
        {MenuRole::InputChannels, 0, 0xC300, 0xC3FF, 1 + 63 + 127},
        {MenuRole::OutputChannels, 0, 0xC400, 0xC4FF, 1 + 63 + 127},
        {MenuRole::BusLayout, 0, 0xC500, 0xC5FF, 256},
        {MenuRole::MidiPort, 0, 0xC900, 0xC93F, 2 + 62},
        {MenuRole::MidiPort, 15, 0xCCC0, 0xCCFF, 2 + 62},
        {MenuRole::Presets, 0, 0xC701, 0xC704, 4},
        {MenuRole::Load, 0, 0xC800, 0xC8FF, 256},
    };
    for (const Range& r : ranges) {
        // A set drops repeats, so its size proves both the number of items and that no two share
        // an identifier.
        std::set<std::uint16_t> ids;
        for (const MenuItem& item : rig.open(r.role, r.port).items) {
            if (item.kind != MenuItem::Kind::Command) continue;
            EXPECT_GE(item.id, r.first) << item.label;
            EXPECT_LE(item.id, r.last) << item.label;
            ids.insert(item.id);
        }
        EXPECT_EQ(ids.size(), r.items) << static_cast<int>(r.role) << " port " << r.port;
    }
    EXPECT_FALSE(rig.bar->find(MenuRole::MidiPort, 16));
    EXPECT_TRUE(rig.sink.has("MIDI menu shows the first 16 of 40 input ports; route the rest with --midi-input\n"));
    EXPECT_TRUE(rig.sink.has("presets: showing first 256 of 300 in the Load menu\n"));
}

TEST(MenuBar, CommandsDriveTheControlsAndEcho) {
    Rig rig(setup_of(true, 4, 2, 3));
    // Device items are chosen by name, so their menus are filled first. Port 1 is not opened, yet
    // its All command works, as All needs no device name.
    for (MenuRole role : {MenuRole::InputDevice, MenuRole::OutputDevice, MenuRole::MidiPort}) rig.open(role);
    rig.open(MenuRole::MidiPort, 2);
    struct Case {
        std::uint16_t id;
        const char* echo;
    };
    // An identifier minus its base gives the choice. 0xC405 has the odd offset 5, so it is the
    // pair starting at (5 - 1) / 2 = 2, while 0xC302 is mono channel (2 - 2) / 2 = 0. 0xC981 has
    // offset 129 from 0xC900: port 129 / 64 = 2, item 129 % 64 = 1, which is None. Item 2, as in
    // 0xC902, is the first device.
    const Case cases[] = {
        {0xC001, "mic: ON (request, via menu)"},
        {0xC002, "output: OFF (request, via menu)"},
        {0xC003, "computer keyboard: ON (request, via menu)"},
        {0xC100, "input device: Mic"},
        {0xC201, "output device: Rock & Roll"},
        {0xC405, "output channels: Stereo { base: 2 }"},
        {0xC302, "input channels: Mono { base: 0 }"},
        {0xC300, "input channels: Direct"},
        {0xC501, "bus layout: 2 in / 2 out"},
        {0xC609, "midi channel: Channel(9)"},
        {0xC6FF, "midi channel: Omni"},
        {0xC940, "midi input (port 1): all"},
        {0xC981, "midi input (port 2): none"},
        {0xC902, "midi input (port 0): Pads"},
    };
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(rig.bar->command(c.id)) << std::hex << c.id;
        expected += std::string(c.echo) + "\n";
    }
    // The whole text must match, so each command logs exactly one line and opening the menus logs
    // nothing.
    EXPECT_EQ(rig.sink.text(), expected);
    const FakeServices& s = rig.services;
    EXPECT_TRUE(s.mic);
    EXPECT_FALSE(s.output);
    EXPECT_TRUE(rig.keyboard->load());
    EXPECT_EQ(s.input, "Mic");
    EXPECT_EQ(s.output_name, "Rock & Roll");
    EXPECT_EQ(s.out_routing, ChannelRouting::stereo(2));
    // Direct and omni were also the starting values. The log text above is what shows that a mono
    // channel and channel 9 were set in between.
    EXPECT_EQ(s.in_routing, ChannelRouting{});
    EXPECT_EQ(s.layout, 1u);
    EXPECT_EQ(s.filter, 255);
    EXPECT_EQ(s.ports.at(1), "*");
    EXPECT_EQ(s.ports.at(2), std::nullopt);
    EXPECT_EQ(s.ports.at(0), "Pads");

    // The check marks show the requested state at once.
    const Menu& settings = rig.bar->menus()[rig.bar->bar()[0]];
    EXPECT_TRUE(settings.items[0].checked);
    EXPECT_FALSE(settings.items[1].checked);
    EXPECT_TRUE(settings.items[2].checked);
}

TEST(MenuBar, CommandsOfMissingMenusAreNotHandled) {
    Rig rig(setup_of(false, 1, 1, 1));
    // This setup has no inputs, one device channel and one layout, so the menus behind the first
    // identifiers do not exist. 0xC705 follows the last Presets command, 0xC704, and 0xCD00
    // follows the last identifier of port 15, 0xCCFF.
    for (std::uint16_t id : {0xC001, 0xC100, 0xC300, 0xC401, 0xC500, 0xC705, 0xCD00, 0x0001}) {
        EXPECT_FALSE(rig.bar->command(static_cast<std::uint16_t>(id))) << std::hex << id;
    }
    // Items that exist but whose text is gone count as handled and do nothing.
    EXPECT_TRUE(rig.bar->command(0xC2FF));
    EXPECT_TRUE(rig.bar->command(0xC8FF));
    EXPECT_FALSE(rig.services.output_name);
    EXPECT_TRUE(rig.services.loaded.empty());
}

TEST(MenuBar, MenusShowTheCurrentState) {
    Rig rig(setup_of(false, 2, 3, 1));
    rig.services.output_name = "Rock & Roll";
    rig.services.layout = 2;
    // The filter counts channels from 0 and the label from 1, so 9 is shown as Channel 10.
    rig.services.filter = 9;
    rig.services.ports[0] = "Pads";
    EXPECT_EQ(outline(rig.open(MenuRole::OutputDevice)), "Speakers | Rock & Roll [x]");
    EXPECT_EQ(outline(rig.open(MenuRole::BusLayout)), "0 in / 2 out | 2 in / 2 out | 4 in / 2 out [x]");
    EXPECT_EQ(outline(rig.open(MenuRole::MidiPort)), "All | None | - | Pads [x]");
    const std::string channels = outline(rig.open(MenuRole::MidiChannel));
    EXPECT_EQ(channels.substr(0, 34), "Omni (all channels) | - | Channel ");
    EXPECT_NE(channels.find("Channel 10 [x]"), std::string::npos);
    rig.services.outputs.clear();
    EXPECT_EQ(outline(rig.open(MenuRole::OutputDevice)), "(no devices) (grey)");

    rig.services.output = false;
    rig.keyboard->store(true);
    EXPECT_EQ(outline(rig.open(MenuRole::Settings)).substr(0, 54),
              "Audio Output\tCtrl+O | Computer Keyboard\tCtrl+K [x] | -");
}

TEST(MenuBar, PresetsMenu) {
    Rig rig(setup_of(false, 2, 1, 1));
    EXPECT_EQ(outline(rig.bar->menus()[*rig.bar->find(MenuRole::Load)]), "(no presets) (grey)");
    EXPECT_EQ(outline(rig.open(MenuRole::Presets)),
              "Load > | - | Previous Preset | Next Preset | - | Save Preset (grey) | Save Preset As...");

    rig.services.presets = {"Drums / Kick", "Snare & Clap", "Drums / Kick"};
    rig.services.current = true;
    EXPECT_EQ(outline(rig.open(MenuRole::Presets)),
              "Load > | - | Previous Preset | Next Preset | - | Save Preset (Kick.nimbopreset) | Save Preset As...");
    // Load was not opened itself: opening Presets filled it as well. Equal labels stay separate
    // items in the given order.
    EXPECT_EQ(outline(rig.bar->menus()[*rig.bar->find(MenuRole::Load)]), "Drums / Kick | Snare & Clap | Drums / Kick");

    for (std::uint16_t id : {0xC801, 0xC701, 0xC702, 0xC703, 0xC704}) EXPECT_TRUE(rig.bar->command(id));
    EXPECT_EQ(rig.services.loaded, std::vector<std::string>{"Snare & Clap"});
    EXPECT_EQ(rig.services.steps, (std::vector<int>{-1, 1}));
    EXPECT_EQ(rig.services.saves, 1);
    EXPECT_EQ(rig.services.saves_as, 1);
    EXPECT_EQ(rig.sink.text(), "");  // the preset actions speak for themselves
}

TEST(MenuText, AmpersandsAreDoubledAndComeBack) {
    struct Case {
        std::string_view label, text;
    };
    const Case cases[] = {
        {"Channels 1 & 2", "Channels 1 && 2"},
        {"Mic Input\tCtrl+I", "Mic Input\tCtrl+I"},  // the shortcut stays after its tab
        {"Rock && Roll\tCtrl+&", "Rock &&&& Roll\tCtrl+&&"},
        {"&", "&&"},
        {"&&&", "&&&&&&"},
        {"Caf\xc3\xa9 & B\xc3\xa4r", "Caf\xc3\xa9 && B\xc3\xa4r"},
        {"", ""},
    };
    // Each pair is checked in both directions, so the second function has to undo the first
    // exactly: two "&" become four and then two again.
    for (const Case& c : cases) {
        EXPECT_EQ(menu_text(c.label), c.text) << c.label;
        EXPECT_EQ(label_of_menu_text(c.text), c.label) << c.text;
    }
    // A lone "&" in a native text (a mnemonic someone else set) is kept as it is.
    EXPECT_EQ(label_of_menu_text("&File & more"), "&File & more");
}

}  // namespace
}  // namespace nimbo
