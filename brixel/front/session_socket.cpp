#include "session_socket.h"

#include <glib.h>

#include <memory>
#include <vector>

namespace brixel_front {

std::string resolve_path(std::string_view cwd, std::string_view path) {
  std::string joined;
  if (!path.starts_with('/')) {
    joined.append(cwd);
    joined.push_back('/');
  }
  joined.append(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto part : parts) {
    out.push_back('/');
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

std::optional<std::string> runtime_folder(const EnvLookup& env, unsigned uid) {
  const std::string xdg = env("XDG_RUNTIME_DIR");
  if (xdg.starts_with('/')) return resolve_path("/", xdg + "/brixel");
  // Node's temporary folder: the first of TMPDIR, TMP and TEMP that is set, else /tmp.
  std::string tmp = env("TMPDIR");
  if (tmp.empty()) tmp = env("TMP");
  if (tmp.empty()) tmp = env("TEMP");
  if (tmp.empty()) tmp = "/tmp";
  // A relative one would be taken from the daemon's own working folder: leave it to the program.
  if (!tmp.starts_with('/')) return std::nullopt;
  return resolve_path("/", tmp + "/brixel-" + std::to_string(uid));
}

std::string profile_folder(const CommandLine& line, const EnvLookup& env, std::string_view home,
                           std::string_view cwd) {
  if (line.profile) return resolve_path(cwd, *line.profile);
  std::string data = env("XDG_DATA_HOME");
  if (data.empty()) data = std::string(home) + "/.local/share";
  return resolve_path(cwd, data + "/brixel/profiles/" + line.session);
}

std::string socket_path(std::string_view folder, std::string_view session,
                        std::string_view real_profile) {
  std::string key_source(session);
  key_source.push_back('\0');
  key_source.append(real_profile);
  const std::unique_ptr<gchar, decltype(&g_free)> digest(
      g_compute_checksum_for_data(
          G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key_source.data()), key_source.size()),
      &g_free);
  // Socket paths are limited to about 100 bytes, so the key is a short hash.
  return std::string(folder) + "/" + std::string(digest.get(), 20) + ".sock";
}

bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace brixel_front
