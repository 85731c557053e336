/*
 * Runs short SVG texts through the icon reader and compares the polylines, colours or error texts
 * that come out; paints, entities, number lists, tags and the style filter are also checked by
 * calling their functions directly. Fragments are wrapped by svg() in a root that supplies the
 * viewBox and a stroke, then go to read_ok() for the icon or to read_error() for the message.
 * Coordinates are mostly compared through expect_points(), which allows for rounding. The tests
 * share no state and can run in any order.
 */
#include "ui/icons/svg_icon.h"

#include <gtest/gtest.h>

#include "ui/view/colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

// The viewBox starts at (0, 0), so coordinates in the body come out unshifted. The default root
// stroke is inherited by the body; passing "" for the root attributes leaves the shapes unstroked,
// and they yield no polylines.
std::string svg(std::string body, std::string root_attributes = "stroke=\"currentColor\"") {
    return "<svg viewBox=\"0 0 32 16\" " + root_attributes + ">" + body + "</svg>";
}

// A failed read is recorded without ending the test and gives an icon with no polylines, so a test
// has to assert the count before an index into them can be relied on.
SvgIcon read_ok(const std::string& text) {
    auto r = parse_svg_icon(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
    return r ? *r : SvgIcon{};
}

// A text that parses by mistake gives "(no error)", which then shows up in the comparison as a
// readable mismatch.
std::string read_error(const std::string& text) {
    auto r = parse_svg_icon(text);
    return r ? std::string("(no error)") : r.error().message;
}

// The size check comes first because the loop indexes both vectors by the expected count. ASSERT
// leaves only this helper, so the calling test carries on after a mismatch.
void expect_points(const IconPolyline& line, std::vector<ui::Vec2> expected) {
    ASSERT_EQ(line.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(line.points[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(line.points[i].y, expected[i].y, 1e-4) << i;
    }
}

TEST(SvgIconReader, TheErrorsNameWhatWentWrong) {
    struct Case {
        const char* name;
        std::string text;
        // Compared in full, so a change to the wording of a message in the reader has to be made
        // here too.
        std::string error;
    };
    // Paint errors quote the lower-cased text, which is why #GGG is reported as #ggg and RGBA as
    // rgba, while path commands keep their case. A self-closing svg leaves nothing open, so the
    // </g> after it is already one too many. Numbers normally repeat the previous command, but Z
    // takes none, so "Z 5 5" fails and names Z.
    const std::vector<Case> cases = {
        {"comment", "<!-- open", "unclosed comment"},
        {"declaration", "<?xml version", "unclosed declaration"},
        {"doctype", "<!DOCTYPE svg", "unclosed declaration"},
        {"empty tag", "< svg>", "empty tag"},
        {"lone <", "<", "empty tag"},
        {"truncated tag", "<svg viewBox=\"0 0 1 1\"", "truncated tag"},
        {"truncated attribute", "<svg viewBox=", "truncated attribute"},
        {"unclosed attribute", "<svg viewBox=\"0 0 1 1>", "unclosed attribute"},
        {"extra close", "<svg viewBox=\"0 0 32 16\"/></g>", "extra </g>"},
        {"the root closed twice", "<svg viewBox=\"0 0 32 16\"></svg></svg>", "extra </svg>"},
        {"no svg", "<g></g>", "icon missing viewBox"},
        {"svg without viewBox", "<svg></svg>", "icon missing viewBox"},
        {"three numbers", "<svg viewBox=\"0 0 32\"></svg>", "bad viewBox 0 0 32"},
        {"zero width", "<svg viewBox=\"0 0 0 16\"></svg>", "viewBox size must be positive"},
        {"bad number", "<svg viewBox=\"0 0 a 16\"></svg>", "bad number in 0 0 a 16"},
        {"width without number", svg("<path stroke-width=\"wide\"/>"), "expected a number in wide"},
        {"shape number", svg("<line x1=\"x\"/>"), "expected a number in x"},
        {"bad hex", svg("<path stroke=\"#12345\"/>"), "bad color #12345"},
        {"bad hex digit", svg("<path stroke=\"#GGG\"/>"), "bad color #ggg"},
        {"short rgb", svg("<path stroke=\"rgb(1, 2)\"/>"), "bad color rgb(1, 2)"},
        {"short rgba", svg("<path stroke=\"RGBA(1,2,3)\"/>"), "bad color rgba(1,2,3)"},
        {"paint", svg("<path stroke=\"red\"/>"), "unsupported paint red"},
        {"transform without (", svg("<g transform=\"scale 2\"></g>"), "bad transform scale 2"},
        {"transform without )", svg("<g transform=\"scale(2\"></g>"), "unclosed transform scale(2"},
        {"transform ending in (", svg("<g transform=\"scale(\"></g>"), "unclosed transform scale("},
        {"unknown transform", svg("<g transform=\"warp(2)\"></g>"), "unsupported transform warp"},
        {"translate", svg("<g transform=\"translate()\"></g>"), "translate needs a value"},
        {"scale", svg("<g transform=\"scale()\"></g>"), "scale needs a value"},
        {"rotate", svg("<g transform=\"rotate()\"></g>"), "rotate needs a value"},
        {"skewX", svg("<g transform=\"skewX()\"></g>"), "skewX needs a value"},
        {"skewY", svg("<g transform=\"skewY()\"></g>"), "skewY needs a value"},
        {"matrix", svg("<g transform=\"matrix(1 0 0 1 0)\"></g>"), "matrix needs 6 values"},
        {"path start", svg("<path d=\"10 10\"/>"), "path data does not start with a command"},
        {"short command", svg("<path d=\"M 1 2 L 3\"/>"), "missing path number"},
        {"unknown command", svg("<path d=\"M 1 2 X 3 4\"/>"), "unsupported path command X"},
        {"numbers after Z", svg("<path d=\"M 0 0 L 10 0 Z 5 5\"/>"), "unsupported path command Z"},
        {"numbers after z", svg("<path d=\"m 0 0 l 10 0 z 5 5\"/>"), "unsupported path command z"},
        {"odd points", svg("<polyline points=\"1 2 3\"/>"), "points attribute has an odd count"},
        {"bad points", svg("<polyline points=\"1 2 x\"/>"), "bad number in 1 2 x"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.name;
}

TEST(SvgIconReader, StylesInheritAndTheStyleAttributeWins) {
    // Nothing is stroked until something asks for it.
    EXPECT_TRUE(read_ok(svg("<path d=\"M 0 0 L 1 1\"/>", "")).polylines.empty());
    // The first path inherits "none" from the group and is dropped; the second sets its own
    // stroke. The end point (2, 2) proves which of the two is left.
    const SvgIcon hidden = read_ok(svg("<g stroke=\"none\"><path d=\"M 0 0 L 1 1\"/>"
                                       "<path stroke=\"currentColor\" d=\"M 0 0 L 2 2\"/></g>"));
    ASSERT_EQ(hidden.polylines.size(), 1u);
    EXPECT_EQ(hidden.polylines[0].points.back(), (ui::Vec2{2, 2}));

    // The style attribute beats stroke="none" on the same element. #F00 doubles its digits to
    // FF0000 with full alpha, and the unit in "3px" is passed over, leaving a width of 3.
    const SvgIcon styled = read_ok(svg("<path stroke=\"none\" style=\"stroke: #F00; stroke-width: 3px\" d=\"M 0 0 L 1 1\"/>"));
    ASSERT_EQ(styled.polylines.size(), 1u);
    EXPECT_EQ(styled.polylines[0].color, IconColor::fixed_color(argb(0xFFFF0000)));
    EXPECT_EQ(styled.polylines[0].width, 3.0f);

    // Opacities multiply down the tree: 0.5 × 0.5 = 0.25 for the first path. The second path's 7
    // is first cut to 1, which leaves the group's 0.5.
    const SvgIcon faded = read_ok(svg("<g stroke-opacity=\"0.5\"><path stroke-opacity=\"0.5\" d=\"M 0 0 L 1 1\"/>"
                                      "<path stroke-opacity=\"7\" d=\"M 0 0 L 1 1\"/></g>"));
    ASSERT_EQ(faded.polylines.size(), 2u);
    EXPECT_FLOAT_EQ(faded.polylines[0].opacity, 0.25f);
    EXPECT_FLOAT_EQ(faded.polylines[1].opacity, 0.5f) << "an opacity above 1 counts as 1";

    // The last of two equal attributes counts.
    const SvgIcon twice = read_ok(svg("<line x2=\"1\" x2=\"5\" stroke-width=\"2\" stroke-width=\"4\"/>"));
    ASSERT_EQ(twice.polylines.size(), 1u);
    // Coordinates that are left out count as 0, so only the x of the end point differs from the
    // origin.
    EXPECT_EQ(twice.polylines[0].points.back(), (ui::Vec2{5, 0}));
    EXPECT_EQ(twice.polylines[0].width, 4.0f);
}

TEST(SvgIconReader, PaintsAndTheirPremultipliedColours) {
    struct Case {
        const char* paint;
        // An empty optional means no stroke at all, while a default IconColor means the caller's
        // colour.
        std::optional<IconColor> expected;
    };
    // The expected values hold alpha first and channels already multiplied by it: #ff000080 has
    // alpha 0x80, so its red 255 becomes 0x80. In #fff8 the 8 doubles to 0x88. Channels are
    // clamped and rounded, so rgb(300, 127.5, -4) gives 255, 128 and 0. An rgba alpha of 0.5 is a
    // fraction, one of 128 is on the 0 to 255 scale, and both give 0x80. Alpha 0 is still a
    // colour, not a missing stroke.
    const Case cases[] = {
        {" None ", std::nullopt},
        {"transparent", std::nullopt},
        {"currentColor", IconColor{}},
        {"white", IconColor::fixed_color(argb(0xFFFFFFFF))},
        {"black", IconColor::fixed_color(argb(0xFF000000))},
        {"#f80", IconColor::fixed_color(argb(0xFFFF8800))},
        {"#ff000080", IconColor::fixed_color(argb(0x80800000))},
        {"#fff8", IconColor::fixed_color(argb(0x88888888))},
        {"rgb(300, 127.5, -4)", IconColor::fixed_color(argb(0xFFFF8000))},
        {"rgba(255, 255, 255, 0.5)", IconColor::fixed_color(argb(0x80808080))},
        {"rgba(255, 0, 0, 128)", IconColor::fixed_color(argb(0x80800000))},
        {"rgba(255, 0, 0, 0)", IconColor::fixed_color(0)},
    };
    for (const Case& c : cases) {
        auto p = parse_paint(c.paint);
        // Has to stop the test here, since *p may be read only from a successful result.
        ASSERT_TRUE(p) << c.paint;
        EXPECT_EQ(*p, c.expected) << c.paint;
    }
}

TEST(SvgIconReader, TransformsComposeRightToLeftUnderTheViewBoxShift) {
    // The transform nearest the shape's coordinates runs first: (1, 1) is scaled to (2, 2), moved
    // to (12, 2), then shifted by the viewBox corner (-2, -1) to (14, 3). In the other order the
    // scale would also double the 10.
    const SvgIcon moved = read_ok("<svg viewBox=\"-2 -1 32 16\" stroke=\"currentColor\">"
                                  "<g transform=\"translate(10) scale(2)\"><line x1=\"1\" y1=\"1\" x2=\"0\" y2=\"0\"/></g></svg>");
    ASSERT_EQ(moved.polylines.size(), 1u);
    expect_points(moved.polylines[0], {{14, 3}, {12, 1}});
    // The reported viewBox keeps its original corner even though the points have been moved to
    // start at (0, 0).
    EXPECT_EQ(moved.view_box, (ViewBox{-2, -1, 32, 16}));
    // Only the last transform of an element counts.
    const SvgIcon last = read_ok(svg("<line transform=\"scale(5)\" transform=\"translate(1,2)\" x2=\"1\"/>"));
    expect_points(last.polylines[0], {{1, 2}, {2, 2}});
    // Turns about (1, 1): the point (2, 1) lies at offset (1, 0), which a quarter turn takes to
    // (0, 1), giving (1, 2). The centre itself stays put.
    const SvgIcon turned = read_ok(svg("<line transform=\"rotate(90 1 1)\" x1=\"2\" y1=\"1\" x2=\"1\" y2=\"1\"/>"));
    expect_points(turned.polylines[0], {{1, 2}, {1, 1}});
    // The last two of the six values are the shift, here 3 and 4; the first four form the
    // identity.
    const SvgIcon matrix = read_ok(svg("<line transform=\"matrix(1 0 0 1 3 4)\" x2=\"1\"/>"));
    expect_points(matrix.polylines[0], {{3, 4}, {4, 4}});
}

TEST(SvgIconReader, PathCommandsRepeatAndRelativeMovesStartAbsolute) {
    // Further pairs after M are read as lines, so one M with three pairs draws two segments.
    const SvgIcon three = read_ok(svg("<path d=\"M 0 0 10 0 20 0\"/>"));
    ASSERT_EQ(three.polylines.size(), 1u);
    expect_points(three.polylines[0], {{0, 0}, {10, 0}, {20, 0}});
    // The first m counts from (0, 0) and so lands on (1, 1); the pair after it is a relative line,
    // 1 + 2 = 3 on both axes.
    const SvgIcon rel = read_ok(svg("<path d=\"m 1 1 2 2\"/>"));
    expect_points(rel.polylines[0], {{1, 1}, {3, 3}});
    // Covers numbers and commands with no space between them. h and v add to the current point
    // while H and V set one coordinate, and z appends the start point (1, 1) again.
    const SvgIcon hv = read_ok(svg("<path d=\"M1,1h4v2H0V0z\"/>"));
    expect_points(hv.polylines[0], {{1, 1}, {5, 1}, {5, 3}, {0, 3}, {0, 0}, {1, 1}});
    const SvgIcon two = read_ok(svg("<path d=\"M 0 0 L 1 0 M 5 5 L 6 5 M 9 9\"/>"));
    EXPECT_EQ(two.polylines.size(), 2u) << "a lone move makes no line";
    // Curves are cut into 8 steps each; the smooth forms mirror the last control point.
    const SvgIcon curve = read_ok(svg("<path d=\"M 0 0 Q 4 8 8 0 T 16 0\"/>"));
    // One start point plus two curves of 8 steps makes 17, so points 4 and 12 are the middles of
    // the curves. The first has y = 2 × 0.5 × 0.5 × 8 = 4. T mirrors the control point (4, 8)
    // about (8, 0) to (12, -8), hence -4.
    ASSERT_EQ(curve.polylines[0].points.size(), 17u);
    EXPECT_NEAR(curve.polylines[0].points[4].y, 4.0f, 1e-4);
    EXPECT_NEAR(curve.polylines[0].points[12].y, -4.0f, 1e-4);
    const SvgIcon cubic = read_ok(svg("<path d=\"M 0 0 C 0 8 8 8 8 0 S 16 -8 16 0\"/>"));
    // Both control points at y = 8 weigh 3/8 in the middle, which gives 6. S mirrors (8, 8) about
    // (8, 0) to (8, -8), so the second curve is the first one's counterpart below zero.
    ASSERT_EQ(cubic.polylines[0].points.size(), 17u);
    EXPECT_NEAR(cubic.polylines[0].points[4].y, 6.0f, 1e-4);
    EXPECT_NEAR(cubic.polylines[0].points[12].y, -6.0f, 1e-4);
}

TEST(SvgIconReader, ArcsAndBasicShapes) {
    EXPECT_TRUE(read_ok(svg("<path d=\"M 5 5 A 3 3 0 0 1 5 5\"/>")).polylines.empty()) << "an arc to itself adds nothing";
    // With a radius of 0 no ellipse exists, and the arc becomes a straight line to its end point.
    const SvgIcon straight = read_ok(svg("<path d=\"M 0 0 A 0 3 0 0 1 4 0\"/>"));
    expect_points(straight.polylines[0], {{0, 0}, {4, 0}});
    const SvgIcon half = read_ok(svg("<path d=\"M 0 0 A 5 5 0 0 1 10 0\"/>"));
    const auto& pts = half.polylines[0].points;
    ASSERT_EQ(pts.size(), 1u + 10u);  // half a turn in steps of at most a tenth of pi
    EXPECT_NEAR(pts.back().x, 10.0f, 1e-3);
    // The centre is (5, 0) and the radius 5, so the squared distance of every point has to be 25.
    for (const ui::Vec2& p : pts) EXPECT_NEAR((p.x - 5) * (p.x - 5) + p.y * p.y, 25.0f, 1e-2);
    // Point 5 of the 10 steps is the top of the arc, near (5, -5); y grows downwards, so the upper
    // half is negative.
    EXPECT_LE(pts[5].y, -4.9f) << "the sweep flag picks the upper half";

    // An ellipse with only rx has an ry of 0 and draws nothing, just like the circle of radius 0,
    // so one shape of the three remains.
    const SvgIcon circle = read_ok(svg("<circle cx=\"8\" cy=\"8\" r=\"4\"/><circle r=\"0\"/><ellipse rx=\"2\"/>"));
    ASSERT_EQ(circle.polylines.size(), 1u);
    EXPECT_EQ(circle.polylines[0].points.size(), 33u);
    const SvgIcon rect = read_ok(svg("<rect x=\"1\" y=\"1\" width=\"2\" height=\"3\"/><rect/>"));
    ASSERT_EQ(rect.polylines.size(), 1u) << "an empty rectangle is one point and dropped";
    expect_points(rect.polylines[0], {{1, 1}, {3, 1}, {3, 4}, {1, 4}, {1, 1}});
    // A polygon gets its first point appended to close it, so three given points become four. The
    // polyline without points only has to be read without an error.
    const SvgIcon poly = read_ok(svg("<polygon points=\"0,0 4,0 4,4\"/><polyline/>"));
    expect_points(poly.polylines[0], {{0, 0}, {4, 0}, {4, 4}, {0, 0}});
}

TEST(SvgIconReader, TagsEntitiesAndNumbers) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Decoding is a single pass: &amp;lt; becomes &lt; and is not decoded again to <. Unknown
    // names, a bare &, a surrogate (D800) and a value above the last code point (10FFFF) stay as
    // written.
    for (const Case& c : {Case{"&amp;lt;", "&lt;"}, Case{"&#x41;&#66;", "AB"}, Case{"&unknown;", "&unknown;"},
                          Case{"a & b", "a & b"}, Case{"&#xD800;", "&#xD800;"}, Case{"&#x110000;", "&#x110000;"},
                          Case{"&quot;&apos;&gt;", "\"'>"}})
        EXPECT_EQ(decode_entities(c.in), c.out) << c.in;

    auto numbers = parse_number_list("1.5.5, -2e1 3e 4");
    EXPECT_FALSE(numbers) << "the e without digits stays unread";
    // A second dot ends one number and begins the next, so 1.5.5 reads as 1.5 and 0.5. A sign on
    // the number or its exponent is accepted, and so is a capital E.
    numbers = parse_number_list(" 1.5.5,-2e1 +3E-1 ");
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, (std::vector<float>{1.5f, 0.5f, -20.0f, 0.3f}));

    // The byte order mark, declaration and comment produce no tags. Names are lower-cased, values
    // may be in single quotes or bare, and the slash in d=a/> closes the tag instead of joining
    // the value. In the literal, \xBF ends only because < is not a hex digit.
    auto tags = read_svg_tags("\xEF\xBB\xBF<?xml?><!-- c --><SVG ViewBox='0 0 1 1' flag><Path d=a/></svg>");
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 3u);
    EXPECT_EQ((*tags)[0].name, "svg");
    ASSERT_EQ((*tags)[0].attributes.size(), 1u) << "a name without a value is dropped";
    EXPECT_EQ((*tags)[0].attributes[0].name, "viewbox");
    EXPECT_EQ((*tags)[1].kind, SvgTag::Kind::SelfClosing);
    EXPECT_EQ((*tags)[1].attributes[0].value, "a");
    EXPECT_EQ((*tags)[2].kind, SvgTag::Kind::Close);
    // Closing names are not matched against the open ones.
    EXPECT_TRUE(parse_svg_icon("<svg viewBox=\"0 0 32 16\"><g></svg></g>"));
    // A closing path tag is ignored rather than closing a group.
    EXPECT_TRUE(parse_svg_icon(svg("<path d=\"M0 0L1 1\"></path>")));
}

TEST(SvgIconReader, TheStyleFilterDropsOnlyStyleItself) {
    const std::vector<SvgAttribute> in = {{"style", "a"}, {"Style", "b"}, {"styles", "c"}, {"style", "d"}, {"x", "1"}};
    // The comparison is case-sensitive and covers the whole name, so "Style" and "styles" stay.
    // Both "style" entries go, not just the first, and the rest keep their order.
    const std::vector<SvgAttribute> out = drop_style_attrs(in);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name, "Style");
    EXPECT_EQ(out[1].name, "styles");
    EXPECT_EQ(out[2].name, "x");
    EXPECT_TRUE(drop_style_attrs({{"style", "a"}}).empty());
}

}  // namespace
}  // namespace korvel
