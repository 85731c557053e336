/*
 * Checks the two pure steps around a file dialog without showing one: building its settings from a
 * request, and completing the path it returns. Both tests run a table of cases through the real
 * functions, and the second feeds chosen_path with settings made by dialog_settings, so it also
 * covers how the two fit together. The paths are only compared as text, so none of the folders or
 * files named here need to exist.
 */
#include "framework/win32-shell/dialog_settings.h"

#include <gtest/gtest.h>

namespace nimbo::win32 {
namespace {

namespace fs = std::filesystem;

// The options every kind starts from; each expected value adds its own kind's flags to these.
constexpr FILEOPENDIALOGOPTIONS kOnDisk = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;

// The defaults leave the folder and name empty, which stands for a request that offers neither.
// The braces fill FileDialogRequest by position, with the folder ahead of the name, so a change in
// its member order must be matched here.
FileDialogRequest request(std::string title, std::string filter, std::string extension, fs::path folder = {},
                          std::string name = {}) {
    return {std::move(title), std::move(filter), std::move(extension), std::move(folder), std::move(name)};
}

TEST(DialogSettings, EachKindOfDialogGetsItsTitleFileTypeNameAndFolder) {
    // The drive and root make this an absolute path on Windows, so dialog_settings keeps it;
    // "drums" alone in a later case is dropped.
    const fs::path drums = L"C:\\old\\drums";
    struct Case {
        const char* what;
        DialogKind kind;
        FileDialogRequest request;
        DialogSettings want;
    };
    // Each expected value lists the members of DialogSettings in declaration order: kind, title,
    // filters, default extension, file name, start folder, options. The default extension is
    // filled for save cases only, and only when the request has an extension.
    const Case cases[] = {
        {"load kit", DialogKind::Open, request("load kit", "korvel kit", "json"),
         {DialogKind::Open, L"load kit", {{L"korvel kit", L"*.json"}}, L"", L"", {}, kOnDisk | FOS_FILEMUSTEXIST}},
        {"save kit", DialogKind::Save, request("save kit", "korvel kit", "json", {}, "new-kit-zvk.json"),
         {DialogKind::Save, L"save kit", {{L"korvel kit", L"*.json"}}, L"json", L"new-kit-zvk.json", {},
          kOnDisk | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN}},
        {"locate WAV", DialogKind::Open, request("locate WAV", "WAV audio", "wav", drums, "kick.wav"),
         {DialogKind::Open, L"locate WAV", {{L"WAV audio", L"*.wav"}}, L"", L"kick.wav", drums,
          kOnDisk | FOS_FILEMUSTEXIST}},
        // Only the title reaches the folder dialog, whatever else the request carries.
        {"add folder", DialogKind::Folder, request("add custom folder", "korvel kit", "json", drums, "x.json"),
         {DialogKind::Folder, L"add custom folder", {}, L"", L"", {}, kOnDisk | FOS_PICKFOLDERS}},
        {"save preset as", DialogKind::Save,
         preset_save_request({"Save preset for korVel", "nimbo preset", "nimbopreset", "Preset.nimbopreset",
                              fs::path(L"C:\\users\\me\\presets")}),
         {DialogKind::Save, L"Save preset for korVel", {{L"nimbo preset", L"*.nimbopreset"}}, L"nimbopreset",
          L"Preset.nimbopreset", fs::path(L"C:\\users\\me\\presets"), kOnDisk | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN}},
        {"save preset as, no user folder", DialogKind::Save,
         preset_save_request({"Save preset for korVel", "nimbo preset", "nimbopreset", "Preset.nimbopreset", {}}),
         {DialogKind::Save, L"Save preset for korVel", {{L"nimbo preset", L"*.nimbopreset"}}, L"nimbopreset",
          L"Preset.nimbopreset", {}, kOnDisk | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN}},
        // Text the system cannot show is left out rather than losing the whole dialog.
        {"a name that is not UTF-8", DialogKind::Open, request("locate WAV", "WAV audio", "wav", {}, "k\xffick.wav"),
         {DialogKind::Open, L"locate WAV", {{L"WAV audio", L"*.wav"}}, L"", L"", {}, kOnDisk | FOS_FILEMUSTEXIST}},
        // The shell opens no folder from a relative path: the dialog picks its own.
        {"a relative start folder", DialogKind::Open, request("locate WAV", "WAV audio", "wav", "drums", "kick.wav"),
         {DialogKind::Open, L"locate WAV", {{L"WAV audio", L"*.wav"}}, L"", L"kick.wav", {}, kOnDisk | FOS_FILEMUSTEXIST}},
        {"a file type without a name shows its pattern", DialogKind::Save, request("save", "", "wav"),
         {DialogKind::Save, L"save", {{L"*.wav", L"*.wav"}}, L"wav", L"", {},
          kOnDisk | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN}},
        {"no extension, no file type", DialogKind::Save, request("save", "anything", ""),
         {DialogKind::Save, L"save", {}, L"", L"", {}, kOnDisk | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN}},
    };
    for (const Case& c : cases) {
        // The checks below do not stop the loop, so this label tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.what);
        const DialogSettings got = dialog_settings(c.kind, c.request);
        // The members are compared one at a time first so that a failure shows which one differs.
        EXPECT_EQ(got.title, c.want.title);
        EXPECT_EQ(got.filters, c.want.filters);
        EXPECT_EQ(got.default_extension, c.want.default_extension);
        EXPECT_EQ(got.file_name, c.want.file_name);
        EXPECT_EQ(got.start_folder, c.want.start_folder);
        EXPECT_EQ(got.options, c.want.options);
        // The whole comparison also covers the kind, which has no check of its own above, and
        // would take in a member added to DialogSettings later.
        EXPECT_EQ(got, c.want);
    }
}

TEST(DialogSettings, ASavedNameWithoutTheFileTypesExtensionGetsIt) {
    // Of these three, only the save settings carry a default extension, "json". The open request
    // names the same extension, yet it ends up in the filter alone.
    const DialogSettings save = dialog_settings(DialogKind::Save, request("save kit", "korvel kit", "json"));
    const DialogSettings open = dialog_settings(DialogKind::Open, request("load kit", "korvel kit", "json"));
    const DialogSettings folder = dialog_settings(DialogKind::Folder, request("add custom folder", "", ""));
    struct Case {
        const char* what;
        // A reference to one of the settings above, which must outlive the table.
        const DialogSettings& settings;
        fs::path chosen;
        fs::path want;
    };
    // "mine.JSON" stays as it is because chosen_path asks only whether an extension is present and
    // never compares it, which is also why "mine.txt" does not become "mine.txt.json".
    const Case cases[] = {
        {"save, bare name", save, L"C:\\kits\\mine", L"C:\\kits\\mine.json"},
        {"save, own extension kept", save, L"C:\\kits\\mine.JSON", L"C:\\kits\\mine.JSON"},
        {"save, other extension kept", save, L"C:\\kits\\mine.txt", L"C:\\kits\\mine.txt"},
        {"open, as chosen", open, L"C:\\kits\\mine", L"C:\\kits\\mine"},
        {"folder, as chosen", folder, L"C:\\kits", L"C:\\kits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chosen_path(c.settings, c.chosen), c.want);
    }
}

}  // namespace
}  // namespace nimbo::win32
