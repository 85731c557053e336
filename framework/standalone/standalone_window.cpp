/*
 * Ties the editor, the preset menu, the key handler and the menu bar of one window to the handles
 * of the running host. Sizes flow both ways: a request from the editor waits in a shared cell
 * until the next frame, while a resize of the window goes straight to the editor. Both paths
 * compare against last_size_, so that a change is not echoed back and forth. Menu and key actions
 * end in short methods that forward to the transport, the devices, the MIDI handles or the
 * presets.
 */
#include "framework/standalone/standalone_window.h"

#include "framework/standalone/devices.h"
#include "framework/standalone/window_frame.h"

namespace nimbo {

// Without a plug-in the menu keeps the default bus layouts of MenuBarSetup.
MenuBarSetup StandaloneWindow::menu_setup(const WindowedSetup& setup) {
    MenuBarSetup menu;
    menu.has_inputs = setup.has_inputs;
    menu.channel_count = setup.output_channels;
    if (setup.plugin && setup.plugin->plugin) menu.bus_layouts = bus_layout_pairs(setup.plugin->plugin->bus_layouts());
    menu.midi_ports = setup.midi.port_count;
    menu.verbose = setup.verbose;
    return menu;
}

// Members initialise in declaration order: last_size_ asks editor_ for its size, so the setup must
// carry an editor. That editor has left the setup by the time menu_setup reads it. keys_ and menu_
// get the same keyboard_ flag, so a toggle from one is seen by the other.
StandaloneWindow::StandaloneWindow(WindowedSetup setup)
    : input_(setup.input),
      output_(setup.output),
      midi_(setup.midi),
      midi_stop_(setup.midi_stop),
      plugin_(setup.plugin),
      transport_(setup.transport),
      states_(setup.states),
      events_(setup.events),
      audio_(setup.audio),
      editor_(std::move(setup.editor)),
      presets_(PresetMenu::create(plugin_, setup.presets_dir,
                                  setup.save_dialog ? setup.save_dialog
                                                    : SaveDialog([](const SaveDialogRequest&) { return std::nullopt; }),
                                  setup.log)),
      keyboard_(std::make_shared<std::atomic<bool>>(setup.qwerty_keys)),
      last_size_(editor_->size()),
      has_inputs_(setup.has_inputs),
      keys_(*this, keyboard_, events_, setup.log, setup.verbose),
      menu_(*this, keyboard_, menu_setup(setup), setup.log) {}

StandaloneWindow::~StandaloneWindow() {
    editor_.reset();  // closes its child window
    if (midi_stop_) stop_midi_input(midi_stop_);
}

// The context holds the same pending_resize_ cell that on_frame takes from, which is how the
// editor's resize requests arrive there.
void StandaloneWindow::open_editor(ParentWindow parent) {
    auto context = build_host_context(plugin_, transport_, states_, pending_resize_);
    editor_->set_hosted(true);
    editor_->open(parent, std::move(context));
}

void StandaloneWindow::on_frame(const ResizeClient& resize) {
    if (const auto elapsed = frame_timer_.tick()) editor_->tick(*elapsed);
    // A request with a zero side, or for the size already in force, is dropped.
    const auto requested = take_pending_resize(*pending_resize_);
    if (!requested || requested->width == 0 || requested->height == 0 || *requested == last_size_) return;
    resize(*requested);
    last_size_ = *requested;
    editor_->set_size(requested->width, requested->height);
}

void StandaloneWindow::on_resize(std::uint32_t physical_width, std::uint32_t physical_height, double scale,
                                 const ResizeClient& resize) {
    // For example, 1200x780 physical pixels at scale 1.5 are 800x520 logical ones.
    const Size size = logical_size(physical_width, physical_height, scale);
    if (size.width == 0 || size.height == 0 || size == last_size_) return;
    // Stored before the editor is asked, so it stays at the window's size when the editor refuses.
    last_size_ = size;
    if (!editor_->set_size(size.width, size.height)) return;
    // The editor may have adjusted the size (an aspect ratio, its limits): the window follows it.
    const Size adjusted = editor_->size();
    // An editor that keeps 8:5 turns 800x520 into 800x500. Storing that before the resize call
    // makes the window's answering event equal to last_size_, which ends the exchange.
    if (adjusted != size && adjusted.width != 0 && adjusted.height != 0) {
        last_size_ = adjusted;
        resize(adjusted);
    }
}

bool StandaloneWindow::flip_playing() {
    transport_->toggle_playing();
    return transport_->is_playing();
}

std::vector<std::string> StandaloneWindow::input_device_names() {
    return audio_ ? device_names(*audio_, AudioDirection::Input).names : std::vector<std::string>{};
}

std::vector<std::string> StandaloneWindow::output_device_names() {
    return audio_ ? device_names(*audio_, AudioDirection::Output).names : std::vector<std::string>{};
}

// Without a shared filter cell this reads as kOmniCell, and set_channel_filter does nothing.
std::uint8_t StandaloneWindow::channel_filter() const {
    return midi_.channel_filter ? midi_.channel_filter->load() : MidiChannelFilter::kOmniCell;
}

void StandaloneWindow::set_channel_filter(std::uint8_t cell) {
    if (midi_.channel_filter) midi_.channel_filter->store(cell);
}

void StandaloneWindow::save() { presets_->save(); }
void StandaloneWindow::save_as() { presets_->save_as(); }

std::vector<std::string> StandaloneWindow::preset_labels() {
    std::vector<std::string> labels;
    for (PresetInfo& info : presets_->list()) labels.push_back(std::move(info.label));
    return labels;
}

void StandaloneWindow::load_preset_label(const std::string& label) { presets_->load_label(label); }
void StandaloneWindow::step_preset(int direction) { presets_->step(direction); }
std::string StandaloneWindow::save_label() { return presets_->save_label(); }
bool StandaloneWindow::has_current_preset() { return presets_->has_current(); }

}  // namespace nimbo
