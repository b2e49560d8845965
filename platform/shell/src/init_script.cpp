/*
 * Supplies the JavaScript that prepares a page: a fixed script for events and window dragging, and
 * a small one built from a window's label. Events reach the page's listeners through the
 * dispatcher; drag presses go the other way, as POST requests to the ipc scheme.
 */
#include "init_script.h"

#include "js_escape.h"

namespace shell {

std::string_view init_script() {
  // The guard at the top keeps a second run from replacing the dispatcher and losing its
  // listeners. Errors are caught per listener, so one that throws does not stop the rest. The
  // mouse handler runs in the capture phase, and a double press (detail 2) toggles maximize
  // instead of starting a move.
  static constexpr std::string_view kScript = R"JS((function () {
  if (Object.prototype.hasOwnProperty.call(window, "__ULMIO_SHELL_EVENTS__")) return;
  var listeners = new Map();
  var dispatcher = Object.freeze({
    register: function (id, event, handler) { listeners.set(id, { event: event, handler: handler }); },
    unregister: function (id) { listeners.delete(id); },
    dispatch: function (message) {
      listeners.forEach(function (entry, id) {
        if (entry.event !== message.event) return;
        try {
          entry.handler({ event: message.event, id: id, payload: message.payload });
        } catch (error) {
          console.error("[shell] event listener failed", error);
        }
      });
    }
  });
  Object.defineProperty(window, "__ULMIO_SHELL_EVENTS__", { value: dispatcher });

  var interactive = "a,button,input,select,textarea,label,[role=button],[contenteditable=true],[data-shell-no-drag]";
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    var region = event.target.closest("[data-shell-drag-region]");
    if (!region || event.target.closest(interactive)) return;
    if (event.detail === 2) {
      fetch("ipc://localhost/" + encodeURIComponent("plugin:window|internal_toggle_maximize"), { method: "POST", body: "{}" }).catch(function () {});
      return;
    }
    event.preventDefault();
    fetch("ipc://localhost/" + encodeURIComponent("plugin:window|start_dragging"), { method: "POST", body: "{}" }).catch(function () {});
  }, true);
})();)JS";
  return kScript;
}

// Run it once per page: the property is not configurable, so defining it again with a new object
// throws.
std::string window_label_script(std::string_view label) {
  return "Object.defineProperty(window,\"__ULMIO_SHELL_WINDOW__\",{value:Object.freeze({label:" +
         js_string_literal(label) + "})});";
}

}  // namespace shell
