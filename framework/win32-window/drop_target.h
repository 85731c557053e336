// The OLE drop target of the editor's child window: hands each drag's files, position and
// modifiers to a callback and answers with the effect it gives. Window thread.
#pragma once

#include <oleidl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nimbo::win32 {

class DropTarget final : public IDropTarget {
public:
    enum class Phase { Enter, Over, Leave, Drop };
    // The window point (client pixels), the drag's key state and its files (none when it
    // carries no files); true to accept a copy.
    using Handler = std::function<bool(Phase phase, POINT client, DWORD key_state,
                                       const std::optional<std::vector<std::string>>& files)>;

    DropTarget(HWND window, Handler handler) : window_(window), handler_(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD key_state, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;

    // Stops calling the handler; OLE may still hold references for a while.
    void detach() { handler_ = nullptr; }

private:
    DWORD answer(Phase phase, DWORD key_state, POINTL point, DWORD allowed);

    LONG references_ = 1;
    HWND window_;
    Handler handler_;
    std::optional<std::vector<std::string>> files_;  // of the drag in progress
};

// The file paths a data object carries (UTF-8), or none when it carries no file list.
std::optional<std::vector<std::string>> dropped_files(IDataObject* data);

}  // namespace nimbo::win32
