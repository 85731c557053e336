// The editor's file dialogs and the Save Preset As dialog on Windows: the shell's common item
// dialogs, each shown on the thread that asks and blocking it until the user answers.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/win32-shell/dialog_settings.h"
#include "framework/win32/com_ptr.h"

namespace nimbo::win32 {

// Open, save and folder dialogs for any thread; each gives none when cancelled or when no dialog
// could be shown. A worker's dialog is modal to the owner window while it is open.
FileDialogs win32_file_dialogs();

// The Save Preset As dialog. Window thread.
std::optional<std::filesystem::path> win32_save_dialog(const SaveDialogRequest& request);

// The window the dialogs belong to (an HWND), set once it exists; null as it closes, which cancels
// every dialog still open (each answers none). Dialogs shown while there is none have no owner.
// Any thread.
void set_dialog_owner(void* window);

// A dialog of the settings' kind, set up with them and not shown; the failed call's text when the
// shell cannot make or set it up. The calling thread must have joined an apartment.
std::expected<ComPtr<IFileDialog>, std::string> configured_dialog(const DialogSettings& settings);

}  // namespace nimbo::win32
