// The editor's platform on X11: child windows made with Xlib inside a host's window, each with its
// own display connection, drawn by the EGL window backend, with screenshots on the offscreen one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/editor-bridge/editor.h"

namespace nimbo::x11 {

// Window thread for everything the platform's functions do.
EditorPlatform x11_editor_platform();

// The scale of the X server's screens from the Xft.dpi resource (96 dots per inch is 1.0); 1.0
// when it is unset or there is no server.
double xft_scale();

// The UI Events code name of an evdev key code (the X key code minus 8); empty when unknown.
std::string_view evdev_code_name(unsigned evdev);

// The local file paths of a text/uri-list (file URIs, percent-decoded); other lines are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view list);

}  // namespace nimbo::x11
