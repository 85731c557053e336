/*
 * Tests dropped_files and DropTarget without a real drag. FileListData plays the source, building
 * in memory the block that a CF_HDROP source provides. The drag test calls the target's methods
 * directly, in the order OLE would, records what the handler is told in calls and steers its reply
 * through accept. The recorded calls are compared only afterwards, so their indices follow the
 * order of the calls above them.
 */
#include "framework/win32-window/drop_target.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>

#include "framework/win32-window/child_window.h"

namespace nimbo::win32 {
namespace {

// A data object holding a file list (CF_HDROP) of the paths given, or nothing at all.
class FileListData final : public IDataObject {
public:
    explicit FileListData(std::optional<std::vector<std::wstring>> paths) : paths_(std::move(paths)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the tests keep these objects on the stack, where a Release
    // must not delete them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // An object without paths refuses here, which is how dropped_files comes to return none.
        if (!paths_ || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        // The header, then each path with its terminator, then one more terminator.
        std::wstring list;
        // The paths "a" and "bc" become a, 0, b, c, 0 and, with the line after the loop, a final
        // 0: six characters. An empty entry ends the list.
        for (const std::wstring& p : *paths_) list += p + L'\0';
        list += L'\0';
        // The list is counted in characters, so it is multiplied by the size of wchar_t to give
        // bytes.
        const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(global));
        // pFiles is the offset from the start of the header to the list, which follows directly.
        // fWide marks the list as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        // With no object named here, ReleaseStgMedium frees the block itself, so ownership passes
        // to the caller.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    // dropped_files calls nothing but GetData, so the other methods can decline.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::optional<std::vector<std::wstring>> paths_;
};

TEST(WindowDrops, AFileListBecomesUtf8Paths) {
    // U+00E4 takes two bytes in UTF-8, c3 a4, and U+266F takes three, e2 99 af. Separators and
    // spaces come through unchanged.
    FileListData files(std::vector<std::wstring>{L"C:\\kits\\kick.wav", L"D:\\K\u00e4se\\\u266f snare.wav"});
    EXPECT_EQ(dropped_files(&files),
              (std::vector<std::string>{"C:\\kits\\kick.wav", "D:\\K\xc3\xa4se\\\xe2\x99\xaf snare.wav"}));
    FileListData none(std::nullopt);
    EXPECT_EQ(dropped_files(&none), std::nullopt);
    EXPECT_EQ(dropped_files(nullptr), std::nullopt);
}

TEST(WindowDrops, EachPhaseReachesTheHandlerAndItsAnswerIsTheEffect) {
    struct Call {
        DropTarget::Phase phase;
        POINT point;
        DWORD keys;
        std::optional<std::vector<std::string>> files;
    };
    std::vector<Call> calls;
    bool accept = true;
    // The desktop's client area is the screen, so the points come back as sent.
    auto* target = new DropTarget(GetDesktopWindow(), [&](DropTarget::Phase phase, POINT point, DWORD keys,
                                                          const std::optional<std::vector<std::string>>& files) {
        // The files are copied into the record, so it still holds them after the target clears its
        // own.
        calls.push_back({phase, point, keys, files});
        return accept;
    });
    FileListData wav(std::vector<std::wstring>{L"Z:\\tmp\\a.wav"});
    const std::vector<std::string> paths{"Z:\\tmp\\a.wav"};

    // The source allows copy and move; an accepting handler narrows that to copy alone.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(&wav, MK_CONTROL, {10, 20}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    accept = false;  // the refused path: the no-drop cursor
    // Each call overwrites effect with its answer, so the allowed set has to be put back before
    // the next one.
    effect = DROPEFFECT_COPY;
    target->DragOver(0, {11, 21}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    accept = true;
    effect = DROPEFFECT_MOVE;  // a source that offers no copy gets none
    target->DragOver(0, {12, 22}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    // Leaving forgets the files, so the second drag below starts with a fresh DragEnter.
    target->DragLeave();
    effect = DROPEFFECT_COPY;
    target->DragEnter(&wav, 0, {1, 2}, &effect);
    target->Drop(&wav, MK_SHIFT, {3, 4}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});

    // Enter, Over, Over, Leave, Enter, Drop. A wrong count stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].phase, DropTarget::Phase::Enter);
    EXPECT_EQ(calls[0].point.x, 10);
    EXPECT_EQ(calls[0].point.y, 20);
    EXPECT_TRUE(drag_modifiers(calls[0].keys).control);
    EXPECT_EQ(calls[0].files, paths);
    // The files entered with stay known while the drag moves, as the hovered files.
    EXPECT_EQ(calls[1].phase, DropTarget::Phase::Over);
    EXPECT_EQ(calls[2].files, paths);
    EXPECT_EQ(calls[3].phase, DropTarget::Phase::Leave);
    EXPECT_EQ(calls[5].phase, DropTarget::Phase::Drop);
    EXPECT_EQ(calls[5].files, paths);
    EXPECT_TRUE(drag_modifiers(calls[5].keys).shift);

    // Once detached, OLE's late calls reach nobody and accept nothing.
    target->detach();
    // The source offers a copy again, so the refusal can only come from the missing handler.
    effect = DROPEFFECT_COPY;
    target->DragEnter(&wav, 0, {0, 0}, &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(calls.size(), 6u);
    // The target was never registered with OLE, so this is the last reference and deletes it.
    target->Release();
}

}  // namespace
}  // namespace nimbo::win32
