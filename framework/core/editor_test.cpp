/*
 * Checks the size rules, the context without a host and the scale override, using literal expected
 * values. The size cases run through one table, whose names appear in a failure message. The
 * tracked and override tests depend on the order of their calls, because each call leaves state
 * for the next.
 */
#include "framework/core/editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/core/testing_params.h"

namespace nimbo {
namespace {

TEST(SizeConstraints, ClampsAndFitsAspectRatio) {
    struct Case {
        const char* name;
        SizeConstraints limits;
        Size request;
        Size result;
    };
    const SizeConstraints window{789, 520, 1971, 1299, std::nullopt};
    // Both directions of the fit: 900 wide gives 900 * 2 / 3 = 600 high, which fits under 900 but
    // not under 300; in the second case the width becomes 300 * 3 / 2 = 450.
    const SizeConstraints three_two{1, 1, 1000, 1000, Size{3, 2}};
    const Case cases[] = {
        {"clamped per axis", window, {3000, 100}, {1971, 520}},
        {"inside stays", window, {1000, 800}, {1000, 800}},
        {"aspect from width", three_two, {900, 900}, {900, 600}},
        {"aspect from height", three_two, {900, 300}, {450, 300}},
        {"zero minimum counts as 1", {0, 0, 10, 10, std::nullopt}, {0, 0}, {1, 1}},
        {"aspect part 0 ignored", {1, 1, 100, 100, Size{0, 2}}, {50, 70}, {50, 70}},
        {"tiny height becomes 1", {1, 1, 5000, 5000, Size{1000, 1}}, {10, 10}, {10, 1}},
        // 65536 x 65537 passes 2^32; wrapped, it would fit the height and keep the width.
        {"aspect products in 64 bits", {1, 1, UINT32_MAX, UINT32_MAX, Size{1, 65537}}, {65536, 100000}, {1, 100000}},
        {"maximum below minimum", {800, 600, 100, 100, std::nullopt}, {50, 5000}, {800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.limits.constrain(c.request.width, c.request.height), c.result) << c.name;
    }
}

// The flag carries over between the three calls: a misfit sets it, a second misfit leaves it set,
// and a fit clears it.
TEST(SizeConstraints, TrackedResizeAsksOnceUntilTheRequestFits) {
    const SizeConstraints limits{100, 100, 500, 500, std::nullopt};
    bool adjusted = false;
    auto r = limits.constrain_tracked(adjusted, 900, 200);
    EXPECT_EQ(r.size, (Size{500, 200}));
    EXPECT_EQ(r.resize, (Size{500, 200}));
    EXPECT_TRUE(adjusted);
    r = limits.constrain_tracked(adjusted, 901, 200);  // the window's own answer: no second request
    EXPECT_EQ(r.resize, std::nullopt);
    // A request that already fits needs no resize and rearms the flag for the next misfit.
    r = limits.constrain_tracked(adjusted, 500, 200);
    EXPECT_EQ(r.resize, std::nullopt);
    EXPECT_FALSE(adjusted);
}

TEST(EditorContext, DetachedContextAnswersFromParams) {
    // Id 5 is the only parameter. Id 6 is left unknown so that the lookups below reach their
    // fallbacks of 0.5, 0.0 and the text 0.00.
    ParamInfo level = testing::linear_info(5);
    level.integer = true;
    level.default_value = 25;
    auto params = std::make_shared<testing::TestParams>(std::vector<ParamInfo>{level});
    const EditorContext context = EditorContext::detached(params);

    EXPECT_EQ(context.get_param_normalized(5), 0.25);
    EXPECT_EQ(context.get_param_normalized(6), 0.5);
    EXPECT_EQ(context.get_param(6), 0.0);
    EXPECT_EQ(context.format_param(5), "25");
    EXPECT_EQ(context.format_param(6), "0.00");
    context.set_param(5, 1.0);
    // The value is still the default of 25, because a detached context ignores edits.
    EXPECT_EQ(params->get_plain(5), 25.0);
    EXPECT_FALSE(context.request_resize(100, 100));
    EXPECT_EQ(context.meter(0x1000000), 0.0);
    EXPECT_EQ(context.get_state(), "");
    const TransportInfo t = context.transport();
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.position_samples, 96000);
    EXPECT_EQ(t.position_beats, 4.0);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.time_sig_num, 4);

    // Starts with longer text than the result, so leftovers from the old content would show.
    std::string buffer = "a much longer old text";
    context.format_param_into(5, buffer);
    EXPECT_EQ(buffer, "25");
}

TEST(EditorContext, ScaleOverrideNeedsAPositiveFiniteFactor) {
    set_scale_override(0.0);
    EXPECT_EQ(scale_override(), std::nullopt);
    set_scale_override(-2.0);
    EXPECT_EQ(scale_override(), std::nullopt);
    set_scale_override(std::numeric_limits<double>::infinity());
    EXPECT_EQ(scale_override(), std::nullopt);
    set_scale_override(1.5);
    EXPECT_EQ(scale_override(), 1.5);
    // The override outlives the test within the process, so it is put back to unset for whatever
    // runs next.
    set_scale_override(0.0);
}

}  // namespace
}  // namespace nimbo
