// For tests of the standalone window: a windowed set-up around a test editor and a test
// plug-in, with control handles whose workers are absent.
#pragma once

#include <memory>
#include <utility>

#include "framework/standalone/standalone_window.h"
#include "framework/standalone/testing_editor.h"
#include "framework/standalone/testing_plugin.h"

namespace nimbo::testing {

inline WindowedSetup windowed_setup(std::unique_ptr<Editor> editor, HostLog log) {
    MidiControl midi{make_channel<MidiCommand>().first, std::make_shared<PortSelectionList>(1),
                     std::make_shared<MidiChannelFilterCell>(MidiChannelFilter::kOmniCell), 1, nullptr};
    WindowedSetup setup(InputControl(make_channel<InputCommand>().first), HostControl(make_channel<OutputCommand>().first),
                        std::move(midi));
    setup.midi_stop = std::make_shared<std::atomic<bool>>(false);
    setup.plugin = std::make_shared<SharedPlugin>();
    setup.plugin->plugin = std::make_unique<TestPlugin>(TestPlugin::Options{});
    setup.transport = std::make_shared<HostTransport>(120.0, 48000.0);
    setup.states = std::make_shared<StateQueue>(kStateQueueCapacity);
    setup.events = std::make_shared<EventQueue>(kEventQueueCapacity);
    setup.editor = std::move(editor);
    setup.title = "korVel";
    setup.verbose = true;
    setup.log = std::move(log);
    return setup;
}

}  // namespace nimbo::testing
