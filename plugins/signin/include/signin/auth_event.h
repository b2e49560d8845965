#pragma once
// The auth-state event "plugin-clerk-auth-cb" that the native half and the main window's page
// exchange, and the masking that keeps token values out of log lines.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace ulmio::signin {

inline constexpr std::string_view kAuthEventName = "plugin-clerk-auth-cb";
inline constexpr std::string_view kNativeSource = "native";

// Resources in the frontend API's JSON form (snake_case keys, an "object" kind field).
// bugprone-exception-escape on these two structs reports what it finds inside the JSON type's own
// noexcept move, in the library; a throw there ends the program whatever these structs declare.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ClerkAuthEventPayload {
  shell::Json client;
  std::optional<shell::Json> session;
  std::optional<shell::Json> user;
  std::optional<shell::Json> organization;

  bool operator==(const ClerkAuthEventPayload&) const = default;
};

// NOLINTNEXTLINE(bugprone-exception-escape)
struct ClerkAuthEvent {
  std::string source;  // the sending window's label, or "native"
  ClerkAuthEventPayload payload;

  bool operator==(const ClerkAuthEvent&) const = default;
};

// All four payload keys are written; an absent resource is null.
shell::Json to_json(const ClerkAuthEventPayload& payload);
shell::Json to_json(const ClerkAuthEvent& event);

// Reads an event from the JSON value a page emitted, or from that value's JSON text. "source"
// (text), "payload" (object) and the payload's "client" (object) are required; a missing or
// null "session", "user" or "organization" is absent.
std::expected<ClerkAuthEvent, std::string> parse_auth_event(const shell::Json& value);

// Debug forms for log lines: compact JSON with every token value masked.
std::string debug_form(const ClerkAuthEventPayload& payload);
std::string debug_form(const ClerkAuthEvent& event);

inline constexpr std::string_view kMask = "***";

// A copy of `value` in which every token is replaced by the mask: every text under a
// token-bearing key ("jwt", "token", "authorization", ..., in lists too), and in any other text
// each run shaped like a JSON web token and the credential after the word "bearer", any case.
shell::Json mask_tokens(const shell::Json& value);
// The client authorization header as a log line may show it.
std::string mask_header(const std::optional<std::string>& header);

}  // namespace ulmio::signin
