// The editor's native file dialogs on GTK: a worker thread posts its request to the GTK main loop
// and waits; the loop shows a modal GtkFileChooserNative over the standalone window and answers
// from the dialog's response, without running a loop of its own inside the caller's.
#pragma once

#include "framework/editor-bridge/editor.h"

typedef struct _GtkWidget GtkWidget;

namespace nimbo {

// Open, save and folder dialogs for any thread but the GTK main loop's. Each gives none at once
// when called on the main loop's thread, when no window is set (no GTK), or when the window is
// closing; a dialog still open when the window closes answers none too.
FileDialogs gtk_file_dialogs();

// The window the dialogs belong to; the calling thread becomes the one that shows them. Null
// while there is none, and as the window closes: every waiting request is then answered with
// none. Main thread.
void set_dialog_parent(GtkWidget* window);

// "*.[jJ][sS][oO][nN]" for "json": the one pattern of a dialog's filter, any case.
std::string any_case_pattern(std::string_view extension);

}  // namespace nimbo
