// The sign-in bridge's readers of outside bytes: the frontend API's answers (bodies and the
// Authorization header, which a proxy may change), the auth event from the page and the key.
// Invariants: nothing throws on any bytes, and the cache store, written as its file would be,
// is JSON that reads back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "invariants.h"
#include "signin/auth_event.h"
#include "signin/fapi_client.h"

namespace {

using shell::Json;

class MemoryStore final : public ulmio::signin::ClerkCacheStore {
 public:
  std::optional<Json> get(std::string_view key) const override {
    auto it = values.find(std::string(key));
    return it == values.end() ? std::nullopt : std::optional<Json>(it->second);
  }
  bool has(std::string_view key) const override { return values.contains(std::string(key)); }
  void set(std::string_view key, Json value) override {
    values[std::string(key)] = std::move(value);
  }
  bool remove(std::string_view key) override { return values.erase(std::string(key)) > 0; }
  std::map<std::string, Json> values;
};

// Answers every request with a part of the input: the header value, then the body.
class BytesTransport final : public ulmio::signin::FapiTransport {
 public:
  BytesTransport(std::string header, std::string body)
      : header_(std::move(header)), body_(std::move(body)) {}
  std::expected<ulmio::signin::FapiResponse, std::string> send(
      const ulmio::signin::FapiRequest&) override {
    return ulmio::signin::FapiResponse{200, {{"Authorization", header_}}, body_};
  }

 private:
  std::string header_, body_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cut = text.find('\n');
  const std::string header(text.substr(0, cut));
  const std::string body(cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1));
  try {
    (void)ulmio::signin::frontend_api_of(header);
    const auto parsed = ulmio::signin::parse_auth_event(Json(body));
    if (parsed) (void)ulmio::signin::debug_form(*parsed);
    (void)ulmio::signin::mask_tokens(Json(body));

    auto store = std::make_shared<MemoryStore>();
    auto configuration = ulmio::signin::make_configuration("pk_test_Y2xlcmsuZXhhbXBsZS5jb20k",
                                                           std::nullopt, std::nullopt, store);
    fuzz::check(configuration.has_value(), "the fixed key is refused");
    ulmio::signin::ClerkClient client(*configuration,
                                      std::make_shared<BytesTransport>(header, body));
    (void)client.load();
    client.set_client_authorization_header(header);
    (void)client.get_client_authorization_header();
    Json file = Json::object();
    for (const auto& [key, value] : store->values) file[key] = value;
    const std::string written = base::json::write(file);
    fuzz::check(!Json::parse(written, nullptr, false).is_discarded(), "store file not JSON",
                written);
  } catch (const std::exception& e) {
    fuzz::broken("a reader threw", e.what());
  }
  return 0;
}
