#include "framework/win32-shell/file_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nimbo::win32 {

namespace {

namespace fs = std::filesystem;

// The owner and the windows of the dialogs on screen, so that a closing owner can cancel them: a
// worker's dialog would otherwise outlive the window it belongs to. The mutex guards both.
struct DialogHost {
    std::mutex mutex;
    HWND owner = nullptr;
    std::vector<HWND> showing;
};

DialogHost& dialog_host() {
    // Never destroyed: a worker may still show a dialog while the process exits.
    static DialogHost* const host = new DialogHost;
    return *host;
}

// Learns the dialog's window when the dialog first shows a folder, which it does as it opens.
// Lives on the stack of the thread that shows the dialog, for longer than the dialog holds it.
class ShowWatch final : public IFileDialogEvents {
public:
    explicit ShowWatch(HWND owner) : owner_(owner) {}

    // Takes the window off the list once the dialog has closed.
    void forget() {
        if (!window_) return;
        DialogHost& host = dialog_host();
        std::lock_guard lock(host.mutex);
        std::erase(host.showing, window_);
        window_ = nullptr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IFileDialogEvents) {
            *out = static_cast<IFileDialogEvents*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        if (window_ || !dialog) return S_OK;
        ComPtr<IOleWindow> ole;
        HWND window = nullptr;
        if (FAILED(dialog->QueryInterface(IID_IOleWindow, ole.put_void())) || FAILED(ole->GetWindow(&window)) ||
            !window) {
            return S_OK;
        }
        DialogHost& host = dialog_host();
        std::lock_guard lock(host.mutex);
        // The owner closed while this dialog was opening.
        if (owner_ && host.owner != owner_) {
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            return S_OK;
        }
        window_ = window;
        host.showing.push_back(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }

private:
    HWND owner_;
    HWND window_ = nullptr;
};

HWND current_owner() {
    DialogHost& host = dialog_host();
    std::lock_guard lock(host.mutex);
    return host.owner;
}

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
    const HWND owner = current_owner();
    ShowWatch watch(owner);
    DWORD cookie = 0;
    const bool watched = SUCCEEDED((*dialog)->Advise(&watch, &cookie));
    // Cancelling gives an error result as well: either way there is no path.
    const HRESULT shown = (*dialog)->Show(owner);
    watch.forget();
    if (watched) (*dialog)->Unadvise(cookie);
    if (FAILED(shown)) return std::nullopt;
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
        try {
            std::thread([&] { chosen = show(settings); }).join();
        } catch (const std::system_error&) {
            // No thread to be had: no dialog, as when the shell cannot show one.
        }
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

void set_dialog_owner(void* window) {
    DialogHost& host = dialog_host();
    std::lock_guard lock(host.mutex);
    host.owner = static_cast<HWND>(window);
    if (window) return;
    // Posted: the dialogs' threads close them, and answer none.
    for (HWND showing : host.showing) PostMessageW(showing, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace nimbo::win32
