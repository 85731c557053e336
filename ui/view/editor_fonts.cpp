#include "ui/view/editor_fonts.h"

#include <string>
#include <vector>

namespace korvel {

namespace ui = nimbo::ui;


ui::FontDefinitions editor_font_definitions(ui::FontDefinitions d) {
    d.font_data.insert_or_assign(std::string(kUiFontName), ui::FontData::from_static(ui_font_regular()));
    d.font_data.insert_or_assign(std::string(kUiBoldFontName), ui::FontData::from_static(ui_font_bold()));
    d.font_data.insert_or_assign(std::string(kFallbackFontName),
                                 ui::FontData::from_static(ui_font_fallback(), kFallbackTweak));
    for (std::string_view family : {ui::kProportional, ui::kMonospace}) {
        std::vector<std::string>& list = d.families[std::string(family)];
        std::erase(list, std::string(kUiFontName));
        std::erase(list, std::string(kFallbackFontName));
        list.insert(list.begin(), std::string(kUiFontName));
        list.push_back(std::string(kFallbackFontName));
    }
    d.families.insert_or_assign(std::string(kUiBoldFontName),
                                std::vector<std::string>{std::string(kUiBoldFontName), std::string(kFallbackFontName)});
    return d;
}

}  // namespace korvel
