// The "clipboard-manager" plugin: plain text on the desktop clipboard, through GTK on the main
// thread.
#include <gtk/gtk.h>

#include <memory>

#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

GtkClipboard* desktop_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  // Ownership of the responder comes back from GTK here, exactly once.
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  if (text) {
    responder->resolve(std::string(text));
  } else {
    responder->reject("The clipboard contents were unavailable or not text");
  }
}

class ClipboardPlugin final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }

  bool handle(AppHandle&, std::string_view command, Invocation& call) override {
    if (command != "read_text" && command != "write_text") return false;
    GtkClipboard* clipboard = desktop_clipboard();
    if (!clipboard) {
      call.responder.reject("clipboard unavailable: no display");
      return true;
    }
    if (command == "read_text") {
      auto responder = std::make_unique<Responder>(call.responder);
      gtk_clipboard_request_text(clipboard, &on_text, responder.release());
      return true;
    }
    auto text = support::Args(call, command).string("text");
    if (!text) {
      call.responder.reject(text.error());
      return true;
    }
    gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
    // Hands the text to a clipboard manager, if any, so it outlives the application.
    gtk_clipboard_store(clipboard);
    call.responder.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_clipboard_plugin() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace shell::plugins
