#include "framework/win32-shell/file_dialogs.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace nimbo::win32 {

namespace {

namespace fs = std::filesystem;

std::atomic<HWND> dialog_owner{nullptr};

std::string failed(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (error 0x%08lx)", what, static_cast<unsigned long>(hr));
    return text;
}

std::optional<fs::path> result_path(IFileDialog& dialog) {
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.put()))) return std::nullopt;
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return std::nullopt;
    fs::path path(name);
    CoTaskMemFree(name);
    return path;
}

std::optional<fs::path> show_in_apartment(const DialogSettings& settings) {
    auto dialog = configured_dialog(settings);
    if (!dialog) return std::nullopt;
    // Cancelling gives an error result as well: either way there is no path.
    if (FAILED((*dialog)->Show(dialog_owner.load()))) return std::nullopt;
    auto path = result_path(**dialog);
    if (!path) return std::nullopt;
    return chosen_path(settings, std::move(*path));
}

// The dialogs live in a single-threaded apartment. A thread already in the multi-threaded one
// cannot change, so its dialog runs on a thread of its own while the caller waits.
std::optional<fs::path> show(const DialogSettings& settings) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (joined == RPC_E_CHANGED_MODE) {
        std::optional<fs::path> chosen;
        std::thread([&] { chosen = show(settings); }).join();
        return chosen;
    }
    auto chosen = show_in_apartment(settings);
    if (SUCCEEDED(joined)) CoUninitialize();
    return chosen;
}

}  // namespace

std::expected<ComPtr<IFileDialog>, std::string> configured_dialog(const DialogSettings& settings) {
    ComPtr<IFileDialog> dialog;
    const CLSID& type = settings.kind == DialogKind::Save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    HRESULT hr = CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog, dialog.put_void());
    if (FAILED(hr)) return std::unexpected(failed("the file dialog is not available", hr));
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(hr = dialog->GetOptions(&options)) || FAILED(hr = dialog->SetOptions(options | settings.options))) {
        return std::unexpected(failed("the file dialog took no options", hr));
    }
    if (!settings.title.empty()) dialog->SetTitle(settings.title.c_str());
    if (!settings.filters.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        for (const DialogFilter& filter : settings.filters) specs.push_back({filter.name.c_str(), filter.pattern.c_str()});
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        dialog->SetFileTypeIndex(1);
    }
    if (!settings.default_extension.empty()) dialog->SetDefaultExtension(settings.default_extension.c_str());
    if (!settings.start_folder.empty()) {
        // A folder that has gone leaves the dialog where it would open anyway.
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(settings.start_folder.c_str(), nullptr, IID_IShellItem,
                                                  folder.put_void()))) {
            dialog->SetFolder(folder.get());
        }
    }
    if (!settings.file_name.empty()) dialog->SetFileName(settings.file_name.c_str());
    return dialog;
}

FileDialogs win32_file_dialogs() {
    FileDialogs dialogs;
    dialogs.open_file = [](const FileDialogRequest& r) { return show(dialog_settings(DialogKind::Open, r)); };
    dialogs.save_file = [](const FileDialogRequest& r) { return show(dialog_settings(DialogKind::Save, r)); };
    dialogs.pick_folder = [](const FileDialogRequest& r) { return show(dialog_settings(DialogKind::Folder, r)); };
    return dialogs;
}

std::optional<fs::path> win32_save_dialog(const SaveDialogRequest& request) {
    return show(dialog_settings(DialogKind::Save, preset_save_request(request)));
}

void set_dialog_owner(void* window) { dialog_owner.store(static_cast<HWND>(window)); }

}  // namespace nimbo::win32
