#pragma once
// The installed applications as their desktop entries describe them (through GIO).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xdg {

struct DesktopEntry {
  std::string id;          // desktop id, "org.example.Editor.desktop"; may be empty
  std::string name;        // Name=
  std::string executable;  // program of Exec=, as written: a name or a path
  std::string wm_class;    // StartupWMClass=, may be empty
  std::string file;        // the entry's file
};

// Every installed entry, in GIO's order.
std::vector<DesktopEntry> installed_entries();

// The entry in `path`; nullopt when it cannot be read as one.
std::optional<DesktopEntry> entry_from_file(const std::string& path);

// The installed entry with desktop id `id` ("org.example.App.desktop").
std::optional<DesktopEntry> entry_by_id(const std::string& id);

// The desktop id that names an entry file ("/x/org.example.App.desktop" → "org.example.App").
std::string bare_desktop_id(std::string_view id_or_file_name);

// The file `program` names, looked up on PATH when it holds no slash.
std::optional<std::string> find_program(const std::string& program);

// `program` found as find_program does and resolved to a real path.
std::optional<std::string> resolve_program(const std::string& program);

}  // namespace xdg
