/*
 * Shows a GTK file dialog without blocking the caller and hands the outcome to a callback. Once
 * the dialog is up, choose_file returns, and the response arrives while the main context is
 * iterated, as pump_events does. The outcome is a path, an empty optional when nothing was chosen,
 * or an error text.
 */
#include "desktop/file_chooser.h"

#include <gtk/gtk.h>

#include <memory>

#include "base/glib_ptr.h"

namespace desktop {

namespace {

// The window the chooser belongs to: the active top-level one, if any.
GtkWindow* active_window() {
  glib::ListPtr windows(gtk_window_list_toplevels());
  GtkWindow* fallback = nullptr;
  for (GList* l = windows.get(); l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    if (gtk_window_is_active(w)) return w;
    // The first visible window stands in when none is active, for instance while another
    // application has the focus.
    if (!fallback) fallback = w;
  }
  return fallback;
}

struct Pending {
  std::function<void(FileChoice)> done;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Cancelling, closing the dialog or accepting without a filename all leave this empty value,
  // which is not an error.
  FileChoice choice = std::optional<std::string>();
  if (response == GTK_RESPONSE_ACCEPT) {
    glib::StrPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) {
      // Linux file names are plain bytes and need not be UTF-8.
      if (!g_utf8_validate(path.get(), -1, nullptr)) {
        choice = std::unexpected(std::string("File picker returned an invalid path"));
      } else {
        choice = std::optional<std::string>(path.get());
      }
    }
  }
  // Take the callback out first: destroying the dialog frees `pending`.
  auto done = std::move(pending->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Runs last, so the modal dialog is already gone if the callback opens another one.
  if (done) done(std::move(choice));
}

}  // namespace

bool gui_available() { return gtk_init_check(nullptr, nullptr); }

void pump_events(bool may_block) { g_main_context_iteration(nullptr, may_block); }

void choose_file(const std::string& title, std::function<void(FileChoice)> done) {
  if (!gtk_init_check(nullptr, nullptr)) {
    // On failure the callback runs before choose_file returns, so callers must be ready for both
    // timings.
    done(std::unexpected(std::string("Failed to open file picker: no display is available")));
    return;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), active_window(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  if (!dialog) {
    done(std::unexpected(
        std::string("Failed to open file picker: the dialog could not be created")));
    return;
  }
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  // The callback lives as long as the dialog's signal connection.
  auto pending = std::make_unique<Pending>(Pending{std::move(done)});
  // From here the signal closure owns `pending`; its destroy notifier frees it even if no response
  // ever comes.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), pending.release(),
      [](gpointer data, GClosure*) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace desktop
