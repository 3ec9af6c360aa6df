// vantorix_desktop on GTK 3 + WebKitGTK: the event loop, the main window with its web view and the failure
// dialog. Everything else lives in the portable lifecycle files; a port to another toolkit replaces only this.
//
// No hidden start-up window is created: GTK runs its event loop without any window, so nothing needs one.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "shell_lifecycle.hpp"

namespace vantorix::desktop {
namespace {

// Set during static initialisation, before main runs, so the reported milliseconds count from
// process start.
const auto PROCESS_START = std::chrono::steady_clock::now();

long long ms_since_start() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - PROCESS_START).count();
}

// Progress lines on standard output, so that a user or a test can follow the start-up.
void report(const std::string& line) { std::cout << "vantorix_desktop: " << line << std::endl; }

class GtkShell final : public ShellPlatform {
public:
    explicit GtkShell(BackendState& state) : state_(state) {}

    // The task is moved to the heap. GLib calls run_task once and then calls delete_task to free
    // it.
    void post_to_ui(std::function<void()> task) override {
        g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
    }

    void open_main_window(const std::string& ui_url) override {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_role(GTK_WINDOW(window), MAIN_WINDOW_LABEL);
        gtk_window_set_title(GTK_WINDOW(window), MAIN_WINDOW_TITLE);
        gtk_window_set_default_size(GTK_WINDOW(window), MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
        GdkGeometry limits{};
        limits.min_width = MAIN_WINDOW_MIN_WIDTH;
        limits.min_height = MAIN_WINDOW_MIN_HEIGHT;
        // Only the minimum size is enforced; the default size is just the initial one.
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);

        GtkWidget* view = webkit_web_view_new();
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
        // The shell pointer is passed so that the static handler can reach state_.
        g_signal_connect(window, "delete-event", G_CALLBACK(on_exit_request), this);
        // Destroying the main window ends gtk_main, after which run stops the backend once more
        // and shuts the lifecycle down.
        g_signal_connect(window, "destroy", G_CALLBACK(on_main_window_destroyed), nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ui_url.c_str());
        gtk_widget_show_all(window);
        report("main window opened on " + ui_url + " after " + std::to_string(ms_since_start()) + " ms");
    }

    void fail_with_dialog(const std::string& message) override {
        // Passing "%s" keeps any percent sign in the message from being read as a format
        // directive.
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                   message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), FAILURE_DIALOG_TITLE);
        g_signal_connect(dialog, "show", G_CALLBACK(on_dialog_shown), nullptr);
        // An unset or non-numeric variable gives 0, and then the dialog waits for the user.
        if (const guint timeout_ms = dialog_timeout_ms(); timeout_ms > 0) {
            g_timeout_add(timeout_ms, dismiss_dialog, dialog);
        }
        // Blocks in a nested loop until a response arrives, either from the OK button or from
        // dismiss_dialog.
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // run returns this code once gtk_main, which is quit here, comes back.
        exit_code_ = 1;
        gtk_main_quit();
    }

    // The exit request (window closed, or a termination signal) stops the backend at once.
    void request_exit() {
        _handle_run_event(state_, RunEvent::exit_requested);
        gtk_main_quit();
    }

    int exit_code() const { return exit_code_; }

private:
    static gboolean run_task(gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        // This is a one-shot source; removing it makes GLib call delete_task on the data.
        return G_SOURCE_REMOVE;
    }
    static void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

    struct LoadedPage {
        std::string uri;
        long long ms;
    };

    // Once the page has loaded, its title is read from the document itself and reported.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        // The load time is taken now, not when the title arrives. The heap record travels through
        // the async call and is freed by on_title_read.
        auto* page = new LoadedPage{webkit_web_view_get_uri(view), ms_since_start()};
        webkit_web_view_evaluate_javascript(view, "document.title", -1, nullptr, nullptr, nullptr, on_title_read, page);
    }

    static void on_title_read(GObject* view, GAsyncResult* result, gpointer data) {
        // Owning the record here frees it on every path, even when the evaluation fails.
        const std::unique_ptr<LoadedPage> page(static_cast<LoadedPage*>(data));
        std::string title;
        // A failed evaluation returns null and its error is discarded, so the report shows an
        // empty title.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
            gchar* text = jsc_value_to_string(value);
            title = text ? text : "";
            g_free(text);
            g_object_unref(value);
        }
        report("page loaded " + page->uri + " title \"" + title + "\" after " + std::to_string(page->ms) + " ms");
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
        report(std::string("page failed to load ") + uri + ": " + error->message);
        // Returning FALSE does not stop the signal's other handlers.
        return FALSE;
    }

    static gboolean on_exit_request(GtkWidget*, GdkEvent*, gpointer self) {
        // Stops the backend before the window is destroyed; the destroy handler then quits the
        // loop.
        _handle_run_event(static_cast<GtkShell*>(self)->state_, RunEvent::exit_requested);
        return FALSE;  // never vetoed: the window closes
    }

    static void on_main_window_destroyed(GtkWidget*, gpointer) { gtk_main_quit(); }

    static void on_dialog_shown(GtkWidget* dialog, gpointer) {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        report(std::string("dialog \"") + gtk_window_get_title(GTK_WINDOW(dialog)) + "\": " + (text ? text : ""));
        g_free(text);
    }

    static gboolean dismiss_dialog(gpointer dialog) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
        return G_SOURCE_REMOVE;
    }

    static guint dialog_timeout_ms() {
        const char* text = std::getenv(DIALOG_TIMEOUT_ENV);
        // For example, "1500" dismisses the dialog after 1.5 s. strtoul yields 0 for text without
        // leading digits.
        return text == nullptr ? 0 : static_cast<guint>(std::strtoul(text, nullptr, 10));
    }

    BackendState& state_;
    int exit_code_ = 0;
};

// g_unix_signal_add runs this from the main loop, not inside the signal handler, so GTK calls are
// allowed here. The source stays installed, and a repeated signal finds the backend already gone.
gboolean on_termination_signal(gpointer shell) {
    report("termination signal received");
    static_cast<GtkShell*>(shell)->request_exit();
    return G_SOURCE_CONTINUE;
}

int run(int argc, char** argv) {
    // gtk_init_check returns false when no display can be opened, instead of aborting.
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << BUILD_FAILURE_TEXT << ": cannot open a display" << std::endl;
        return EXIT_FAILURE;
    }
    g_set_prgname(BUNDLE_IDENTIFIER);  // the window class desktop environments match
    g_set_application_name(PRODUCT_NAME);

    BackendState state;
    GtkShell shell(state);
    // Declared after state and shell, it is destroyed before them, so the shutdown in its
    // destructor still finds both alive.
    DesktopLifecycle lifecycle(state, shell, health_policy_from_environment());
    // Installed before set_up: from here on these signals no longer end the process, and they are
    // handled once gtk_main runs.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signal_number, on_termination_signal, &shell);

    if (const std::optional<std::string> error = lifecycle.set_up()) {
        std::cerr << BUILD_FAILURE_TEXT << ": " << *error << std::endl;
        // The lifecycle's destructor stops anything set_up had already started.
        return EXIT_FAILURE;
    }
    gtk_main();
    // Stops the backend even when the loop ended without an exit request, such as after the
    // failure dialog.
    _handle_run_event(state, RunEvent::exit);
    lifecycle.shutdown();
    // Returns 0 normally and 1 after the failure dialog.
    return shell.exit_code();
}

}  // namespace
}  // namespace vantorix::desktop

int main(int argc, char** argv) { return vantorix::desktop::run(argc, argv); }
