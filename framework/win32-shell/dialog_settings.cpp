/*
 * Turns a file dialog request into plain settings, and later settles the path that the dialog
 * gave. A preset request first passes through preset_save_request so that it takes the same route
 * as the others. chosen_path relies on the kind and default extension that dialog_settings stored,
 * so it must get the same settings the dialog was shown with.
 */
#include "framework/win32-shell/dialog_settings.h"

#include "framework/win32/wide_text.h"

namespace nimbo::win32 {

namespace {

// Text that fails to convert becomes empty, which the code below treats as not given; a bad
// extension therefore drops the whole file type.
std::wstring wide_or_empty(std::string_view text) { return to_wide(text).value_or(std::wstring()); }

}  // namespace

DialogSettings dialog_settings(DialogKind kind, const FileDialogRequest& request) {
    DialogSettings settings;
    settings.kind = kind;
    settings.title = wide_or_empty(request.title);
    // Only what lives on disk: a library or a phone's storage gives no path to open or write.
    settings.options = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    if (kind == DialogKind::Folder) {
        settings.options |= FOS_PICKFOLDERS;
        return settings;
    }
    // The conditional binds looser than |, so a save gets both of the last two flags.
    settings.options |= kind == DialogKind::Open ? FOS_FILEMUSTEXIST : FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN;
    const std::wstring extension = wide_or_empty(request.extension);
    if (!extension.empty()) {
        std::wstring pattern = L"*.";
        pattern += extension;
        const std::wstring name = wide_or_empty(request.filter_name);
        settings.filters.push_back({name.empty() ? pattern : name, pattern});
        if (kind == DialogKind::Save) settings.default_extension = extension;
    }
    settings.file_name = wide_or_empty(request.file_name);
    if (request.start_folder.is_absolute()) settings.start_folder = request.start_folder;
    return settings;
}

FileDialogRequest preset_save_request(const SaveDialogRequest& request) {
    FileDialogRequest out;
    out.title = request.title;
    out.filter_name = request.filter_name;
    out.extension = request.extension;
    out.file_name = request.suggested_name;
    if (request.folder) out.start_folder = *request.folder;
    return out;
}

std::filesystem::path chosen_path(const DialogSettings& settings, std::filesystem::path chosen) {
    // Any extension counts, so with "json" the name "mine" becomes "mine.json" but "kit.v2" stays.
    if (settings.kind == DialogKind::Save && !settings.default_extension.empty() && !chosen.has_extension()) {
        std::wstring extension = L".";
        extension += settings.default_extension;
        chosen += extension;
    }
    return chosen;
}

}  // namespace nimbo::win32
