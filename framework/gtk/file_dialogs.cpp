/*
 * Lets a worker thread block on a file dialog that the GTK main loop shows. ask() queues a Job in
 * the shared DialogHost, posts take_job() to the main loop and waits on the job's future.
 * take_job() either refuses the job or passes it to show(), and on_response() later delivers the
 * chosen path. set_dialog_parent() must have named a window first; calling it with null answers
 * whatever is queued or showing, so no worker is left waiting.
 */
#include "framework/gtk/file_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nimbo {

namespace {

namespace fs = std::filesystem;

enum class DialogKind { Open, Save, Folder };

using Answer = std::optional<fs::path>;

struct Job {
    DialogKind kind = DialogKind::Open;
    FileDialogRequest request;
    // Fulfilled through answer() alone; the worker sleeps in ask() on its future.
    std::promise<Answer> promise;
    bool answered = false;                  // guarded by the host's mutex
    GtkFileChooserNative* native = nullptr;  // main thread only: the dialog on screen
};

// The mutex guards every field. Requests wait in `pending` until the main loop takes them, so a
// closing window can answer the ones it will never show.
struct DialogHost {
    std::mutex mutex;
    GtkWidget* parent = nullptr;
    std::thread::id main_thread;
    std::vector<std::shared_ptr<Job>> pending;
    std::shared_ptr<Job> showing;
};

DialogHost& dialog_host() {
    // Never destroyed: a worker may still ask while the process exits.
    static DialogHost* const host = new DialogHost;
    return *host;
}

// Answers once; later answers (a response after the window closed) are dropped.
void answer(Job& job, Answer chosen) {
    // The caller holds the host's mutex. Without this test a second set_value would throw
    // std::future_error.
    if (job.answered) return;
    job.answered = true;
    job.promise.set_value(std::move(chosen));
}

// The chosen path, with the filter's extension added to a saved name that has none.
Answer chosen_path(const Job& job) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(job.native);
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (!name) return std::nullopt;
    fs::path path(name);
    g_free(name);
    // "mykit" with extension "json" becomes "mykit.json", while "kit.txt" already has an extension
    // and is left alone.
    if (job.kind == DialogKind::Save && !job.request.extension.empty() && !path.has_extension()) {
        path += "." + job.request.extension;
    }
    return path;
}

void release_native(Job& job) {
    // Both the response and the closing window end up here, so a job whose dialog is already gone
    // must be a no-op.
    if (!job.native) return;
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(job.native));
    g_object_unref(job.native);
    job.native = nullptr;
}

// `data` is the dialog's own reference to its job, dropped when the dialog goes.
void on_response(GtkNativeDialog*, gint response, gpointer data) {
    // A copy, not a reference: destroying the dialog may free `data`, and the job has to outlive
    // release_native() below.
    const std::shared_ptr<Job> held = *static_cast<std::shared_ptr<Job>*>(data);
    Job& job = *held;
    Answer chosen = response == GTK_RESPONSE_ACCEPT && job.native ? chosen_path(job) : std::nullopt;
    {
        DialogHost& host = dialog_host();
        std::lock_guard lock(host.mutex);
        // The slot is cleared only if it still holds this job; a closing window may have emptied
        // it already.
        if (host.showing == held) host.showing.reset();
        answer(job, std::move(chosen));
    }
    // Done after the lock is dropped, since GTK can run handlers while destroying, and one that
    // took this mutex again would deadlock.
    release_native(job);
}

void show(const std::shared_ptr<Job>& job, GtkWidget* parent) {
    const FileDialogRequest& r = job->request;
    const GtkFileChooserAction action = job->kind == DialogKind::Open   ? GTK_FILE_CHOOSER_ACTION_OPEN
                                        : job->kind == DialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                                        : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    job->native = gtk_file_chooser_native_new(r.title.c_str(), GTK_WINDOW(parent), action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(job->native), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(job->native);
    if (job->kind != DialogKind::Folder) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, r.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, any_case_pattern(r.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!r.start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, r.start_folder.c_str());
    if (job->kind == DialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!r.file_name.empty()) gtk_file_chooser_set_current_name(chooser, r.file_name.c_str());
    } else if (job->kind == DialogKind::Open && !r.file_name.empty() && !r.start_folder.empty()) {
        gtk_file_chooser_select_filename(chooser, (r.start_folder / r.file_name).c_str());
    }
    // The signal owns a heap-allocated shared_ptr, which the destroy notifier deletes when the
    // handler is disconnected. This keeps the job alive while its dialog can still respond.
    g_signal_connect_data(
        job->native, "response", G_CALLBACK(on_response), new std::shared_ptr<Job>(job),
        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Job>*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(job->native));
}

gboolean take_job(gpointer data) {
    // Takes over the pointer allocated in ask(), so it is freed on each return path.
    const std::unique_ptr<std::shared_ptr<Job>> held(static_cast<std::shared_ptr<Job>*>(data));
    DialogHost& host = dialog_host();
    GtkWidget* parent = nullptr;
    {
        std::lock_guard lock(host.mutex);
        std::erase(host.pending, *held);
        // The window closed between the request and this call, and set_dialog_parent() has already
        // answered.
        if ((*held)->answered) return G_SOURCE_REMOVE;
        // One dialog at a time: a second request is answered rather than stacked on the first.
        if (!host.parent || host.showing) {
            answer(**held, std::nullopt);
            return G_SOURCE_REMOVE;
        }
        // Claimed under the lock before the dialog exists, so a request taken next sees the slot
        // as occupied.
        host.showing = *held;
        parent = host.parent;
    }
    show(*held, parent);
    return G_SOURCE_REMOVE;
}

Answer ask(DialogKind kind, const FileDialogRequest& request) {
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->request = request;
    // The future is taken before the job is shared, so the answer may arrive before the wait
    // begins.
    std::future<Answer> answered = job->promise.get_future();
    {
        DialogHost& host = dialog_host();
        std::lock_guard lock(host.mutex);
        // The main loop would wait on itself.
        if (!host.parent || std::this_thread::get_id() == host.main_thread) return std::nullopt;
        host.pending.push_back(job);
    }
    g_main_context_invoke(nullptr, take_job, new std::shared_ptr<Job>(job));
    // Blocks with the mutex released, as the main loop needs it to answer.
    return answered.get();
}

}  // namespace

std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        // std::isalpha is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else {
            // Digits and other characters have no case and go in as they are: "mp3" gives
            // "*.[mM][pP]3".
            pattern += c;
        }
    }
    return pattern;
}

FileDialogs gtk_file_dialogs() {
    FileDialogs dialogs;
    dialogs.open_file = [](const FileDialogRequest& r) { return ask(DialogKind::Open, r); };
    dialogs.save_file = [](const FileDialogRequest& r) { return ask(DialogKind::Save, r); };
    dialogs.pick_folder = [](const FileDialogRequest& r) { return ask(DialogKind::Folder, r); };
    return dialogs;
}

void set_dialog_parent(GtkWidget* window) {
    DialogHost& host = dialog_host();
    std::shared_ptr<Job> showing;
    {
        std::lock_guard lock(host.mutex);
        host.parent = window;
        host.main_thread = std::this_thread::get_id();
        if (window) return;
        // The take_job() calls already posted for these jobs still run later, find them answered
        // and stop.
        for (const auto& job : host.pending) answer(*job, std::nullopt);
        host.pending.clear();
        // Moved out so that the dialog can be destroyed after the lock is released; a late
        // response finds the job answered.
        showing = std::move(host.showing);
        if (showing) answer(*showing, std::nullopt);
    }
    if (showing) release_native(*showing);
}

}  // namespace nimbo
