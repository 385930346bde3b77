// The desktop window: GTK 3 with a WebKitGTK view showing the embedded pages through the
// "halvorix" URI scheme, the page channel through a script message handler, and the tray.

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "cmd/register_all.h"
#include "ipc/dispatcher.h"
#include "ipc/event_bus.h"
#include "platform/file_write.h"
#include "platform/known_folders.h"
#include "shell/asset_server.h"
#include "shell/link_policy.h"
#include "shell/page_message.h"
#include "shell/run_modes.h"
#include "shell/shell_facilities.h"
#include "shell/tray.h"

namespace hx::shell {
namespace {

constexpr char kScheme[] = "halvorix";
// The scheme here must stay equal to `kScheme`. It is also spelled out in the prefix tests of
// `on_decide_policy` and `on_page_message`, so a renamed scheme has to change in all four places
// or the start page is kept from loading or from being heard.
constexpr char kStartPage[] = "halvorix://app/";
constexpr char kProductName[] = "Halvorix Suite";

// The program's own icons, drawn into the page assets when it is built: the window's is 16 × 16,
// the tray's the largest. The tray host reads its icon from a file.
constexpr char kWindowIcon[] = "/icon-16.png";
constexpr char kTrayIcon[] = "/icon-192.png";

// An icon of the page assets as a pixbuf (owned by the caller), or null when it is not a PNG.
GdkPixbuf* asset_icon(const AssetTable& assets, const char* path) {
  auto served = serve_asset(assets, path);
  if (!served || served->mime != "image/png") return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  // Closing tells the loader that the data is complete, and an image cut short fails there, so
  // both calls must succeed. After a failed write the loader has closed itself, which is why the
  // close can be skipped.
  const bool read =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(served->body.data()),
                              served->body.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it returns. The extra reference keeps it alive once the loader is
  // released and is the one the caller must drop.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// The tray's icon file, written from the page assets; none when it cannot be.
std::optional<std::filesystem::path> tray_icon_file(const AssetTable& assets) {
  auto served = serve_asset(assets, kTrayIcon);
  if (!served || served->mime != "image/png") return std::nullopt;
  const auto folder = platform::known_folder(platform::KnownFolder::AppData) / "Halvorix" / "icons";
  // The error code overload keeps a failure from throwing. Its value is not looked at: the write
  // below decides whether the caller gets a path.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto file = folder / "halvorix-suite.png";
  auto written = platform::write_file_atomically(file, served->body);
  if (!written) {
    std::cerr << "Warning: cannot write the tray icon: " << written.error() << std::endl;
    return std::nullopt;
  }
  return file;
}

// Defines the channel object the pages look for; injected into our own top frame only.
constexpr char kChannelScript[] =
    "window.__HALVORIX_IPC__ = Object.freeze({postMessage: function (m) {"
    " window.webkit.messageHandlers.halvorix.postMessage(JSON.stringify(m)); }});";

// Native dialogs and the default browser through GTK and GIO.
class GtkNativeShell : public NativeShell {
 public:
  // Holds a reference to the caller's pointer, not a copy of it. `DesktopShell` constructs this
  // object while `window_` is still null, and the dialogs later see the window that `build_window`
  // stored there.
  explicit GtkNativeShell(GtkWidget*& window) : window_(window) {}

  std::optional<std::vector<std::string>> open_dialog(const ipc::Json& options) override {
    auto action = options.value("directory", false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    return run_dialog(options, action);
  }

  std::optional<std::string> save_dialog(const ipc::Json& options) override {
    auto chosen = run_dialog(options, GTK_FILE_CHOOSER_ACTION_SAVE);
    // A cancelled dialog and an accepted one that yields no local file name both count as no
    // choice, so callers have one case to handle.
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen->front();
  }

  std::expected<void, std::string> open_uri(const std::string& uri) override {
    GError* error = nullptr;
    // On failure GLib allocates the error and leaves it to this function, so the message is copied
    // out before the error is freed.
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }

 private:
  std::optional<std::vector<std::string>> run_dialog(const ipc::Json& options,
                                                     GtkFileChooserAction action) {
    std::string title = options.value("title", "");
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), GTK_WINDOW(window_), action, "_Cancel", GTK_RESPONSE_CANCEL,
        action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.value("multiple", false));
    // This takes effect for the save action only. `on_decide_destination` depends on it: it lets
    // the download overwrite because the question was asked here.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A full proposed path opens its folder with its name filled in.
    if (auto name = options.value("defaultPath", ""); !name.empty()) {
      // For a save, "/home/me/rules.txt" opens "/home/me" with "rules.txt" as the name, while a
      // bare "rules.txt" sets the name alone and leaves the folder to GTK.
      std::filesystem::path proposed(name);
      if (proposed.is_absolute() && action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
      } else {
        gtk_file_chooser_set_current_name(chooser, name.c_str());
      }
    }
    std::optional<std::vector<std::string>> chosen;
    // Runs a nested main loop until the user answers. The caller waits, but idle callbacks go on
    // running meanwhile, so replies and events can still reach the page while a dialog is open.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // Set only on acceptance, so an empty optional means cancelled, whereas an empty list means
      // accepted without a usable file name.
      chosen.emplace();
      // Both the list and its strings belong to the caller. Each name is copied into the vector
      // before its own memory is freed, and the list nodes go last.
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* item = files; item; item = item->next) {
        chosen->push_back(static_cast<char*>(item->data));
        g_free(item->data);
      }
      g_slist_free(files);
    }
    // The chooser is the dialog itself, so the names must be read before this call. It is needed
    // on cancel too, because a response does not destroy the dialog.
    gtk_widget_destroy(dialog);
    return chosen;
  }

  GtkWidget*& window_;
};

// Owns the window, the page view, the tray and the command dispatcher. Its raw address is handed
// to GTK signals, idle callbacks and the event bus and is not withdrawn from them, so an instance
// must stay in place for as long as the main loop or a worker can call back.
class DesktopShell {
 public:
  explicit DesktopShell(const AssetTable& assets) : assets_(assets) {
    cmd::register_all_commands(registry_);
  }

  // The order matters: the window comes first because tray actions and dialogs use it, and the
  // page is loaded last, when the scheme, the message handler and the event subscription are in
  // place. Closing the window and "Quit" both leave through `_exit`, so neither of them returns
  // from `gtk_main`.
  int run() {
    build_window();
    build_tray();
    subscribe_events();
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, kStartPage);
    gtk_main();
    return 0;
  }

 private:
  // ---- window and page -------------------------------------------------------------------
  void build_window() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, "main");
    gtk_window_set_title(GTK_WINDOW(window_), kProductName);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 800);
    GdkGeometry minimum{};
    minimum.min_width = 1024;
    minimum.min_height = 700;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // Without a usable icon the window simply keeps the default one. GTK takes its own reference,
    // so the one from `asset_icon` is dropped right after.
    if (GdkPixbuf* icon = asset_icon(assets_, kWindowIcon)) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
      g_object_unref(icon);
    }
    // Closing the window ends the program at once, as "Quit" does: worker threads may still be
    // running commands, and nothing may be torn down under them.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { _exit(0); }),
                     nullptr);

    // The view created further down uses this default context, so the scheme handler and the
    // download signal set here apply to it. They have to be registered before the first load.
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, &DesktopShell::on_asset_request, this,
                                           nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(&DesktopShell::on_download_started),
                     this);
    // Marking the scheme as secure makes WebKit treat its pages like HTTPS ones, for example when
    // it judges mixed content. Marking it as CORS enabled lets cross-origin requests be made to
    // it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injection at document start puts the channel object in place before the page's own scripts
    // run, so they can use it from their first line.
    webkit_user_content_manager_add_script(
        content,
        webkit_user_script_new(kChannelScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // The signal is connected before the handler is registered so that no message can arrive
    // unheard. The name after "::" must match both the registered name and the one
    // `kChannelScript` posts to; with a mismatch messages are lost.
    g_signal_connect(content, "script-message-received::halvorix",
                     G_CALLBACK(&DesktopShell::on_page_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "halvorix");

    // The content manager can only be given at construction, so the script and the message handler
    // are prepared first. The window takes ownership of the view when it is added, and `view_`
    // remains a plain pointer to it.
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopShell::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&DesktopShell::on_load_changed), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<DesktopShell*>(self_ptr);
    auto served = serve_asset(self->assets_, webkit_uri_scheme_request_get_path(request));
    if (!served) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // WebKit reads the stream after this function has returned, so the body moves to the heap. The
    // `GBytes` wraps that memory without copying it, and its free function deletes the string once
    // the last reference is gone.
    auto* body = new std::string(std::move(served->body));
    const auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, served->mime.c_str());
    // The response takes ownership of the headers, which is why they are not released below with
    // the response and the stream. They are set even when the asset has no policy and the set is
    // empty.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (served->content_security_policy)
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  served->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // Keeps the view on our own pages; links elsewhere go to the default browser when allowed.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves the decision to WebKit's default handling. That covers response
    // decisions, so this handler rules only on where the view may go.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only navigation within the view passes. A page of our own that asks for a new window falls
    // through to the end, where the request is ignored and no second window appears.
    if (uri.starts_with("halvorix:") && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      return FALSE;
    // A file a page offers for download ("Download .lsrules") is saved, never shown.
    if (page_download_allowed(uri) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      // Turns the navigation into a download, which comes back through `on_download_started` and
      // then `on_decide_destination`, where the user picks the file.
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    if (link_may_open(uri)) g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
    // Reached whether or not the link was handed to the default browser, so a refused link or a
    // failed launch still leaves the current page in the view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // ---- downloads ---------------------------------------------------------------------------
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
    // The context reports each of its downloads, including those that did not come from
    // `on_decide_policy`. The shell pointer goes along for the save dialog; the failure handler
    // needs no state.
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(&DesktopShell::on_decide_destination), self_ptr);
    g_signal_connect(download, "failed", G_CALLBACK(&DesktopShell::on_download_failed), nullptr);
  }

  // Asks where to save a file the page made; anything else, or a cancelled dialog, saves nothing.
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                        gpointer self_ptr) {
    auto* self = static_cast<DesktopShell*>(self_ptr);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> path;
    // The address is tested again here because a download can start without passing the policy
    // handler. If it fails the test, `path` stays empty and no dialog is shown.
    if (uri && page_download_allowed(uri)) {
      path = self->native_.save_dialog(
          {{"title", "Save File"}, {"defaultPath", suggested_name ? suggested_name : ""}});
    }
    // WebKit expects a URI as destination, so the path is converted. The result is null without a
    // path and also when the conversion fails, and both cases cancel the download.
    gchar* destination = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
    if (!destination) {
      webkit_download_cancel(download);
      return TRUE;
    }
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination);
    g_free(destination);
    return TRUE;
  }

  // Cancelling in `on_decide_destination` also ends up here, with the cancelled-by-user code. That
  // code is filtered out so that dismissing the dialog does not print an error.
  static void on_download_failed(WebKitDownload*, GError* error, gpointer) {
    if (error &&
        !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
      std::cerr << "Download failed: " << error->message << std::endl;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    // Listeners refer to handler ids of the page being left. They are dropped when a load starts,
    // before the new page registers its own, so later events do not call ids it never issued.
    if (event == WEBKIT_LOAD_STARTED)
      static_cast<DesktopShell*>(self_ptr)->facilities_.clear_listeners();
  }

  // ---- the page channel ------------------------------------------------------------------
  static void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self_ptr) {
    auto* self = static_cast<DesktopShell*>(self_ptr);
    const char* page_uri = webkit_web_view_get_uri(self->view_);
    // Messages are accepted only while the view shows a page of our scheme. Others, including
    // those sent when the view has no address yet, are dropped without a reply.
    if (!page_uri || !std::string_view(page_uri).starts_with("halvorix://")) return;
    // The channel script sends `JSON.stringify` output, so the value is JSON text. The returned
    // string is a fresh allocation that must be freed; a null one is parsed as empty text.
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    auto message = parse_page_message(text ? text : "");
    g_free(text);
    if (!message) {
      std::cerr << message.error() << std::endl;
      return;
    }
    // This function is called from C code, which a C++ exception must not cross. Facilities run
    // right here on the main thread, as GTK dialogs require, while other commands go to the
    // dispatcher.
    try {
      if (message->cmd == kShellCommand)
        self->handle_facility(*message);
      else
        self->dispatch(std::move(*message));
    } catch (const std::exception& e) {
      // Nothing a page sends may end the program.
      std::cerr << "page message failed: " << e.what() << std::endl;
    }
  }

  void dispatch(PageMessage message) {
    // Both ids are copied out for the reply, which may come long after this call. The page
    // supplies one for each outcome: with callback 7 and error 8, a success runs 7 and any other
    // outcome runs 8.
    auto callback = message.callback, error = message.error;
    dispatcher_.invoke({std::move(message.cmd), std::move(message.args),
                        [this, callback, error](ipc::Reply reply) {
                          answer(reply.outcome == ipc::Outcome::Success ? callback : error,
                                 std::move(reply.value));
                        }});
  }

  // Replies may come from any worker thread; the view is touched on the main thread only.
  void answer(std::uint32_t id, ipc::Json value) {
    // The script text is built on the calling thread, which leaves only its evaluation to the main
    // thread.
    auto* script = new std::string(callback_script(id, value));
    auto* task = new std::pair<DesktopShell*, std::string*>(this, script);
    // `g_idle_add` may be called from any thread and passes a single pointer, hence the heap pair.
    // The callback takes the pair and the script back into owning pointers, so both are freed
    // after one run, and returning `G_SOURCE_REMOVE` keeps it from running again.
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<DesktopShell*, std::string*>> task(
              static_cast<std::pair<DesktopShell*, std::string*>*>(data));
          std::unique_ptr<std::string> script(task->second);
          webkit_web_view_evaluate_javascript(task->first->view_, script->c_str(), -1, nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
          return G_SOURCE_REMOVE;
        },
        task);
  }

  // ---- shell facilities ------------------------------------------------------------------
  void handle_facility(const PageMessage& message) {
    // Runs to completion before returning, so a dialog facility holds this call until the user
    // answers. The reply still goes through the idle queue and reaches the page after the message
    // handler has returned.
    auto result = facilities_.run_message(message.args);
    if (result)
      answer(message.callback, std::move(*result));
    else
      answer(message.error, result.error());
  }

  void subscribe_events() {
    // The subscriber may be called on a thread other than the main one, so it does not touch the
    // view. Name and payload arrive by reference and are copied into the tuple, because the idle
    // callback runs after those references may have ended.
    ipc::event_bus().subscribe([this](const std::string& event, const ipc::Json& payload) {
      auto* item = new std::tuple<DesktopShell*, std::string, ipc::Json>(this, event, payload);
      g_idle_add(
          [](gpointer data) -> gboolean {
            std::unique_ptr<std::tuple<DesktopShell*, std::string, ipc::Json>> item(
                static_cast<std::tuple<DesktopShell*, std::string, ipc::Json>*>(data));
            auto& [self, name, body] = *item;
            self->deliver_event(name, body);
            return G_SOURCE_REMOVE;
          },
          item);
    });
  }

  void deliver_event(const std::string& event, const ipc::Json& payload) {
    // Listeners are looked up at delivery, not when the event was published, so an event queued
    // across a page load goes to whoever listens by then. Each listener gets its own body because
    // its id is part of it; without listeners no script runs.
    for (const auto& listener : facilities_.listeners(event)) {
      ipc::Json body = {{"event", event}, {"id", listener.id}, {"payload", payload}};
      webkit_web_view_evaluate_javascript(view_, callback_script(listener.handler, body).c_str(),
                                          -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }

  // ---- tray ------------------------------------------------------------------------------
  void build_tray() {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : tray_menu()) {
      // An empty id marks a separator, which gets neither an id nor an activation handler.
      GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                          : gtk_menu_item_new_with_label(item.label.c_str());
      if (!item.id.empty()) {
        g_object_set_data(G_OBJECT(widget), "tray-id", const_cast<char*>(item.id.c_str()));
        g_signal_connect(widget, "activate", G_CALLBACK(&DesktopShell::on_tray_item), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    // Menu items start hidden in GTK 3, so they are shown here, before the indicator takes the
    // menu.
    gtk_widget_show_all(menu);
    // An indicator has no left click: its host opens the menu on any click, so "Show Window"
    // there stands for the left click.
    // The icon by its full path: a theme path makes the indicator's fallback to a status icon
    // crash where no indicator host runs.
    const auto icon = tray_icon_file(assets_);
    // The second argument may be a file path or the name of a theme icon. If the file could not be
    // written, the themed "security-high" stands in, so the tray still appears.
    tray_ = app_indicator_new("halvorix-suite", icon ? icon->c_str() : "security-high",
                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // A new indicator is passive, which hosts do not display, so it has to be made active.
    app_indicator_set_status(tray_, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_title(tray_, kProductName);
    app_indicator_set_menu(tray_, GTK_MENU(menu));
  }

  static void on_tray_item(GtkMenuItem* item, gpointer self_ptr) {
    // Translates the GTK activation into a tray event; `handle_tray_event` decides what it means
    // and `apply` carries it out. A missing id is passed on as an empty string.
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-id"));
    static_cast<DesktopShell*>(self_ptr)->apply(
        handle_tray_event({TrayEventKind::MenuItem, id ? id : ""}));
  }

  void apply(TrayAction action) {
    switch (action) {
      case TrayAction::Quit:
        _exit(0);  // at once, no clean-up
      case TrayAction::Show:
        // Showing brings back a hidden window, and presenting raises one that is already visible
        // but covered or minimised, so both calls are needed.
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
        break;
      case TrayAction::Hide:
        // Hiding does not destroy the window, so its "destroy" handler does not end the program.
        // The page stays loaded and goes on receiving replies and events.
        gtk_widget_hide(window_);
        break;
      case TrayAction::None:
        break;
    }
  }

  // Only a reference is kept, and `on_asset_request` reads it for every asset, so the caller's
  // table must live as long as the shell.
  const AssetTable& assets_;
  // Members are initialised in the order of declaration, and the later ones depend on it: the
  // dispatcher is built from the registry, the native shell from `window_`, and the facilities
  // from the native shell. Reordering them would hand out objects not yet constructed.
  ipc::Registry registry_;
  ipc::Dispatcher dispatcher_{registry_, ipc::Runtime::shared()};
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  AppIndicator* tray_ = nullptr;
  GtkNativeShell native_{window_};
  ShellFacilities facilities_{native_};
};

}  // namespace

int run_desktop_mode(const AssetTable& assets) {
  // Unlike `gtk_init`, the checking form returns when there is no display, so the caller gets a
  // status of 1 and the user a message.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "error while running Halvorix Suite: cannot open the display" << std::endl;
    return 1;
  }
  // Constructed on the first call, after GTK is ready. A later call would reuse the same object
  // and ignore its own `assets` argument.
  static DesktopShell shell(assets);  // lives until the process ends, as the pages do
  return shell.run();
}

}  // namespace hx::shell
