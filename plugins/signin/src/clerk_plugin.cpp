#include "signin/clerk_plugin.h"

#include <array>

#include "shell/app.h"
#include "shell/invocation.h"

namespace ulmio::signin {
namespace {

constexpr std::array<std::string_view, 3> kCommands = {
    "initialize", "get_client_authorization_header", "set_client_authorization_header"};

std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  if (count >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

// Until the sign-in bridge is built, the plugin checks its key at start-up and answers its
// commands with a plain error.
class ClerkPlugin final : public shell::Plugin {
 public:
  explicit ClerkPlugin(ClerkPluginBuilder options) : options_(std::move(options)) {}

  std::string name() const override { return "clerk"; }

  std::expected<void, std::string> initialize(shell::AppHandle&) override {
    if (!options_.key()) return std::unexpected("Clerk: Missing publishable_key");
    if (auto api = frontend_api_of(*options_.key()); !api) return std::unexpected(api.error());
    return {};
  }

  bool handle(shell::AppHandle&, std::string_view command, shell::Invocation& call) override {
    for (auto known : kCommands) {
      if (command == known) {
        call.responder.reject("plugin:clerk|" + std::string(command) +
                              " is not available in this build yet");
        return true;
      }
    }
    return false;
  }

 private:
  ClerkPluginBuilder options_;
};

}  // namespace

ClerkPluginBuilder ClerkPluginBuilder::publishable_key(std::string key) const {
  auto next = *this;
  next.publishable_key_ = std::move(key);
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::with_shell_store() const {
  auto next = *this;
  next.use_shell_store_ = true;
  return next;
}

std::unique_ptr<shell::Plugin> ClerkPluginBuilder::build() const {
  return std::make_unique<ClerkPlugin>(*this);
}

std::expected<std::string, std::string> frontend_api_of(std::string_view key) {
  constexpr std::string_view live = "pk_live_", test = "pk_test_";
  if (!(key.starts_with(live) || key.starts_with(test)) || key.size() == live.size())
    return std::unexpected("Publishable key not valid.");
  auto decoded = base64_decode(key.substr(live.size()));
  if (!decoded || decoded->size() < 2 || decoded->back() != '$')
    return std::unexpected("Failed to decode frontend API");
  decoded->pop_back();
  return *decoded;
}

}  // namespace ulmio::signin
