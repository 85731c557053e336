// The standalone window's event handler, without the platform: it owns the editor, drives its
// frames and sizes, turns keys into notes and shortcuts, and serves the menu bar through the
// host's control handles. A window backend feeds it. Window thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/editor.h"
#include "framework/core/frame_timer.h"
#include "framework/standalone/audio_host.h"
#include "framework/standalone/host_context.h"
#include "framework/standalone/host_control.h"
#include "framework/standalone/keyboard.h"
#include "framework/standalone/menu.h"
#include "framework/standalone/midi_worker.h"
#include "framework/standalone/preset_actions.h"

namespace nimbo {

// What the windowed run hands its window.
struct WindowedSetup {
    WindowedSetup(InputControl input_control, HostControl host_control, MidiControl midi_control)
        : input(std::move(input_control)), output(std::move(host_control)), midi(std::move(midi_control)) {}

    InputControl input;
    HostControl output;
    MidiControl midi;
    MidiStopFlag midi_stop;
    std::optional<std::filesystem::path> presets_dir;
    SharedPluginPtr plugin;
    std::shared_ptr<HostTransport> transport;
    std::shared_ptr<StateQueue> states;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<AudioHost> audio;  // for the device menus; none lists no devices
    std::unique_ptr<Editor> editor;
    std::string title;
    std::vector<std::string> icon;  // encoded images (PNG), one per size; none sets no icon
    std::uint16_t output_channels = 2;
    bool has_inputs = false;
    bool qwerty_keys = false;
    bool verbose = false;
    HostLog log;
    SaveDialog save_dialog;  // Save Preset As; none: the dialog never opens
};

class StandaloneWindow final : public MenuServices {
public:
    // Resizes the window so that the area below its menu bar is this many logical pixels.
    using ResizeClient = std::function<void(Size)>;

    explicit StandaloneWindow(WindowedSetup setup);
    // Closes the editor and tells the MIDI worker to stop.
    ~StandaloneWindow() override;

    // Opens the editor in the native parent, with the host context. Once, after the window exists.
    void open_editor(ParentWindow parent);

    void on_frame(const ResizeClient& resize);
    // The client area below the menu bar changed to this physical size at a scale factor.
    void on_resize(std::uint32_t physical_width, std::uint32_t physical_height, double scale,
                   const ResizeClient& resize);
    KeyAnswer on_key(const KeyEvent& event) { return keys_.on_key(event); }

    MenuBar& menu() { return menu_; }
    Editor& editor() { return *editor_; }
    Size last_size() const { return last_size_; }
    const KeyboardFlag& keyboard() const { return keyboard_; }

    // WindowKeyActions and MenuServices over the host's control handles.
    void save() override;
    void save_as() override;
    bool has_inputs() const override { return has_inputs_; }
    bool mic_enabled() const override { return input_.enabled(); }
    void set_mic_enabled(bool enabled) override { input_.set_enabled(enabled); }
    bool output_enabled() const override { return output_.output_enabled(); }
    void set_output_enabled(bool enabled) override { output_.set_output_enabled(enabled); }
    bool flip_playing() override;
    std::vector<std::string> input_device_names() override;
    std::vector<std::string> output_device_names() override;
    std::optional<std::string> input_device() const override { return input_.input_device(); }
    std::optional<std::string> output_device() const override { return output_.output_device(); }
    void select_input_device(const std::string& name) override { input_.select_device(name); }
    void select_output_device(const std::string& name) override { output_.select_device(name); }
    ChannelRouting input_routing() const override { return input_.routing(); }
    ChannelRouting output_routing() const override { return output_.routing(); }
    void set_input_routing(ChannelRouting routing) override { input_.set_routing(routing); }
    void set_output_routing(ChannelRouting routing) override { output_.set_routing(routing); }
    std::size_t bus_layout() const override { return output_.bus_layout(); }
    void select_bus_layout(std::size_t index) override { output_.select_bus_layout(index); }
    std::vector<std::string> midi_port_names() override { return midi_.port_names(); }
    std::optional<std::string> midi_port_selection(std::size_t port) const override { return midi_.port_selection(port); }
    void select_midi_port(std::size_t port, const std::optional<std::string>& text) override {
        midi_.select_port(port, text);
    }
    std::uint8_t channel_filter() const override;
    void set_channel_filter(std::uint8_t cell) override;
    std::vector<std::string> preset_labels() override;
    void load_preset_label(const std::string& label) override;
    void step_preset(int direction) override;
    std::string save_label() override;
    bool has_current_preset() override;

private:
    static MenuBarSetup menu_setup(const WindowedSetup& setup);

    InputControl input_;
    HostControl output_;
    MidiControl midi_;
    MidiStopFlag midi_stop_;
    SharedPluginPtr plugin_;
    std::shared_ptr<HostTransport> transport_;
    std::shared_ptr<StateQueue> states_;
    std::shared_ptr<EventQueue> events_;
    std::shared_ptr<AudioHost> audio_;
    std::unique_ptr<Editor> editor_;
    std::shared_ptr<PresetMenu> presets_;
    std::shared_ptr<PendingResize> pending_resize_ = std::make_shared<PendingResize>(0);
    KeyboardFlag keyboard_;
    FrameTimer frame_timer_;
    Size last_size_;
    bool has_inputs_ = false;
    WindowKeys keys_;
    MenuBar menu_;
};

}  // namespace nimbo
