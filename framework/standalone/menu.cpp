/*
 * Keeps a menu bar as plain data and turns chosen item ids back into calls on the services. The
 * constructor lays out the menus once, linking submenus by index; refresh brings one menu up to
 * date with the services, and command carries out an id. An entry's id is its menu's base plus an
 * offset, so command can work out both menu and entry from the number. Devices and presets are
 * then looked up by the label stored in the item, so a choice means the name last filled in, even
 * if the services' list has changed since.
 */
#include "framework/standalone/menu.h"

#include <algorithm>

#include "framework/standalone/midi_events.h"

namespace nimbo {

namespace {

const char* on_off(bool state) { return state ? "ON" : "OFF"; }

// The kind is left at MenuItem's default; set_check and item_text find the item only if that
// default is Command.
MenuItem command_item(std::uint16_t id, std::string label) {
    MenuItem item;
    item.id = id;
    item.label = std::move(label);
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

// Takes id 0 instead of the menu's base, so looking up a nonzero entry id can't return "(no
// devices)" as if it were a name.
MenuItem placeholder(std::string label) {
    MenuItem item = command_item(0, std::move(label));
    item.greyed = true;
    return item;
}

// Separators and submenus are passed over because they are given no id of their own. An id that is
// not in the menu changes nothing.
void set_check(Menu& menu, std::uint16_t id, bool checked) {
    for (MenuItem& item : menu.items) {
        if (item.kind == MenuItem::Kind::Command && item.id == id) item.checked = checked;
    }
}

// The sum is cut to 16 bits and must stay clear of the next menu's ids, so callers bound the
// offset first, by a kMaxMenu limit or a fixed count.
std::uint16_t id_at(std::uint16_t base, std::size_t offset) { return static_cast<std::uint16_t>(base + offset); }

}  // namespace

// Doubles each "&", because Win32 menu text takes a single one as the mark of an access key: "Drum
// & Bass" becomes "Drum && Bass".
std::string menu_text(std::string_view label) {
    std::string text;
    text.reserve(label.size());
    for (const char c : label) {
        text += c;
        if (c == '&') text += '&';
    }
    return text;
}

// Undoes menu_text by skipping the second "&" of each pair. A lone "&" is kept, so "A&B" and
// "A&&B" both give "A&B".
std::string label_of_menu_text(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        label += text[i];
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
    }
    return label;
}

// Bases count from 0 while menu labels count from 1: "Channels 3 & 4" is echoed as "Stereo { base:
// 2 }". The outer braces survive fill_in because only an empty pair counts as a hole.
std::string routing_echo(ChannelRouting routing) {
    switch (routing.kind) {
        case ChannelRouting::Kind::Direct: return "Direct";
        case ChannelRouting::Kind::Stereo: return fill_in("Stereo { base: {} }", routing.base);
        case ChannelRouting::Kind::Mono: return fill_in("Mono { base: {} }", routing.base);
        case ChannelRouting::Kind::Pair: return fill_in("Pair { left: {}, right: {} }", routing.left, routing.right);
    }
    return "Direct";
}

MenuBar::MenuBar(MenuServices& services, KeyboardFlag keyboard, MenuBarSetup setup, HostLog log)
    : services_(services), keyboard_(std::move(keyboard)), setup_(std::move(setup)), log_(std::move(log)) {
    const bool inputs = setup_.has_inputs;
    const std::size_t settings = menus_.size();
    add_menu(MenuRole::Settings, "Settings");
    bar_.push_back(settings);
    // Looks the menu up by index on each call. A reference taken here could dangle once add_menu
    // grows menus_.
    auto append = [this, settings](MenuItem item) { menus_[settings].items.push_back(std::move(item)); };

    if (inputs) append(command_item(menu_id::kMicInput, "Mic Input\tCtrl+I"));
    append(command_item(menu_id::kAudioOutput, "Audio Output\tCtrl+O"));
    append(command_item(menu_id::kComputerKeyboard, "Computer Keyboard\tCtrl+K"));
    append(separator());
    if (inputs) {
        add_menu(MenuRole::InputDevice, "Input Device");
        add_submenu(settings, menus_.size() - 1);
    }
    add_menu(MenuRole::OutputDevice, "Output Device");
    add_submenu(settings, menus_.size() - 1);
    // A single channel or a single bus layout leaves nothing to choose, so those menus are not
    // created, and command then answers false for their ids.
    if (setup_.channel_count >= 2) {
        append(separator());
        if (inputs) {
            add_menu(MenuRole::InputChannels, "Input Channels");
            add_submenu(settings, menus_.size() - 1);
        }
        add_menu(MenuRole::OutputChannels, "Output Channels");
        add_submenu(settings, menus_.size() - 1);
    }
    if (setup_.bus_layouts.size() >= 2) {
        append(separator());
        add_menu(MenuRole::BusLayout, "Bus Layout");
        add_submenu(settings, menus_.size() - 1);
    }
    append(separator());
    // Zero ports still gets one port menu. With 0 or 1 the title is plain "MIDI Input"; from 2 on,
    // titles are numbered from 1, while the stored port counts from 0.
    const std::size_t ports = std::max<std::size_t>(setup_.midi_ports, 1);
    const std::size_t shown = std::min(ports, kMaxMenuMidiPorts);
    if (ports > kMaxMenuMidiPorts) {
        echo(fill_in("MIDI menu shows the first {} of {} input ports; route the rest with --midi-input",
                     kMaxMenuMidiPorts, ports));
    }
    for (std::size_t p = 0; p < shown; ++p) {
        add_menu(MenuRole::MidiPort, ports == 1 ? "MIDI Input" : fill_in("MIDI Input - Port {}", p + 1), p);
        add_submenu(settings, menus_.size() - 1);
    }
    add_menu(MenuRole::MidiChannel, "MIDI Channel");
    add_submenu(settings, menus_.size() - 1);

    const std::size_t presets = menus_.size();
    add_menu(MenuRole::Presets, "Presets");
    bar_.push_back(presets);
    add_menu(MenuRole::Load, "Load");
    add_submenu(presets, menus_.size() - 1);
    // Taken after the last add_menu, so menus_ no longer grows while this reference is in use.
    auto& items = menus_[presets].items;
    items.push_back(separator());
    items.push_back(command_item(menu_id::kPreviousPreset, "Previous Preset"));
    items.push_back(command_item(menu_id::kNextPreset, "Next Preset"));
    items.push_back(separator());
    items.push_back(command_item(menu_id::kSavePreset, "Save Preset"));
    items.push_back(command_item(menu_id::kSavePresetAs, "Save Preset As..."));
    // Fills Load now so that its entries exist before the first refresh.
    fill_load();
}

// Use the returned reference before the next add_menu, which may move the menus.
Menu& MenuBar::add_menu(MenuRole role, std::string title, std::size_t port) {
    Menu& menu = menus_.emplace_back();
    menu.role = role;
    menu.port = port;
    menu.title = std::move(title);
    return menu;
}

// Copies the child's title and stores its index, so the child must be added and titled first.
void MenuBar::add_submenu(std::size_t parent, std::size_t child) {
    MenuItem item;
    item.kind = MenuItem::Kind::Submenu;
    item.label = menus_[child].title;
    item.submenu = child;
    menus_[parent].items.push_back(std::move(item));
}

// An empty result means this setup has no such menu, which is how command turns down ids for menus
// that were left out. The port tells the MIDI port menus apart, as they share one role.
std::optional<std::size_t> MenuBar::find(MenuRole role, std::size_t port) const {
    for (std::size_t i = 0; i < menus_.size(); ++i) {
        if (menus_[i].role == role && menus_[i].port == port) return i;
    }
    return std::nullopt;
}

void MenuBar::echo(const std::string& line) const {
    if (setup_.verbose && log_) log_(line + "\n");
}

// Runs from the constructor and whenever Presets is refreshed. Ids are positions in the current
// list, so old items are cleared first, even when there are no presets left.
void MenuBar::fill_load() {
    const auto load = find(MenuRole::Load);
    if (!load) return;
    Menu& menu = menus_[*load];
    const std::vector<std::string> labels = services_.preset_labels();
    menu.items.clear();
    if (labels.empty()) {
        menu.items.push_back(placeholder("(no presets)"));
        return;
    }
    const std::size_t shown = std::min(labels.size(), kMaxMenuPresets);
    for (std::size_t i = 0; i < shown; ++i) menu.items.push_back(command_item(id_at(menu_id::kLoadPreset, i), labels[i]));
    if (labels.size() > kMaxMenuPresets) {
        echo(fill_in("presets: showing first {} of {} in the Load menu", kMaxMenuPresets, labels.size()));
    }
}

// Ticks by name, not position: without a current device nothing is ticked, and two devices of the
// same name are ticked together.
void MenuBar::fill_devices(Menu& menu, const std::vector<std::string>& names, const std::optional<std::string>& current,
                           std::uint16_t base) {
    menu.items.clear();
    if (names.empty()) {
        menu.items.push_back(placeholder("(no devices)"));
        return;
    }
    const std::size_t shown = std::min(names.size(), kMaxMenuDevices);
    for (std::size_t i = 0; i < shown; ++i) {
        MenuItem item = command_item(id_at(base, i), names[i]);
        item.checked = current && *current == names[i];
        menu.items.push_back(std::move(item));
    }
}

// Offsets from the base interleave the two kinds: 0 is direct, odd ones are stereo pairs, even
// ones from 2 up are mono. With 4 channels the pairs get 1 and 5 and the mono entries 2, 4, 6 and
// 8. channels_command reverses this, so change both together.
void MenuBar::fill_channels(Menu& menu, ChannelRouting current, std::uint16_t base) {
    using Kind = ChannelRouting::Kind;
    const std::size_t count = std::min(setup_.channel_count, kMaxMenuChannels);
    menu.items.clear();
    MenuItem direct = command_item(base, "All channels (direct)");
    direct.checked = current.kind == Kind::Direct;
    menu.items.push_back(std::move(direct));
    menu.items.push_back(separator());
    if (count >= 2) {
        // Pairs start at odd channels and need a partner: of 5 channels, 1 & 2 and 3 & 4 are
        // paired, and 5 appears as mono alone.
        for (std::size_t i = 1; i < count; i += 2) {
            MenuItem item = command_item(id_at(base, 2 * (i - 1) + 1), fill_in("Channels {} & {}", i, i + 1));
            // A stereo routing with an odd base, or a Pair routing, has no entry here, so nothing
            // is ticked for it.
            item.checked = current.kind == Kind::Stereo && current.base == i - 1;
            menu.items.push_back(std::move(item));
        }
        menu.items.push_back(separator());
    }
    for (std::size_t i = 1; i <= count; ++i) {
        MenuItem item = command_item(id_at(base, 2 * i), fill_in("Channel {} (mono)", i));
        item.checked = current.kind == Kind::Mono && current.base == i - 1;
        menu.items.push_back(std::move(item));
    }
}

// Settings keeps its items and just has its ticks renewed; the device, channel, layout and MIDI
// menus are cleared and rebuilt. An index past the end is ignored.
void MenuBar::refresh(std::size_t index) {
    if (index >= menus_.size()) return;
    Menu& menu = menus_[index];
    switch (menu.role) {
        case MenuRole::Settings:
            if (setup_.has_inputs) set_check(menu, menu_id::kMicInput, services_.mic_enabled());
            set_check(menu, menu_id::kAudioOutput, services_.output_enabled());
            // The flag is shared and can change outside this class, so the tick is read afresh.
            set_check(menu, menu_id::kComputerKeyboard, keyboard_->load());
            break;
        case MenuRole::InputDevice:
            fill_devices(menu, services_.input_device_names(), services_.input_device(), menu_id::kInputDevice);
            break;
        case MenuRole::OutputDevice:
            fill_devices(menu, services_.output_device_names(), services_.output_device(), menu_id::kOutputDevice);
            break;
        case MenuRole::InputChannels: fill_channels(menu, services_.input_routing(), menu_id::kInputChannels); break;
        case MenuRole::OutputChannels: fill_channels(menu, services_.output_routing(), menu_id::kOutputChannels); break;
        case MenuRole::BusLayout: {
            const std::size_t current = services_.bus_layout();
            const std::size_t shown = std::min(setup_.bus_layouts.size(), kMaxMenuBusLayouts);
            menu.items.clear();
            for (std::size_t i = 0; i < shown; ++i) {
                const auto [ins, outs] = setup_.bus_layouts[i];
                MenuItem item = command_item(id_at(menu_id::kBusLayout, i), fill_in("{} in / {} out", ins, outs));
                item.checked = i == current;
                menu.items.push_back(std::move(item));
            }
            break;
        }
        case MenuRole::MidiPort: {
            // Each port owns kMidiPortStride ids: 0 is All, 1 is None, and devices start at 2, so
            // the second device of port 0 is kMidiPort + 3. The stride must be at least
            // kMaxMenuMidiDevices + 2, or a port's last devices would be taken for the next
            // port's.
            const std::uint16_t base = id_at(menu_id::kMidiPort, menu_id::kMidiPortStride * menu.port);
            const std::optional<std::string> current = services_.midi_port_selection(menu.port);
            const std::vector<std::string> names = services_.midi_port_names();
            menu.items.clear();
            MenuItem all = command_item(base, "All");
            // "*" stands for all devices, an empty optional for none, and other text for one
            // device by name. A selected device that is not listed leaves everything unticked.
            all.checked = current == "*";
            menu.items.push_back(std::move(all));
            MenuItem none = command_item(id_at(base, 1), "None");
            none.checked = !current;
            menu.items.push_back(std::move(none));
            if (!names.empty()) {
                menu.items.push_back(separator());
                const std::size_t shown = std::min(names.size(), kMaxMenuMidiDevices);
                for (std::size_t i = 0; i < shown; ++i) {
                    MenuItem item = command_item(id_at(base, 2 + i), names[i]);
                    item.checked = current && *current == names[i];
                    menu.items.push_back(std::move(item));
                }
            }
            break;
        }
        case MenuRole::MidiChannel: {
            const std::uint8_t filter = services_.channel_filter();
            menu.items.clear();
            MenuItem omni = command_item(menu_id::kMidiOmni, "Omni (all channels)");
            // Values 0 to 15 pick one channel, counted from 0, so 9 ticks "Channel 10"; anything
            // higher means omni.
            omni.checked = filter > 15;
            menu.items.push_back(std::move(omni));
            menu.items.push_back(separator());
            for (std::uint8_t n = 0; n < 16; ++n) {
                MenuItem item = command_item(id_at(menu_id::kMidiChannel, n), fill_in("Channel {}", n + 1));
                item.checked = filter == n;
                menu.items.push_back(std::move(item));
            }
            break;
        }
        case MenuRole::Presets: {
            // Load is refilled together with its parent. Save Preset is the one item here whose
            // label and greyed state follow the services.
            fill_load();
            const std::string label = services_.save_label();
            const bool enabled = services_.has_current_preset();
            for (MenuItem& item : menus_[index].items) {
                if (item.kind != MenuItem::Kind::Command || item.id != menu_id::kSavePreset) continue;
                item.label = label;
                item.greyed = !enabled;
            }
            break;
        }
        // The Presets case fills this menu; refreshing it alone leaves its items and their ids as
        // they are.
        case MenuRole::Load: break;
    }
}

// Takes an optional menu so that find's result can be passed straight in. An item with an empty
// label counts as not found.
std::optional<std::string> MenuBar::item_text(std::optional<std::size_t> menu, std::uint16_t id) const {
    if (!menu) return std::nullopt;
    for (const MenuItem& item : menus_[*menu].items) {
        if (item.kind == MenuItem::Kind::Command && item.id == id && !item.label.empty()) return item.label;
    }
    return std::nullopt;
}

bool MenuBar::channels_command(std::uint16_t id, std::uint16_t base, MenuRole role) {
    const auto menu = find(role);
    if (!menu) return false;
    // Reverses fill_channels: offset 5 is stereo with base (5 - 1) / 2 = 2, "Channels 3 & 4";
    // offset 4 is mono with base (4 - 2) / 2 = 1, "Channel 2 (mono)". Offset 0 keeps the default
    // routing.
    const std::size_t code = id - base;
    ChannelRouting routing;
    if (code % 2 == 1) {
        routing = ChannelRouting::stereo((code - 1) / 2);
    } else if (code != 0) {
        routing = ChannelRouting::mono((code - 2) / 2);
    }
    if (role == MenuRole::InputChannels) {
        services_.set_input_routing(routing);
        echo("input channels: " + routing_echo(routing));
    } else {
        services_.set_output_routing(routing);
        echo("output channels: " + routing_echo(routing));
    }
    return true;
}

// Expects an id of at least kMidiPort, which command checks before calling. Division gives the
// port and the remainder the entry within it. The echoed port counts from 0, unlike the menu
// titles.
bool MenuBar::midi_port_command(std::uint16_t id) {
    const std::size_t port = (id - menu_id::kMidiPort) / menu_id::kMidiPortStride;
    const std::size_t k = (id - menu_id::kMidiPort) % menu_id::kMidiPortStride;
    if (k == 0) {
        services_.select_midi_port(port, std::string("*"));
        echo(fill_in("midi input (port {}): all", port));
        return true;
    }
    if (k == 1) {
        services_.select_midi_port(port, std::nullopt);
        echo(fill_in("midi input (port {}): none", port));
        return true;
    }
    const auto menu = find(MenuRole::MidiPort, port);
    if (!menu) return false;
    // A device entry that is no longer in the menu selects nothing, yet the id still counts as
    // handled.
    if (auto text = item_text(menu, id)) {
        services_.select_midi_port(port, *text);
        echo(fill_in("midi input (port {}): {}", port, *text));
    }
    return true;
}

// Gives true when the id belongs to this menu bar, even if its entry turns out to be gone, and
// false when the caller should look elsewhere.
bool MenuBar::command(std::uint16_t id) {
    // Shows the requested state at once; the next refresh of Settings replaces it with what the
    // services report.
    auto toggled = [this](std::uint16_t item, bool state) {
        if (const auto settings = find(MenuRole::Settings)) set_check(menus_[*settings], item, state);
    };
    // Keeps the high byte, which equals the base for menus that start on a multiple of 256.
    // Subtracting it from the id leaves the entry's offset, 0 to 255.
    const std::uint16_t range = id & 0xFF00;
    if (id == menu_id::kMicInput) {
        if (!setup_.has_inputs) return false;
        const bool state = !services_.mic_enabled();
        services_.set_mic_enabled(state);
        toggled(id, state);
        echo(fill_in("mic: {} (request, via menu)", on_off(state)));
        return true;
    }
    if (id == menu_id::kAudioOutput) {
        const bool state = !services_.output_enabled();
        services_.set_output_enabled(state);
        toggled(id, state);
        echo(fill_in("output: {} (request, via menu)", on_off(state)));
        return true;
    }
    if (id == menu_id::kComputerKeyboard) {
        const bool state = !keyboard_->load();
        keyboard_->store(state);
        toggled(id, state);
        echo(fill_in("computer keyboard: {} (request, via menu)", on_off(state)));
        return true;
    }
    if (range == menu_id::kInputDevice || range == menu_id::kOutputDevice) {
        const bool input = range == menu_id::kInputDevice;
        const auto menu = find(input ? MenuRole::InputDevice : MenuRole::OutputDevice);
        if (!menu) return false;
        if (auto name = item_text(menu, id)) {
            if (input) {
                services_.select_input_device(*name);
            } else {
                services_.select_output_device(*name);
            }
            echo(fill_in(input ? "input device: {}" : "output device: {}", *name));
        }
        return true;
    }
    if (range == menu_id::kInputChannels) return channels_command(id, range, MenuRole::InputChannels);
    if (range == menu_id::kOutputChannels) return channels_command(id, range, MenuRole::OutputChannels);
    if (range == menu_id::kBusLayout) {
        if (!find(MenuRole::BusLayout)) return false;
        const std::size_t index = id - range;
        // An index past the list does nothing but is still reported as handled.
        if (index < setup_.bus_layouts.size()) {
            services_.select_bus_layout(index);
            const auto [ins, outs] = setup_.bus_layouts[index];
            echo(fill_in("bus layout: {} in / {} out", ins, outs));
        }
        return true;
    }
    if (range == menu_id::kMidiChannel) {
        const std::uint8_t low = id & 0xFF;
        // Offsets 0 to 15 are single channels; every other id in this range selects omni.
        const auto filter = low <= 15 ? MidiChannelFilter::only(low) : MidiChannelFilter::omni();
        services_.set_channel_filter(filter.to_cell());
        echo("midi channel: " + filter.debug_text());
        return true;
    }
    switch (id) {
        case menu_id::kPreviousPreset: services_.step_preset(-1); return true;
        case menu_id::kNextPreset: services_.step_preset(1); return true;
        case menu_id::kSavePreset: services_.save(); return true;
        case menu_id::kSavePresetAs: services_.save_as(); return true;
        default: break;
    }
    if (range == menu_id::kLoadPreset) {
        if (auto label = item_text(find(MenuRole::Load), id)) services_.load_preset_label(*label);
        return true;
    }
    // MIDI port ids form one run of kMidiPortStride ids per port, so they are tested as an
    // interval with an exclusive end. The end is 32 bits wide so that it can lie past the largest
    // 16-bit id.
    const std::uint32_t port_end = menu_id::kMidiPort + menu_id::kMidiPortStride * kMaxMenuMidiPorts;
    if (id >= menu_id::kMidiPort && id < port_end) return midi_port_command(id);
    return false;
}

}  // namespace nimbo
