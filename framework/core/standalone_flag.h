// Whether this process is the framework's standalone application rather than a plug-in inside
// another host: plug-ins that behave differently there ask here.
#pragma once

namespace nimbo {

// Set by the standalone entry before the host starts; never cleared. Any thread.
void set_standalone_flag();
// Any thread, lock-free.
bool is_standalone();

}  // namespace nimbo
