#include "framework/win32-shell/file_dialogs.h"

#include <gtest/gtest.h>

#include <system_error>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace nimbo::win32 {
namespace {

namespace fs = std::filesystem;

// The dialogs live in a single-threaded apartment, as on a worker that shows one.
class Apartment {
public:
    Apartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

std::wstring file_name_of(IFileDialog& dialog) {
    PWSTR name = nullptr;
    if (FAILED(dialog.GetFileName(&name)) || !name) return {};
    std::wstring out(name);
    CoTaskMemFree(name);
    return out;
}

std::optional<fs::path> folder_of(IFileDialog& dialog) {
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetFolder(item.put())) || !item) return std::nullopt;
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return std::nullopt;
    fs::path out(name);
    CoTaskMemFree(name);
    return out;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / "korvel-dialog-start";
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(FileDialogsWindows, TheShellsDialogTakesTheOptionsNameAndFolderOfEachKind) {
    Apartment apartment;
    Folder start;
    const FileDialogRequest locate{"locate WAV", "WAV audio", "wav", start.path, "kick.wav"};
    const FileDialogRequest save{"save kit", "korvel kit", "json", {}, "new-kit-zvk.json"};
    const FileDialogRequest pick{"add custom folder", {}, {}, {}, {}};
    struct Case {
        const char* what;
        DialogKind kind;
        const FileDialogRequest& request;
        std::optional<fs::path> folder;  // none: only that it opens where it likes
    };
    const Case cases[] = {
        {"open", DialogKind::Open, locate, start.path},
        {"save", DialogKind::Save, save, std::nullopt},
        {"folder", DialogKind::Folder, pick, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DialogSettings settings = dialog_settings(c.kind, c.request);
        auto dialog = configured_dialog(settings);
        ASSERT_TRUE(dialog) << dialog.error();
        FILEOPENDIALOGOPTIONS options = 0;
        ASSERT_HRESULT_SUCCEEDED((*dialog)->GetOptions(&options));
        EXPECT_EQ(options & settings.options, settings.options);
        EXPECT_EQ(file_name_of(**dialog), settings.file_name);
        UINT type = 0;
        if (!settings.filters.empty() && SUCCEEDED((*dialog)->GetFileTypeIndex(&type))) {
            EXPECT_EQ(type, 1u);
        }
        if (c.folder) {
            const auto folder = folder_of(**dialog);
            ASSERT_TRUE(folder);
            EXPECT_TRUE(fs::equivalent(*folder, *c.folder)) << folder->string();
        }
    }
}

TEST(FileDialogsWindows, AStartFolderThatHasGoneStillGivesADialog) {
    Apartment apartment;
    const fs::path gone = fs::temp_directory_path() / "korvel-no-such-folder" / "deeper";
    auto dialog = configured_dialog(dialog_settings(DialogKind::Open, {"locate WAV", "WAV audio", "wav", gone, "kick.wav"}));
    ASSERT_TRUE(dialog) << dialog.error();
    EXPECT_EQ(file_name_of(**dialog), L"kick.wav");
}

}  // namespace
}  // namespace nimbo::win32

namespace nimbo::win32 {
namespace {

// The dialog's top-level window once it is on screen; null when the dialog ended without one (no
// display) or none came within a minute (the shell's first dialog in a fresh prefix is slow).
HWND wait_for_window(const wchar_t* title, std::future<void>& ended) {
    for (int i = 0; i < 1200; ++i) {
        if (HWND window = FindWindowW(nullptr, title); window && IsWindowVisible(window)) return window;
        if (ended.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return nullptr;
    }
    return nullptr;
}

// A save dialog shown on a worker of its own, as the editor's file workers show theirs.
struct ShownDialog {
    std::shared_ptr<std::optional<fs::path>> chosen = std::make_shared<std::optional<fs::path>>();
    std::future<void> ended;
    HWND window = nullptr;

    // `multithreaded`: the worker has joined the multi-threaded apartment first, as an audio or
    // COM-using thread may have.
    ShownDialog(const FileDialogs& dialogs, const fs::path& start, bool multithreaded = false) {
        // The answer is shared with the worker, which outlives the test if its dialog never closes.
        std::packaged_task<void()> task([chosen = chosen, dialogs, start, multithreaded] {
            const HRESULT joined = multithreaded ? CoInitializeEx(nullptr, COINIT_MULTITHREADED) : E_FAIL;
            *chosen = dialogs.save_file({"save kit", "korvel kit", "json", start, "new-kit-zvk.json"});
            if (SUCCEEDED(joined)) CoUninitialize();
        });
        ended = task.get_future();
        std::thread(std::move(task)).detach();
        window = wait_for_window(L"save kit", ended);
    }
    bool closed_within(std::chrono::seconds seconds) { return ended.wait_for(seconds) == std::future_status::ready; }
};

// A top-level window on a thread of its own that answers its messages, as the program's window
// does while a worker's dialog is open over it.
class OwnerWindow {
public:
    OwnerWindow() {
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        thread_ = std::thread([this, &made] {
            thread_id_ = GetCurrentThreadId();
            HWND window = CreateWindowExW(0, L"STATIC", L"korvel owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            made.set_value(window);
            if (!window) return;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            DestroyWindow(window);
        });
        window_ = window.get();
    }
    ~OwnerWindow() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND get() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;  // set by the thread before it makes the window
};

// The first edit control: the file name box.
HWND file_name_box(HWND dialog) {
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t type[16] = {};
            GetClassNameW(child, type, 16);
            if (std::wstring_view(type) != L"Edit") return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(FileDialogsWindows, AShownDialogGivesTheTypedNameOrNoneWhenCancelled) {
    Folder folder;
    const FileDialogs dialogs = win32_file_dialogs();
    struct Case {
        const char* what;
        const wchar_t* typed;  // null: cancel
        std::optional<fs::path> want;
        bool multithreaded = false;
    };
    const Case cases[] = {
        {"a bare name gets the extension", L"mine", folder.path / "mine.json"},
        {"a name with it is kept", L"other.json", folder.path / "other.json"},
        {"cancelled", nullptr, std::nullopt},
        {"asked from the multi-threaded apartment", L"third", folder.path / "third.json", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownDialog shown(dialogs, folder.path, c.multithreaded);
        HWND dialog = shown.window;
        if (!dialog) {
            ASSERT_TRUE(shown.closed_within(std::chrono::seconds(0))) << "the dialog never showed";
            GTEST_SKIP() << "no dialog can be shown here (no display?)";
        }
        if (c.typed) {
            HWND box = file_name_box(dialog);
            if (!box) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(box);
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        } else {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        ASSERT_TRUE(shown.closed_within(std::chrono::seconds(30))) << "the dialog stayed open";
        const std::optional<fs::path>& chosen = *shown.chosen;
        ASSERT_EQ(chosen.has_value(), c.want.has_value());
        if (chosen) {
            EXPECT_EQ(fs::weakly_canonical(*chosen), fs::weakly_canonical(*c.want)) << chosen->string();
        }
    }
}

// The window closing while a worker's dialog is open over it: the dialog goes and answers none,
// and the window is the dialog's owner while it is open.
TEST(FileDialogsWindows, ClosingTheOwnerCancelsAnOpenDialog) {
    Folder folder;
    OwnerWindow owner;
    ASSERT_TRUE(owner.get());
    set_dialog_owner(owner.get());
    ShownDialog shown(win32_file_dialogs(), folder.path);
    if (!shown.window) {
        set_dialog_owner(nullptr);
        ASSERT_TRUE(shown.closed_within(std::chrono::seconds(0))) << "the dialog never showed";
        GTEST_SKIP() << "no dialog can be shown here (no display?)";
    }
    EXPECT_EQ(GetWindow(shown.window, GW_OWNER), owner.get());
    set_dialog_owner(nullptr);
    ASSERT_TRUE(shown.closed_within(std::chrono::seconds(30))) << "the dialog stayed open";
    EXPECT_FALSE(*shown.chosen);
}

}  // namespace
}  // namespace nimbo::win32
