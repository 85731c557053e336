/*
 * Keeps one ImGui font atlas that grows on demand. measure and has_glyph round the size, then
 * ensure records a family, size or code point not seen before and calls rebuild once if there was
 * any. A rebuild throws the old atlas away and rasterises the recorded instances with the whole
 * set of code points, so ImFont pointers and texture coordinates taken earlier stop being valid.
 * It also sets changed_, which take_image_if_changed clears when it hands the new pixels over.
 */
#include "framework/ui-core/fonts.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>

#include "framework/core/text.h"

namespace nimbo::ui {

namespace {

// Printable ASCII and Latin-1 are always there, so most text never triggers a rebuild.
void add_base_code_points(std::set<char32_t>& cps) {
    for (char32_t c = 0x20; c < 0x7f; ++c) cps.insert(c);
    for (char32_t c = 0xa0; c <= 0xff; ++c) cps.insert(c);
    // Drawn in place of characters the atlas lacks, so it has to be rasterised itself.
    cps.insert(0xfffd);
}

// Sizes are kept at quarter pixels so a scale drifting by rounding noise does not rebuild.
float quantize(float pixels) { return std::max(1.0f, std::round(pixels * 4.0f) / 4.0f); }

}  // namespace

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions d;
    // Empty bytes make rebuild take ImGui's default font.
    d.font_data.emplace(std::string(kBuiltinFontName), FontData{});
    d.families.emplace(std::string(kProportional), std::vector<std::string>{std::string(kBuiltinFontName)});
    d.families.emplace(std::string(kMonospace), std::vector<std::string>{std::string(kBuiltinFontName)});
    return d;
}

FontAtlas::FontAtlas() : definitions_(FontDefinitions::defaults()), atlas_(std::make_unique<ImFontAtlas>()) {
    add_base_code_points(code_points_);
}

// Defined here because the header only forward-declares ImFontAtlas, and unique_ptr needs the full
// type to delete it.
FontAtlas::~FontAtlas() = default;

void FontAtlas::set_definitions(FontDefinitions definitions) {
    definitions_ = std::move(definitions);
    // Instances come back through ensure as they are asked for; code_points_ is kept, so
    // characters already seen cause no further rebuild.
    instances_.clear();
    rebuild();
}

void FontAtlas::set_pixels_per_point(float pixels_per_point) {
    if (pixels_per_point == pixels_per_point_) return;
    pixels_per_point_ = pixels_per_point;
    if (!instances_.empty()) rebuild();
}

// Compares sizes with ==, so they must have gone through quantize: 13.2 and 13.3 both become
// 13.25. The pointer holds only until instances_ next changes.
FontAtlas::Instance* FontAtlas::find(std::string_view family, float pixels) {
    for (Instance& i : instances_)
        if (i.family == family && i.pixels == pixels) return &i;
    return nullptr;
}

void FontAtlas::ensure(std::string_view family, float pixels, std::string_view text) {
    bool missing = !find(family, pixels);
    // An unknown family is recorded too, with a null font, so asking again finds it and does not
    // rebuild.
    if (missing) instances_.push_back({std::string(family), pixels, nullptr});
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> c = utf8::decode(text, pos);
        if (!c) {
            ++pos;
            continue;
        }
        // The atlas stores 16-bit code points; anything above is drawn as the replacement glyph.
        if (*c > 0xffff || *c < 0x20) continue;
        if (code_points_.insert(*c).second) missing = true;
    }
    if (missing) rebuild();
}

void FontAtlas::rebuild() {
    atlas_ = std::make_unique<ImFontAtlas>();
    atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas_->TexID = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kFontTexture));

    ImFontGlyphRangesBuilder builder;
    for (char32_t c : code_points_) builder.AddChar(static_cast<ImWchar>(c));
    // Must live until Build has run, since the font configs only point into it.
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);

    for (Instance& inst : instances_) {
        inst.font = nullptr;
        auto family = definitions_.families.find(inst.family);
        if (family == definitions_.families.end()) continue;
        // Cleared only once a font was found, so a missing name at the head of the list does not
        // leave the next font merging into nothing.
        bool first = true;
        for (const std::string& name : family->second) {
            auto data = definitions_.font_data.find(name);
            if (data == definitions_.font_data.end()) continue;
            ImFontConfig cfg;
            cfg.MergeMode = !first;
            cfg.FontDataOwnedByAtlas = false;
            cfg.OversampleH = 1;
            cfg.PixelSnapH = false;
            const FontTweak& t = data->second.tweak;
            cfg.SizePixels = inst.pixels * t.scale;
            // At 16 pixels with scale 1.5, factor 0.1 and y_offset 2 at density 2, this is 2.4 + 4
            // = 6.4 pixels.
            cfg.GlyphOffset = ImVec2(0.0f, inst.pixels * t.scale * t.y_offset_factor + t.y_offset * pixels_per_point_);
            cfg.GlyphRanges = ranges.Data;
            ImFont* f = nullptr;
            if (data->second.bytes.empty()) {
                f = atlas_->AddFontDefault(&cfg);
            } else {
                f = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->second.bytes.data()),
                                                 static_cast<int>(data->second.bytes.size()), cfg.SizePixels,
                                                 &cfg, ranges.Data);
            }
            if (first) inst.font = f;
            first = false;
        }
    }
    atlas_->Build();
    changed_ = true;
}

Vec2 FontAtlas::measure(std::string_view family, float pixels, std::string_view text) {
    pixels = quantize(pixels);
    ensure(family, pixels, text);
    ImFont* f = font(family, pixels);
    // Empty text still has the height of a line, while an unknown family measures as zero both
    // ways.
    if (!f || text.empty()) return {0.0f, f ? pixels : 0.0f};
    const ImVec2 s = f->CalcTextSizeA(pixels, 1e9f, 0.0f, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

ImFont* FontAtlas::font(std::string_view family, float pixels) {
    Instance* i = find(family, quantize(pixels));
    return i ? i->font : nullptr;
}

bool FontAtlas::has_glyph(std::string_view family, float pixels, char32_t code_point) {
    pixels = quantize(pixels);
    std::string text;
    utf8::append(text, code_point);
    ensure(family, pixels, text);
    ImFont* f = font(family, pixels);
    // The bound is tested before the cast, which would otherwise cut 0x10041 down to 0x41 and find
    // the glyph of "A".
    return f && code_point <= 0xffff && f->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

std::optional<ColorImage> FontAtlas::take_image_if_changed() {
    if (!changed_) return std::nullopt;
    changed_ = false;
    unsigned char* alpha = nullptr;
    int w = 0, h = 0;
    atlas_->GetTexDataAsAlpha8(&alpha, &w, &h);
    ColorImage img{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
    img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    // White glyphs with coverage as alpha, premultiplied.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
        for (int c = 0; c < 4; ++c) img.rgba[i * 4 + c] = alpha[i];
    return img;
}

}  // namespace nimbo::ui
