// Font definitions (named font data and the families that list them in fallback order) and the
// atlas that rasterises them, growing to cover every code point and size the UI draws.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "framework/ui-core/shapes.h"

struct ImFont;
struct ImFontAtlas;

namespace nimbo::ui {

// Per-font adjustment when a font stands in for glyphs of another: drawn `scale` times larger and
// moved down by y_offset_factor × size + y_offset points. The baseline factor is kept with the
// tweak; a font merged into another keeps that one's line metrics, so it moves nothing here.
struct FontTweak {
    float scale = 1.0f;
    float y_offset_factor = 0.0f;
    float y_offset = 0.0f;
    float baseline_offset_factor = 0.5f;
    bool operator==(const FontTweak&) const = default;
};

struct FontData {
    // The font file, which must outlive every UI context; empty means the UI core's built-in font.
    std::span<const unsigned char> bytes;
    FontTweak tweak;
    bool operator==(const FontData& o) const {
        return tweak == o.tweak && std::equal(bytes.begin(), bytes.end(), o.bytes.begin(), o.bytes.end());
    }

    static FontData from_static(std::span<const unsigned char> bytes, FontTweak tweak = {}) { return {bytes, tweak}; }
};

struct FontDefinitions {
    std::map<std::string, FontData, std::less<>> font_data;
    // Family name to font names; a glyph comes from the first font of the list that has it.
    std::map<std::string, std::vector<std::string>, std::less<>> families;
    bool operator==(const FontDefinitions&) const = default;

    // The library's own font in both standard families.
    static FontDefinitions defaults();
};

inline constexpr std::string_view kBuiltinFontName = "nimbo-builtin";

// Rasterised fonts, one instance per family and pixel size, in one texture (kFontTexture).
// Used on the UI thread only.
class FontAtlas {
public:
    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    void set_definitions(FontDefinitions definitions);
    // Physical pixels per point: a tweak's offset in points is rasterised at this density.
    void set_pixels_per_point(float pixels_per_point);
    const FontDefinitions& definitions() const { return definitions_; }
    bool has_family(std::string_view family) const { return definitions_.families.contains(family); }

    // Size of one line of text drawn with the family at `pixels` per em, in pixels; rebuilds the
    // atlas first when the text holds code points or uses a size it does not yet cover.
    Vec2 measure(std::string_view family, float pixels, std::string_view text);
    // The font for drawing; nullptr for an unknown family. measure() has made sure it covers the text.
    ImFont* font(std::string_view family, float pixels);
    // Whether a glyph for the code point was rasterised (from any font of the family).
    bool has_glyph(std::string_view family, float pixels, char32_t code_point);

    ImFontAtlas& atlas() { return *atlas_; }
    // The atlas image when it changed since the last call.
    std::optional<ColorImage> take_image_if_changed();

private:
    struct Instance {
        std::string family;
        float pixels;
        ImFont* font = nullptr;
    };
    void ensure(std::string_view family, float pixels, std::string_view text);
    void rebuild();
    Instance* find(std::string_view family, float pixels);

    FontDefinitions definitions_;
    std::unique_ptr<ImFontAtlas> atlas_;
    std::vector<Instance> instances_;
    std::set<char32_t> code_points_;
    float pixels_per_point_ = 1.0f;
    bool changed_ = true;
};

}  // namespace nimbo::ui
