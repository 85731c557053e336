// The editor's platform on Win32: child windows inside a host's window, their input turned into
// window events, file drops taken through OLE, drawn by the WGL window backend, with screenshots
// on the offscreen one.
#pragma once

#include <string>
#include <vector>

#include "framework/editor-bridge/editor.h"
#include "framework/editor-bridge/window_shell.h"

namespace nimbo::win32 {

// Window thread for everything the platform's functions do; OLE must be initialised on it for
// file drops.
EditorPlatform win32_editor_platform();

// The modifiers of an OLE drag's key state (MK_* bits).
WindowModifiers drag_modifiers(unsigned long key_state);

}  // namespace nimbo::win32
