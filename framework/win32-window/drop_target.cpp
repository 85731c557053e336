/*
 * Reads file paths out of an OLE data object and relays drags to a single callback. DragEnter
 * stores the paths in files_, DragOver reuses them because OLE passes it no data, and DragLeave
 * and Drop clear them. answer() is the step shared by the calls that return an effect.
 */
#include "framework/win32-window/drop_target.h"

#include <shellapi.h>

#include "framework/win32/wide_text.h"

namespace nimbo::win32 {

std::optional<std::vector<std::string>> dropped_files(IDataObject* data) {
    if (!data) return std::nullopt;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
    std::vector<std::string> files;
    // If the lock fails, the result is an empty list and not none: the object did offer a file
    // list.
    if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            std::wstring path(length, L'\0');
            // The length leaves out the terminator: a path of 12 characters reports 12, and the
            // copy is told 13. Paths that are empty or come back with another length are left out.
            if (length == 0 || DragQueryFileW(drop, i, path.data(), length + 1) != length) continue;
            files.push_back(from_wide_lossy(path));
        }
        GlobalUnlock(medium.hGlobal);
    }
    // GetData passed the medium to this caller, which must free it, and only after the unlock.
    ReleaseStgMedium(&medium);
    return files;
}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    // The object may be gone by now, so the count comes from the local copy.
    return static_cast<ULONG>(left);
}

DWORD DropTarget::answer(Phase phase, DWORD key_state, POINTL point, DWORD allowed) {
    POINT client{point.x, point.y};
    // OLE gives screen coordinates, while the handler expects client pixels.
    ScreenToClient(window_, &client);
    const bool accepted = handler_ && handler_(phase, client, key_state, files_);
    return accepted && (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    files_ = dropped_files(data);
    *effect = answer(Phase::Enter, key_state, point, *effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD key_state, POINTL point, DWORD* effect) {
    // On entry *effect holds the effects the source allows; the answer then overwrites it.
    if (!effect) return E_INVALIDARG;
    *effect = answer(Phase::Over, key_state, point, *effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    if (handler_) handler_(Phase::Leave, {}, 0, files_);
    files_.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    // The data at the drop is what counts, should it differ from what entered.
    if (auto files = dropped_files(data)) files_ = std::move(files);
    *effect = answer(Phase::Drop, key_state, point, *effect);
    files_.reset();
    return S_OK;
}

}  // namespace nimbo::win32
