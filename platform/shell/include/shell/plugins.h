#pragma once
// Factories of the shell's standard plugins, named by their IPC plugin names.
#include <memory>

#include "shell/plugin.h"

namespace shell::plugins {

// Registered by the application, in its own order.
std::unique_ptr<Plugin> make_shell_plugin();         // "shell": child processes of helper programs
std::unique_ptr<Plugin> make_window_state_plugin();  // "window-state"
std::unique_ptr<Plugin> make_fs_plugin();            // "fs"
std::unique_ptr<Plugin> make_persisted_scope_plugin();  // "persisted-scope"
std::unique_ptr<Plugin> make_process_plugin();          // "process"
std::unique_ptr<Plugin> make_positioner_plugin();       // "positioner"
std::unique_ptr<Plugin> make_os_plugin();               // "os"
std::unique_ptr<Plugin> make_clipboard_plugin();        // "clipboard-manager"
std::unique_ptr<Plugin> make_notification_plugin();     // "notification"
std::unique_ptr<Plugin> make_opener_plugin();           // "opener"
std::unique_ptr<Plugin> make_http_plugin();             // "http"
std::unique_ptr<Plugin> make_store_plugin();            // "store"

// Core command groups, registered by the shell itself before any other plugin.
std::unique_ptr<Plugin> make_core_event_plugin();    // "event"
std::unique_ptr<Plugin> make_core_app_plugin();      // "app"
std::unique_ptr<Plugin> make_core_path_plugin();     // "path"
std::unique_ptr<Plugin> make_core_window_plugin();   // "window"
std::unique_ptr<Plugin> make_core_webview_plugin();  // "webview"

}  // namespace shell::plugins
