// The COM pieces the WASAPI backend needs: the apartment of the calling thread and the text of a
// failed call.
#pragma once

#include <objbase.h>

#include <string>
#include <string_view>

#include "framework/win32/com_ptr.h"

namespace nimbo::wasapi {

using win32::ComPtr;

// Joins the calling thread to the multi-threaded apartment for the scope's life. A thread that
// already lives in a single-threaded apartment stays there; the calls work from either.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

// "what (error 0x88890004)".
std::string hresult_text(std::string_view what, HRESULT hr);

}  // namespace nimbo::wasapi
