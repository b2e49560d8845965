#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "companion/commands.h"
#include "companion/placement.h"
#include "shell/store.h"

namespace ulmio::companion {
namespace {

constexpr std::string_view kLabel = "companion";
constexpr std::string_view kStoreFile = "companion.json";
constexpr std::string_view kPositionKey = "position";
constexpr std::string_view kClosedEvent = "companion://closed";

// What the module remembers between commands: the window it has asked to be destroyed. The
// destruction runs from the loop (the request may come from the companion's own page, whose web
// view must not go inside its own callback), so for a moment the window is still found by label.
struct CompanionState {
  shell::Window* closing = nullptr;
};

std::shared_ptr<CompanionState> state_of(shell::AppHandle& app) {
  auto s = app.state<CompanionState>();
  if (!s) {
    s = std::make_shared<CompanionState>();
    app.manage(s);
  }
  return s;
}

DisplaySource displays_of(shell::AppHandle& app) {
  if (auto source = app.state<DisplaySource>()) return *source;
  return {shell::available_displays, shell::primary_display};
}

shell::WindowConfig window_config() {
  shell::WindowConfig c;
  c.label = std::string(kLabel);
  c.url = "companion.html";
  c.title = "Ulmio Companion";
  c.width = kSpriteExtent;
  c.height = kSpriteExtent;
  c.resizable = false;
  c.visible = false;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  c.focus = false;
  c.visible_on_all_workspaces = true;
  c.skip_taskbar = true;
  return c;
}

// The stored position when it still lies on a display, else the default placement, moved off
// the main window's navigation bar.
std::expected<CompanionPosition, std::string> choose_position(shell::AppHandle& app) {
  const DisplaySource displays = displays_of(app);
  if (auto store = shell::open_store(app, kStoreFile)) {
    if (auto value = (*store)->get(kPositionKey)) {
      if (auto stored = read_position(*value)) {
        auto all = displays.all();
        if (!all) return std::unexpected("Failed to resolve available displays: " + all.error());
        if (lies_on_a_display(*stored, *all)) return *stored;
      }
    }
  }
  auto primary = displays.primary();
  if (!primary) return std::unexpected("Failed to resolve the primary display: " + primary.error());
  std::optional<shell::DisplayInfo> target = *primary;
  if (!target) {
    // No display marked primary (a plain X server often marks none): the first one stands in.
    auto all = displays.all();
    if (all) target = placement_display(std::nullopt, *all);
  }
  if (!target) return std::unexpected(std::string("No primary display is available"));
  // The main window opens at the top centre too: keep its navigation bar uncovered.
  const shell::Window* main = app.window("main");
  if (!main) return default_position(*target);
  const shell::WindowGeometry g = main->geometry();
  if (!g.visible) return default_position(*target);
  return clear_of(default_position(*target), *target,
                  window_area(g.x, g.y, g.width, g.height, g.scale_factor));
}

NullResult create_companion_window(shell::AppHandle& app) {
  auto created = app.create_window(window_config());
  if (!created) return std::unexpected("Failed to create the companion window: " + created.error());
  shell::Window* window = *created;
  state_of(app)->closing = nullptr;
  window->set_move_handler([&app](int x, int y) {
    if (auto saved = save_companion_position(app, x, y, false); !saved) {
      std::fprintf(stderr, "Failed to remember the companion position: %s\n",
                   saved.error().c_str());
    }
  });
  // GTK windows receive pointer events from the start: nothing to turn on.
  auto position = choose_position(app);
  if (!position) {
    window->close();
    return std::unexpected(position.error());
  }
  window->set_position(position->x, position->y);
  window->show();
  return {};
}

NullResult destroy_companion_window(shell::AppHandle& app) {
  shell::Window* window = app.window(kLabel);
  auto state = state_of(app);
  if (!window || window == state->closing) return {};
  const shell::WindowGeometry g = window->geometry();
  if (auto saved = save_companion_position(app, g.x, g.y, true); !saved) {
    std::fprintf(stderr, "Failed to save the companion position before closing: %s\n",
                 saved.error().c_str());
  }
  // Moves the loop may still deliver must not overwrite the position just saved.
  window->set_move_handler(nullptr);
  state->closing = window;
  window->close();
  return {};
}

}  // namespace

NullResult save_companion_position(shell::AppHandle& app, int x, int y, bool save_now) {
  auto store = shell::open_store(app, kStoreFile);
  if (!store) return std::unexpected("Failed to open the companion store: " + store.error());
  (*store)->set(std::string(kPositionKey), position_to_json({x, y}));
  if (save_now) {
    if (auto r = (*store)->save(); !r) {
      return std::unexpected("Failed to save the companion position: " + r.error());
    }
  }
  return {};
}

NullResult set_companion_enabled(shell::AppHandle& app, bool enabled) {
  if (!enabled) return destroy_companion_window(app);
  shell::Window* existing = app.window(kLabel);
  if (existing && existing == state_of(app)->closing) {
    // Closing already asked for: the new window follows once the old one is gone (posts run in
    // order, after the pending destruction).
    app.post([&app] {
      if (app.window(kLabel)) return;
      if (auto r = create_companion_window(app); !r)
        std::fprintf(stderr, "%s\n", r.error().c_str());
    });
    return {};
  }
  if (existing) {
    existing->show();
    return {};
  }
  return create_companion_window(app);
}

NullResult close_companion(shell::AppHandle& app) {
  // The main window hears of it first, while the companion still exists.
  app.emit_to("main", kClosedEvent, nullptr);
  return destroy_companion_window(app);
}

}  // namespace ulmio::companion
