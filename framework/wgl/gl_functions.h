// The OpenGL entry points beyond version 1.1, which the system's library does not export: each is
// defined here and forwards to the driver's function, looked up once a context is current.
#pragma once

namespace nimbo::wgl {

// Looks the functions up through the current context; false when the driver lacks any of them.
// The render thread, with a context current.
bool load_gl_functions();

}  // namespace nimbo::wgl
