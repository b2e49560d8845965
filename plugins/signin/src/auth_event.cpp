#include "signin/auth_event.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/json_text.h"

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

// The characters of one token segment; "." joins segments. "=" is left out: in text it ends a
// name ("__session=<token>"), and tokens carry no padding.
bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Three non-empty base64url segments, the first one a JSON header ("eyJ" is base64 of "{\"").
bool looks_like_jwt(std::string_view text) {
  if (!text.starts_with("eyJ")) return false;
  int dots = 0;
  char previous = '.';
  for (char c : text) {
    if (c == '.') {
      if (previous == '.') return false;
      ++dots;
    } else if (!is_token_char(c)) {
      return false;
    }
    previous = c;
  }
  return dots == 2 && previous != '.';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends the credential that follows "bearer": the end of a header value, a cookie or a quote.
bool ends_credential(char c) {
  return is_space(c) || c == ',' || c == ';' || c == '"' || c == '\'';
}

// "bearer" in any case, as a word of its own, followed by white space.
bool bearer_at(std::string_view text, std::size_t i) {
  static constexpr std::string_view kWord = "bearer";
  if (i > 0 && is_token_char(text[i - 1])) return false;
  if (text.size() - i <= kWord.size() || !is_space(text[i + kWord.size()])) return false;
  for (std::size_t k = 0; k < kWord.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[i + k])) != kWord[k]) return false;
  return true;
}

// `text` with every token in it masked wherever it stands: a JSON web token (alone, in a
// cookie, in a sentence) and the credential after the word "bearer" in any case.
std::string mask_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (bearer_at(text, i)) {
      std::size_t j = i + 6;
      while (j < text.size() && is_space(text[j])) ++j;
      std::size_t end = j;
      while (end < text.size() && !ends_credential(text[end])) ++end;
      out.append(text.substr(i, j - i));
      if (end > j) out.append(kMask);
      i = end;
      continue;
    }
    if (is_token_char(text[i]) || text[i] == '.') {
      // A whole run of token characters: a token is never cut out of a longer word.
      std::size_t end = i;
      while (end < text.size() && (is_token_char(text[end]) || text[end] == '.')) ++end;
      std::string_view run = text.substr(i, end - i);
      // Dots after it end a sentence, not the token.
      std::size_t dots = 0;
      while (dots < run.size() && run[run.size() - 1 - dots] == '.') ++dots;
      if (looks_like_jwt(run.substr(0, run.size() - dots)))
        out.append(kMask).append(run.substr(run.size() - dots));
      else
        out.append(run);
      i = end;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Every non-empty text in `value`, at any depth, masked: what a token key holds is a token,
// whether alone or in a list.
Json mask_all(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().empty() ? value : Json(kMask);
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) out[key] = mask_all(member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(mask_all(element));
    return out;
  }
  return value;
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
    for (const auto& [key, member] : value.items())
      out[key] = is_token_key(key) ? mask_all(member) : mask_tokens(member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(mask_tokens(element));
    return out;
  }
  if (value.is_string()) return Json(mask_text(value.get_ref<const std::string&>()));
  return value;
}

std::string mask_header(const std::optional<std::string>& header) {
  if (!header) return "null";
  if (header->empty()) return "\"\"";
  return std::string(kMask);
}

std::string debug_form(const ClerkAuthEventPayload& payload) {
  return base::json::write(mask_tokens(to_json(payload)));
}

std::string debug_form(const ClerkAuthEvent& event) {
  return base::json::write(mask_tokens(to_json(event)));
}

}  // namespace ulmio::signin
