// The standalone window's menu bar as a platform-free model: Settings (toggles, devices,
// channel routings, bus layout, MIDI inputs and channel) and Presets. A backend shows the
// model, asks it to refresh a menu as the menu opens and hands it the chosen command.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/standalone/host_log.h"
#include "framework/standalone/keyboard.h"
#include "framework/standalone/routing.h"

namespace nimbo {

// Command identifiers. Each submenu owns a range of 256 (MIDI ports 64 each); the fillers cap
// their item counts so that no identifier leaves its range.
namespace menu_id {
inline constexpr std::uint16_t kMicInput = 0xC001;
inline constexpr std::uint16_t kAudioOutput = 0xC002;
inline constexpr std::uint16_t kComputerKeyboard = 0xC003;
inline constexpr std::uint16_t kInputDevice = 0xC100;
inline constexpr std::uint16_t kOutputDevice = 0xC200;
inline constexpr std::uint16_t kInputChannels = 0xC300;
inline constexpr std::uint16_t kOutputChannels = 0xC400;
inline constexpr std::uint16_t kBusLayout = 0xC500;
inline constexpr std::uint16_t kMidiChannel = 0xC600;
inline constexpr std::uint16_t kMidiOmni = 0xC6FF;
inline constexpr std::uint16_t kPreviousPreset = 0xC701;
inline constexpr std::uint16_t kNextPreset = 0xC702;
inline constexpr std::uint16_t kSavePreset = 0xC703;
inline constexpr std::uint16_t kSavePresetAs = 0xC704;
inline constexpr std::uint16_t kLoadPreset = 0xC800;
inline constexpr std::uint16_t kMidiPort = 0xC900;
inline constexpr std::uint16_t kMidiPortStride = 64;
}  // namespace menu_id

inline constexpr std::size_t kMaxMenuDevices = 256;
inline constexpr std::size_t kMaxMenuPresets = 256;
inline constexpr std::size_t kMaxMenuBusLayouts = 256;
inline constexpr std::size_t kMaxMenuMidiPorts = 16;
inline constexpr std::size_t kMaxMenuMidiDevices = 62;
// Channel items step their code by 2 per channel: 127 channels keep every code below 256.
inline constexpr std::size_t kMaxMenuChannels = 127;

struct MenuItem {
    enum class Kind : std::uint8_t { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    std::uint16_t id = 0;  // commands only; 0 for a placeholder
    std::string label;     // as shown; an "&" is a plain character
    bool checked = false;
    bool greyed = false;
    std::size_t submenu = 0;  // submenus only: index into MenuBar::menus
};

enum class MenuRole : std::uint8_t {
    Settings,
    InputDevice,
    OutputDevice,
    InputChannels,
    OutputChannels,
    BusLayout,
    MidiPort,
    MidiChannel,
    Presets,
    Load,
};

struct Menu {
    MenuRole role = MenuRole::Settings;
    std::size_t port = 0;  // MIDI port menus only
    std::string title;
    std::vector<MenuItem> items;
};

// What the menu reads and drives. Window thread.
class MenuServices : public WindowKeyActions {
public:
    virtual std::vector<std::string> input_device_names() = 0;
    virtual std::vector<std::string> output_device_names() = 0;
    virtual std::optional<std::string> input_device() const = 0;
    virtual std::optional<std::string> output_device() const = 0;
    virtual void select_input_device(const std::string& name) = 0;
    virtual void select_output_device(const std::string& name) = 0;
    virtual ChannelRouting input_routing() const = 0;
    virtual ChannelRouting output_routing() const = 0;
    virtual void set_input_routing(ChannelRouting routing) = 0;
    virtual void set_output_routing(ChannelRouting routing) = 0;
    virtual std::size_t bus_layout() const = 0;
    virtual void select_bus_layout(std::size_t index) = 0;
    virtual std::vector<std::string> midi_port_names() = 0;
    virtual std::optional<std::string> midi_port_selection(std::size_t port) const = 0;
    virtual void select_midi_port(std::size_t port, const std::optional<std::string>& text) = 0;
    virtual std::uint8_t channel_filter() const = 0;  // 255 for omni
    virtual void set_channel_filter(std::uint8_t cell) = 0;
    // The Presets menu.
    virtual std::vector<std::string> preset_labels() = 0;
    virtual void load_preset_label(const std::string& label) = 0;
    virtual void step_preset(int direction) = 0;
    virtual std::string save_label() = 0;
    virtual bool has_current_preset() = 0;
};

struct MenuBarSetup {
    bool has_inputs = false;
    std::size_t channel_count = 2;  // device channels offered in the channel menus
    std::vector<std::pair<std::uint16_t, std::uint16_t>> bus_layouts;  // (inputs, outputs)
    std::size_t midi_ports = 1;
    bool verbose = false;
};

class MenuBar {
public:
    MenuBar(MenuServices& services, KeyboardFlag keyboard, MenuBarSetup setup, HostLog log);

    // The menus of the bar, left to right, as indices into menus().
    const std::vector<std::size_t>& bar() const { return bar_; }
    const std::vector<Menu>& menus() const { return menus_; }
    std::optional<std::size_t> find(MenuRole role, std::size_t port = 0) const;

    // Brings the menu's items, check marks and labels up to date; call as it opens.
    void refresh(std::size_t menu);

    // Carries out a chosen command; false when no item of this menu bar owns the identifier.
    bool command(std::uint16_t id);

private:
    Menu& add_menu(MenuRole role, std::string title, std::size_t port = 0);
    void add_submenu(std::size_t parent, std::size_t child);
    void fill_load();
    void fill_devices(Menu& menu, const std::vector<std::string>& names, const std::optional<std::string>& current,
                      std::uint16_t base);
    void fill_channels(Menu& menu, ChannelRouting current, std::uint16_t base);
    std::optional<std::string> item_text(std::optional<std::size_t> menu, std::uint16_t id) const;
    bool channels_command(std::uint16_t id, std::uint16_t base, MenuRole role);
    bool midi_port_command(std::uint16_t id);
    void echo(const std::string& line) const;

    MenuServices& services_;
    KeyboardFlag keyboard_;
    MenuBarSetup setup_;
    HostLog log_;
    std::vector<Menu> menus_;
    std::vector<std::size_t> bar_;
};

// An item's label as a native menu takes it: every "&" doubled, so that none marks a mnemonic.
// A shortcut after a tab stays after it, shown as a label only.
std::string menu_text(std::string_view label);
// The label again from such a text: every "&&" back to "&".
std::string label_of_menu_text(std::string_view text);

// A routing as the echo lines write it: "Direct", "Stereo { base: 2 }", "Mono { base: 0 }",
// "Pair { left: 0, right: 3 }".
std::string routing_echo(ChannelRouting routing);

}  // namespace nimbo
