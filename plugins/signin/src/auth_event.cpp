#include "signin/auth_event.h"

#include <algorithm>
#include <array>

namespace ulmio::signin {
namespace {

using shell::Json;

std::optional<Json> optional_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return *it;
}

Json or_null(const std::optional<Json>& value) { return value ? *value : Json(nullptr); }

bool is_token_key(std::string_view key) {
  static constexpr std::array<std::string_view, 8> keys = {
      "jwt",           "token",        "authorization", "authorization_header",
      "session_token", "client_token", "__session",     "client_authorization_header"};
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(keys.begin(), keys.end(), lower) != keys.end();
}

bool is_base64url(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '=';
}

// Three non-empty base64url segments, the first one a JSON header ("eyJ" is base64 of "{\"").
bool looks_like_jwt(std::string_view text) {
  if (text.starts_with("Bearer ")) text.remove_prefix(7);
  if (!text.starts_with("eyJ")) return false;
  int dots = 0;
  char previous = '.';
  for (char c : text) {
    if (c == '.') {
      if (previous == '.') return false;
      ++dots;
    } else if (!is_base64url(c)) {
      return false;
    }
    previous = c;
  }
  return dots == 2 && previous != '.';
}

}  // namespace

Json to_json(const ClerkAuthEventPayload& payload) {
  return Json{{"client", payload.client},
              {"session", or_null(payload.session)},
              {"user", or_null(payload.user)},
              {"organization", or_null(payload.organization)}};
}

Json to_json(const ClerkAuthEvent& event) {
  return Json{{"source", event.source}, {"payload", to_json(event.payload)}};
}

std::expected<ClerkAuthEvent, std::string> parse_auth_event(const Json& value) {
  Json parsed;
  const Json* event = &value;
  if (value.is_string()) {
    parsed = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(std::string("the event is not JSON"));
    event = &parsed;
  }
  if (!event->is_object()) return std::unexpected(std::string("the event is not an object"));
  const auto source = event->find("source");
  if (source == event->end() || !source->is_string()) {
    return std::unexpected(std::string("missing field `source`"));
  }
  const auto payload = event->find("payload");
  if (payload == event->end() || !payload->is_object()) {
    return std::unexpected(std::string("missing field `payload`"));
  }
  const auto client = payload->find("client");
  if (client == payload->end() || !client->is_object()) {
    return std::unexpected(std::string("missing field `client`"));
  }
  ClerkAuthEvent out;
  out.source = source->get<std::string>();
  out.payload.client = *client;
  out.payload.session = optional_member(*payload, "session");
  out.payload.user = optional_member(*payload, "user");
  out.payload.organization = optional_member(*payload, "organization");
  return out;
}

Json mask_tokens(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) {
      out[key] =
          is_token_key(key) && member.is_string() && !member.get_ref<const std::string&>().empty()
              ? Json(kMask)
              : mask_tokens(member);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(mask_tokens(element));
    return out;
  }
  if (value.is_string() && looks_like_jwt(value.get_ref<const std::string&>())) return Json(kMask);
  return value;
}

std::string mask_header(const std::optional<std::string>& header) {
  if (!header) return "null";
  if (header->empty()) return "\"\"";
  return std::string(kMask);
}

std::string debug_form(const ClerkAuthEventPayload& payload) {
  return mask_tokens(to_json(payload)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string debug_form(const ClerkAuthEvent& event) {
  return mask_tokens(to_json(event)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ulmio::signin
