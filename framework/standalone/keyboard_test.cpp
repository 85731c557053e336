/*
 * Tests the key-to-note mapping and the window key handler. A rig joins the handler to fake
 * actions, a log sink and an event queue; tests feed it presses and releases, then compare the
 * queue, the log text or the fake's state with what they expect. Reading the queue empties it, so
 * a later check sees just the events sent since.
 */
#include "framework/standalone/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/standalone/testing_log.h"

namespace nimbo {
namespace {

// Counts the saves and keeps the toggles as plain flags, so a test can set the starting state and
// read the effect directly.
struct FakeActions : WindowKeyActions {
    void save() override { ++saves; }
    void save_as() override { ++saves_as; }
    bool has_inputs() const override { return inputs; }
    bool mic_enabled() const override { return mic; }
    void set_mic_enabled(bool enabled) override { mic = enabled; }
    bool output_enabled() const override { return output; }
    void set_output_enabled(bool enabled) override { output = enabled; }
    bool flip_playing() override { return playing = !playing; }

    int saves = 0, saves_as = 0;
    bool inputs = false, mic = false, output = true, playing = false;
};

// A note as the keyboard sent it: +note for a note-on, -note for a note-off.
struct Sent {
    int note;
    int velocity;
    bool operator==(const Sent&) const = default;
};

// A verbose handler with all it touches. Members are initialised in declaration order, so keys
// must stay last: its constructor uses the others.
struct Rig {
    explicit Rig(bool keyboard_on = true)
        : flag(std::make_shared<std::atomic<bool>>(keyboard_on)),
          events(std::make_shared<EventQueue>(kEventQueueCapacity)),
          keys(actions, flag, events, sink.log(), true) {}

    // The false after the down state is the repeat flag. Both helpers send fresh events, so a test
    // of auto-repeat calls on_key itself.
    KeyAnswer down(std::string code, KeyModifiers mods = {}) { return keys.on_key({std::move(code), true, false, mods}); }
    KeyAnswer up(std::string code, KeyModifiers mods = {}) { return keys.on_key({std::move(code), false, false, mods}); }

    // Drains the queue in the order pop gives, skipping events that are neither note-on nor
    // note-off.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        while (auto event = events->pop()) {
            if (const auto* on = event->as<NoteOn>()) {
                EXPECT_EQ(on->channel, 0);
                out.push_back({on->note, on->velocity});
            } else if (const auto* off = event->as<NoteOff>()) {
                out.push_back({-off->note, off->velocity});
            }
        }
        return out;
    }

    FakeActions actions;
    testing::LineSink sink;
    KeyboardFlag flag;
    std::shared_ptr<EventQueue> events;
    WindowKeys keys;
};

constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kCtrlShift{true, true, false};

TEST(QwertyNote, MapsTheRowAcrossOctaves) {
    struct Case {
        const char* code;
        int octave;
        std::optional<std::uint8_t> note;
    };
    // The range limits give the lowest and highest notes a key can reach: KeyA at -3 is 48 - 36 =
    // 12, Semicolon at 3 is 48 + 36 + 16 = 100. Octave 7 lies outside what on_key can set and
    // tests the function's own limit.
    const Case cases[] = {
        {"KeyA", 0, 48}, {"KeyW", 0, 49}, {"KeyK", 0, 60}, {"Semicolon", 0, 64}, {"KeyA", -3, 12},
        {"Semicolon", 3, 100}, {"KeyJ", 1, 71}, {"KeyZ", 0, std::nullopt}, {"KeyQ", 0, std::nullopt},
        {"Space", 0, std::nullopt}, {"KeyA", 7, std::nullopt},  // past note 127
    };
    for (const Case& c : cases) EXPECT_EQ(qwerty_note(c.code, c.octave), c.note) << c.code << " @ " << c.octave;
}

TEST(WindowKeys, HeldKeyPlaysOnceAndRepeatsAddNothing) {
    Rig rig;
    EXPECT_EQ(rig.down("KeyA"), KeyAnswer::Captured);
    EXPECT_EQ(rig.keys.on_key({"KeyA", true, true, {}}), KeyAnswer::Captured);
    EXPECT_EQ(rig.keys.on_key({"KeyA", true, true, {}}), KeyAnswer::Captured);
    EXPECT_EQ(rig.up("KeyA"), KeyAnswer::Captured);
    EXPECT_EQ(rig.sent(), (std::vector<Sent>{{48, kKeyboardVelocity}, {-48, 0}}));
    EXPECT_EQ(rig.down("KeyQ"), KeyAnswer::Ignored);
}

TEST(WindowKeys, OctaveStaysWithinItsRange) {
    Rig rig;
    // Three presses reach -3; the other four change nothing but are still captured.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rig.down("KeyZ"), KeyAnswer::Captured);
    EXPECT_EQ(rig.keys.octave(), kMinOctave);
    rig.down("KeyA");
    // Six presses climb from -3 to 3, and the last three are clamped.
    for (int i = 0; i < 9; ++i) rig.down("KeyX");
    EXPECT_EQ(rig.keys.octave(), kMaxOctave);
    // Neither note key is released, so two note-ons are all the queue holds.
    rig.down("Semicolon");
    EXPECT_EQ(rig.sent(), (std::vector<Sent>{{12, kKeyboardVelocity}, {100, kKeyboardVelocity}}));
}

// Each case changes something between press and release. KeyD starts 48 + 4 = 52; after the octave
// change a note worked out at release would be 64, so the note-off must come from the remembered
// one.
TEST(WindowKeys, ReleaseEndsTheNoteItsPressStarted) {
    struct Case {
        const char* name;
        void (*between)(Rig&);
    };
    const Case cases[] = {
        {"octave up", [](Rig& rig) { rig.down("KeyX"); }},
        {"keyboard off by shortcut", [](Rig& rig) { rig.down("KeyK", kCtrl); }},
        {"keyboard off from elsewhere", [](Rig& rig) { rig.flag->store(false); }},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.down("KeyD");
        c.between(rig);
        EXPECT_EQ(rig.up("KeyD"), KeyAnswer::Captured) << c.name;
        EXPECT_EQ(rig.sent(), (std::vector<Sent>{{52, kKeyboardVelocity}, {-52, 0}})) << c.name;
        // The answer differs by case, Captured after the octave change and Ignored with the
        // keyboard off, so the queue alone is compared.
        rig.up("KeyD");  // a second release sends nothing
        EXPECT_TRUE(rig.sent().empty()) << c.name;
    }
}

// K is both a note key and a Ctrl shortcut. If on_key tested the shortcut first, it would swallow
// this release and leave note 60 sounding.
TEST(WindowKeys, HeldNoteKeyReleasedWithCtrlStillEndsItsNote) {
    Rig rig;
    rig.down("KeyK");  // note 60
    EXPECT_EQ(rig.up("KeyK", kCtrl), KeyAnswer::Captured);
    EXPECT_EQ(rig.sent(), (std::vector<Sent>{{60, kKeyboardVelocity}, {-60, 0}}));
}

TEST(WindowKeys, ShortcutKeysSendNoNotes) {
    Rig rig;
    rig.down("KeyS", kCtrl);
    // Ctrl is already up, so this arrives as a plain note-key release. No note was started, so
    // none may be ended.
    rig.up("KeyS");
    rig.down("KeyS", kCtrlShift);
    rig.up("KeyS", kCtrlShift);
    EXPECT_EQ(rig.actions.saves, 1);
    EXPECT_EQ(rig.actions.saves_as, 1);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(WindowKeys, TogglesAndTheirStatusLines) {
    Rig rig(false);
    EXPECT_EQ(rig.down("KeyA"), KeyAnswer::Ignored);
    EXPECT_EQ(rig.down("KeyK", kCtrl), KeyAnswer::Captured);
    // The flag is still on afterwards, which shows that the release did not toggle it a second
    // time.
    EXPECT_EQ(rig.up("KeyK", kCtrl), KeyAnswer::Captured);
    EXPECT_TRUE(rig.flag->load());
    EXPECT_EQ(rig.down("KeyO", kCtrl), KeyAnswer::Captured);
    EXPECT_FALSE(rig.actions.output);
    EXPECT_EQ(rig.down("Space"), KeyAnswer::Captured);
    // Space matches whatever the modifiers, so this press flips the state back.
    EXPECT_EQ(rig.down("Space", kCtrl), KeyAnswer::Captured);
    EXPECT_EQ(rig.sink.text(),
              "computer keyboard: ON (request)\n"
              "output: OFF (request)\n"
              "transport: playing\n"
              "transport: stopped\n");
}

TEST(WindowKeys, MicShortcutOnlyWithInputs) {
    Rig without;
    EXPECT_EQ(without.down("KeyI", kCtrl), KeyAnswer::Ignored);  // I plays no note either
    EXPECT_FALSE(without.actions.mic);
    EXPECT_EQ(without.sink.text(), "");

    Rig with;
    with.actions.inputs = true;
    EXPECT_EQ(with.down("KeyI", kCtrl), KeyAnswer::Captured);
    EXPECT_EQ(with.up("KeyI", kCtrl), KeyAnswer::Captured);
    EXPECT_TRUE(with.actions.mic);
    EXPECT_EQ(with.sink.text(), "mic: ON (request)\n");
}

TEST(WindowKeys, QuietWithoutVerbose) {
    FakeActions actions;
    testing::LineSink sink;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    WindowKeys keys(actions, flag, std::make_shared<EventQueue>(4), sink.log(), false);
    keys.on_key({"KeyK", true, false, kCtrl});
    keys.on_key({"Space", true, false, {}});
    // Verbosity decides whether Ctrl+K writes a line, not whether it flips the flag.
    EXPECT_TRUE(flag->load());
    EXPECT_EQ(sink.text(), "");
}

}  // namespace
}  // namespace nimbo
