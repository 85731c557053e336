// What each of the common item dialogs is set up with, worked out from a request before any
// dialog exists: its title, its one file type, the name and folder it offers and its options.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/editor-bridge/editor.h"
#include "framework/standalone/preset_actions.h"

namespace nimbo::win32 {

enum class DialogKind { Open, Save, Folder };

struct DialogFilter {
    std::wstring name;
    std::wstring pattern;  // "*.json"; the system matches it in any case

    bool operator==(const DialogFilter&) const = default;
};

struct DialogSettings {
    DialogKind kind = DialogKind::Open;
    std::wstring title;                  // empty: the dialog's own
    std::vector<DialogFilter> filters;   // the file types offered, the first one chosen
    std::wstring default_extension;      // added by the save dialog to a name typed without one
    std::wstring file_name;              // the name offered or selected; empty: none
    std::filesystem::path start_folder;  // where the dialog opens; empty: the dialog's own choice
    FILEOPENDIALOGOPTIONS options = 0;   // added to the dialog's own options

    bool operator==(const DialogSettings&) const = default;
};

// The settings of one dialog. A text that is not valid UTF-8 is left out, as is a start folder
// that is not an absolute path (the shell cannot open anything else); the folder dialog takes
// only the title. Any thread.
DialogSettings dialog_settings(DialogKind kind, const FileDialogRequest& request);

// The Save Preset As dialog's request in the editor's terms.
FileDialogRequest preset_save_request(const SaveDialogRequest& request);

// The path the dialog gave, with the file type's extension added to a saved name that has none.
std::filesystem::path chosen_path(const DialogSettings& settings, std::filesystem::path chosen);

}  // namespace nimbo::win32
