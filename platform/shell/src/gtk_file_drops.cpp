// Files dragged into a window from another program: the page hears of them as events, and
// every other drag stays WebKit's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_core.h"
#include "file_drop.h"
#include "gtk_platform.h"

namespace shell::gtk {
namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files dragged in from another program. A drag that starts in this process (text or a link
// inside a page) has a source widget here and stays WebKit's.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

Json drag_position(std::pair<int, int> p) { return Json{{"x", p.first}, {"y", p.second}}; }

}  // namespace

void GtkWindowImpl::emit_drag(std::string_view event, const Json& payload) {
  platform_.core().emit_to(label_, event, payload);
}

gboolean GtkWindowImpl::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (drag.active && drag.context != context) {
    // A new drag while the last one never finished: the page lets go of the old one first.
    drag = FileDrag{};
    w->emit_drag(kDragLeaveEvent, nullptr);
  }
  if (!drag.active && !is_file_drag(context)) return FALSE;
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  const GdkDragAction action = (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                               : (offered & GDK_ACTION_LINK)
                                   ? GDK_ACTION_LINK
                                   : gdk_drag_context_get_suggested_action(context);
  gdk_drag_status(context, action, time);
  drag.leave_pending = false;  // back over the view before the leave was told: one drag
  const std::pair<int, int> position{x, y};
  if (!drag.active) {
    drag.active = true;
    drag.context = context;
    drag.position = position;
    w->emit_drag(kDragEnterEvent, Json{{"position", drag_position(position)}});
  } else if (position != drag.position) {
    drag.position = position;
    w->emit_drag(kDragOverEvent, Json{{"position", drag_position(position)}});
  }
  return TRUE;
}

void GtkWindowImpl::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint,
                                  gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.active || drag.context != context) return;  // WebKit's drag
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK says leave right before a drop too: the page hears it only when no drop follows.
  if (drag.leave_pending || drag.dropping) return;
  drag.leave_pending = true;
  std::weak_ptr<void> alive = w->token_;
  w->platform_.core().post([alive, w] {
    if (alive.expired()) return;
    auto& d = w->file_drag_;
    if (!d.leave_pending) return;
    d = FileDrag{};
    w->emit_drag(kDragLeaveEvent, nullptr);
  });
}

gboolean GtkWindowImpl::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.active || drag.context != context) return FALSE;
  drag.leave_pending = false;
  drag.dropping = true;
  drag.position = {x, y};
  gtk_drag_get_data(widget, context, uri_list_atom(), time);  // answered in data-received
  return TRUE;
}

void GtkWindowImpl::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                          GtkSelectionData* data, guint, guint time,
                                          gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.dropping || drag.context != context) return;  // WebKit asked for it
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  DroppedFiles dropped;
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > 0) {
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    dropped = sort_dropped_paths(
        local_paths_from_uri_list(std::string_view(bytes, static_cast<std::size_t>(length))));
  }
  gtk_drag_finish(context, !dropped.paths.empty(), FALSE, time);
  const auto position = drag.position;
  drag = FileDrag{};
  if (dropped.paths.empty() && dropped.refused.empty()) {
    w->emit_drag(kDragLeaveEvent, nullptr);
    return;
  }
  w->emit_drag(kDragDropEvent, Json{{"paths", std::move(dropped.paths)},
                                    {"refused", std::move(dropped.refused)},
                                    {"position", drag_position(position)}});
}

}  // namespace shell::gtk
