/*
 * Turns shapes given in points into triangle lists in physical pixels, using an ImDrawList with
 * shared data of its own. tessellate first measures the texts so that the atlas stops growing,
 * records the shapes through add_shape in list order, then cuts the draw list into one primitive
 * per command, with its own vertices and indices. Colours go in with straight alpha and are
 * premultiplied again on the way out. Measuring can rebuild the atlas, so its image has to be
 * taken after this call.
 */
#include "framework/ui-core/tessellator.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace nimbo::ui {

namespace {

// Vertices are copied with memcpy. This compares sizes only, so the order of the fields in Vertex
// must be kept in step by hand.
static_assert(sizeof(Vertex) == sizeof(ImDrawVert));

// The tessellator works with straight alpha: its anti-aliased fringes keep the colour and drop
// only alpha. Shapes come premultiplied, so they are un-premultiplied here and every vertex is
// premultiplied again afterwards, which turns those fringes transparent instead of glowing.
ImU32 straight(Color c) {
    const std::uint32_t a = alpha_of(c);
    // A fully transparent colour has nothing to recover, and its alpha would be a zero divisor
    // below.
    if (a == 0) return 0;
    if (a == 255) return c;
    auto ch = [&](int shift) {
        const std::uint32_t v = (c >> shift) & 0xff;
        // Rounds to nearest: 0x80808080 becomes 0x80ffffff, which premultiply turns back into
        // 0x80808080. The clamp covers a channel larger than its alpha.
        return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a);
    };
    return ch(0) | ch(8) << 8 | ch(16) << 16 | a << 24;
}

Color premultiply(ImU32 c) {
    const std::uint32_t a = c >> 24;
    if (a == 255) return c;
    auto ch = [&](int shift) { return ((((c >> shift) & 0xff) * a) + 127) / 255; };
    return ch(0) | ch(8) << 8 | ch(16) << 16 | a << 24;
}

ImVec2 px(Vec2 p, float s) { return ImVec2(p.x * s, p.y * s); }

ImTextureID tex_id(TextureId id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }

void add_shape(ImDrawList& dl, const Shape& shape, float s, FontAtlas& fonts) {
    if (auto* r = std::get_if<RectShape>(&shape)) {
        if (alpha_of(r->fill)) dl.AddRectFilled(px(r->rect.min, s), px(r->rect.max, s), straight(r->fill), r->rounding * s);
        if (r->stroke.width > 0 && alpha_of(r->stroke.color))
            dl.AddRect(px(r->rect.min, s), px(r->rect.max, s), straight(r->stroke.color), r->rounding * s, 0,
                       r->stroke.width * s);
    } else if (auto* c = std::get_if<CircleShape>(&shape)) {
        if (alpha_of(c->fill)) dl.AddCircleFilled(px(c->center, s), c->radius * s, straight(c->fill));
        // Zero segments lets ImGui choose the count from the radius and the error limit set in
        // tessellate.
        if (c->stroke.width > 0 && alpha_of(c->stroke.color))
            dl.AddCircle(px(c->center, s), c->radius * s, straight(c->stroke.color), 0, c->stroke.width * s);
    } else if (auto* p = std::get_if<PathShape>(&shape)) {
        if (p->points.size() < 2) return;
        std::vector<ImVec2> pts;
        for (Vec2 v : p->points) pts.push_back(px(v, s));
        if (p->closed && alpha_of(p->fill))
            dl.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), straight(p->fill));
        if (p->stroke.width > 0 && alpha_of(p->stroke.color))
            dl.AddPolyline(pts.data(), static_cast<int>(pts.size()), straight(p->stroke.color),
                           p->closed ? ImDrawFlags_Closed : 0, p->stroke.width * s);
    } else if (auto* q = std::get_if<QuadraticBezierShape>(&shape)) {
        if (q->stroke.width > 0 && alpha_of(q->stroke.color))
            dl.AddBezierQuadratic(px(q->start, s), px(q->control, s), px(q->end, s), straight(q->stroke.color),
                                  q->stroke.width * s);
    } else if (auto* t = std::get_if<TextShape>(&shape)) {
        const Galley& g = *t->galley;
        if (g.text.empty() || !alpha_of(g.color)) return;
        // Glyphs come from the nearest quarter-pixel instance but are drawn at this exact size:
        // 15.4 uses the 15.5 instance, scaled down slightly.
        const float size = g.font.size * s;
        fonts.measure(g.font.family, size, g.text);  // makes sure the atlas covers it
        ImFont* font = fonts.font(g.font.family, size);
        if (!font) return;
        dl.AddText(font, size, px(t->pos, s), straight(g.color), g.text.data(), g.text.data() + g.text.size());
    } else if (auto* i = std::get_if<ImageShape>(&shape)) {
        // The matching pop returns to the font texture, whose white pixel the solid shapes sample.
        dl.PushTextureID(tex_id(i->texture));
        dl.AddImage(tex_id(i->texture), px(i->rect.min, s), px(i->rect.max, s), ImVec2(i->uv.min.x, i->uv.min.y),
                    ImVec2(i->uv.max.x, i->uv.max.y), straight(i->tint));
        dl.PopTextureID();
    }
}

}  // namespace

std::vector<ClippedPrimitive> tessellate(const std::vector<ClippedShape>& shapes, float pixels_per_point,
                                         FontAtlas& fonts) {
    const float s = pixels_per_point;
    // Text may still grow the atlas; do that before the white pixel's coordinates are read.
    for (const ClippedShape& cs : shapes)
        if (auto* t = std::get_if<TextShape>(&cs.shape); t && !t->galley->text.empty())
            fonts.measure(t->galley->font.family, t->galley->font.size * s, t->galley->text);

    // Taken only now, because a rebuild in the loop above replaces the atlas object.
    ImFontAtlas& atlas = fonts.atlas();
    // If no text was ever measured, nothing has been built yet and the white pixel has no
    // coordinates.
    if (!atlas.IsBuilt()) atlas.Build();
    ImDrawListSharedData shared;
    shared.TexUvWhitePixel = atlas.TexUvWhitePixel;
    shared.Font = nullptr;
    shared.FontSize = 13.0f;
    shared.CurveTessellationTol = 1.25f;
    shared.SetCircleTessellationMaxError(0.3f);
    // AllowVtxOffset lets 16-bit indices reach past 65,536 vertices by giving later commands a
    // VtxOffset, which the output loop applies.
    shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill |
                          ImDrawListFlags_AllowVtxOffset;
    shared.ClipRectFullscreen = ImVec4(-1e9f, -1e9f, 1e9f, 1e9f);

    ImDrawList dl(&shared);
    // Copies InitialFlags into the list, so it must come after the shared data is filled in.
    dl._ResetForNewFrame();
    dl.PushClipRectFullScreen();
    dl.PushTextureID(tex_id(kFontTexture));
    // The layer is not read here: a later shape in the list covers an earlier one.
    for (const ClippedShape& cs : shapes) {
        const Rect clip = cs.clip.scaled(s);
        if (clip.empty()) continue;
        dl.PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), true);
        add_shape(dl, cs.shape, s, fonts);
        dl.PopClipRect();
    }

    std::vector<ClippedPrimitive> out;
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
        // A command without elements would leave lo and hi at their starting values.
        if (cmd.ElemCount == 0 || cmd.UserCallback) continue;
        ClippedPrimitive p;
        p.clip = {{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
        p.texture = static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
        const ImDrawIdx* idx = dl.IdxBuffer.Data + cmd.IdxOffset;
        // Finds the span of vertices this command uses. With indices 40 to 47, eight vertices are
        // copied and index 42 becomes 2.
        std::uint32_t lo = UINT32_MAX, hi = 0;
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            lo = std::min<std::uint32_t>(lo, idx[i]);
            hi = std::max<std::uint32_t>(hi, idx[i]);
        }
        // A command's indices count from its VtxOffset, not from the start of the buffer.
        const ImDrawVert* base = dl.VtxBuffer.Data + cmd.VtxOffset;
        p.vertices.resize(hi - lo + 1);
        std::memcpy(p.vertices.data(), base + lo, p.vertices.size() * sizeof(Vertex));
        for (Vertex& v : p.vertices) v.color = premultiply(v.color);
        p.indices.reserve(cmd.ElemCount);
        for (unsigned i = 0; i < cmd.ElemCount; ++i) p.indices.push_back(idx[i] - lo);
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace nimbo::ui
