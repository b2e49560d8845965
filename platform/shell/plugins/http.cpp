// The "http" plugin: requests of the pages (the sign-in SDK's, above all) made natively, so that
// they carry the application's cookie jar and no browser origin. Only URLs that the window's
// scope admits are fetched.
//
// Wire form: fetch {clientConfig: {method, url, headers: [[name, value]...], data: base64 text or
// byte array, connectTimeout: ms, maxRedirections}} → request id; fetch_send {rid} →
// {status, statusText, url, headers, rid, body?: base64} (a body that had ended by then comes
// whole with its head, and is not read); fetch_read_body {rid} → {data: base64, done} (the last
// data may come with done);
// fetch_cancel {rid} and fetch_cancel_body {rid} → null.
#include <glib.h>

#include "base/glib_ptr.h"
#include "plugin_support.h"
#include "shell/http_client.h"
#include "shell/permissions.h"
#include "shell/plugins.h"
#include "shell/settings.h"

namespace shell::plugins {
namespace {

using support::Args;
using support::Result;

constexpr const char* kCookieJarFile = "http-cookies.txt";

std::string base64_encode(const std::string& data) {
  auto out = glib::StrPtr::adopt(
      g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size()));
  return std::string(out.view());
}

std::expected<std::string, std::string> base64_decode(const std::string& text) {
  // g_base64_decode accepts anything; check the alphabet so that garbage is an error.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r';
    if (!ok) return std::unexpected("invalid base64 body");
  }
  gsize len = 0;
  glib::FreePtr<guchar> raw(g_base64_decode(text.c_str(), &len));
  return std::string(reinterpret_cast<const char*>(raw.get()), len);
}

// Reads clientConfig into a request; the URL scope check comes first.
std::expected<HttpRequest, std::string> read_request(const Invocation& call) {
  auto config = Args(call, "fetch").optional_object("clientConfig");
  if (!config) return std::unexpected(config.error());
  if (config->empty()) {
    return std::unexpected(support::arg_error("fetch", "clientConfig",
                                              "command fetch missing required key clientConfig"));
  }
  Args args(*config, "fetch");
  HttpRequest r;
  auto url = args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!acl::scope_admits_value(call.admission, "url", *url, acl::url_pattern_match)) {
    return std::unexpected("url not allowed on the configured scope: " + *url);
  }
  r.url = std::move(*url);
  auto method = args.optional_string("method");
  if (!method) return std::unexpected(method.error());
  r.method = method->value_or("GET");
  for (char& c : r.method) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }

  if (const Json* headers = support::member(*config, "headers")) {
    auto add = [&](const Json& k, const Json& v) -> bool {
      if (!k.is_string() || !v.is_string()) return false;
      r.headers.emplace_back(k.get<std::string>(), v.get<std::string>());
      return true;
    };
    bool ok = true;
    if (headers->is_array()) {
      for (const auto& pair : *headers) {
        ok = ok && pair.is_array() && pair.size() == 2 && add(pair[0], pair[1]);
      }
    } else if (headers->is_object()) {
      for (const auto& [k, v] : headers->items()) ok = ok && add(Json(k), v);
    } else {
      ok = false;
    }
    if (!ok) {
      return std::unexpected(
          support::arg_error("fetch", "headers", "expected a list of [name, value] pairs"));
    }
  }

  if (const Json* data = support::member(*config, "data")) {
    if (data->is_string()) {
      auto body = base64_decode(data->get<std::string>());
      if (!body) return std::unexpected(support::arg_error("fetch", "data", body.error()));
      r.body = std::move(*body);
    } else if (data->is_array()) {
      std::string body;
      for (const auto& b : *data) {
        if (!b.is_number_unsigned() || b.get<unsigned>() > 255) {
          return std::unexpected(support::arg_error("fetch", "data", "expected bytes"));
        }
        body.push_back(static_cast<char>(b.get<unsigned>()));
      }
      r.body = std::move(body);
    } else {
      return std::unexpected(support::arg_error("fetch", "data", "expected base64 text or bytes"));
    }
  }
  auto timeout = args.optional_number("connectTimeout");
  if (!timeout) return std::unexpected(timeout.error());
  if (*timeout && **timeout > 0) r.connect_timeout_ms = static_cast<long>(**timeout);
  auto redirects = args.optional_number("maxRedirections");
  if (!redirects) return std::unexpected(redirects.error());
  if (*redirects && **redirects >= 0) r.max_redirections = static_cast<long>(**redirects);
  return r;
}

class HttpPlugin final : public Plugin {
 public:
  explicit HttpPlugin(std::optional<HttpClientOptions> options) : options_(std::move(options)) {}

  std::string name() const override { return "http"; }

  std::expected<void, std::string> initialize(AppHandle& app) override {
    if (!options_) {
      HttpClientOptions o;
      o.cookie_jar = app.app_data_dir() / kCookieJarFile;
      o.extra_ca_file = settings_of(app).extra_trusted_ca;
      options_ = std::move(o);
    }
    client_ = std::make_unique<HttpClient>(*options_);
    return {};
  }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (!client_) (void)initialize(app);
    const auto& responder = call.responder;
    if (command == "fetch") {
      support::answer(responder, [&]() -> Result {
        auto request = read_request(call);
        if (!request) return std::unexpected(request.error());
        auto id = client_->start(std::move(*request));
        if (!id) return std::unexpected(id.error());
        return *id;
      });
      return true;
    }
    if (command != "fetch_send" && command != "fetch_read_body" && command != "fetch_cancel" &&
        command != "fetch_cancel_body") {
      return false;
    }
    auto rid = Args(call, command).u64("rid");
    if (!rid) {
      responder.reject(rid.error());
      return true;
    }
    if (command == "fetch_send") {
      client_->on_head(*rid, [responder, client = client_.get(), id = *rid](auto head) {
        if (!head) {
          responder.reject(head.error());
          return;
        }
        Json headers = Json::array();
        for (const auto& [k, v] : head->headers) headers.push_back(Json::array({k, v}));
        Json answer{{"status", head->status},
                    {"statusText", head->status_text},
                    {"url", head->url},
                    {"headers", std::move(headers)},
                    {"rid", id}};
        // A short answer is whole by now (the head waits for it): the page need not read it.
        if (auto body = client->take_whole_body(id)) answer["body"] = base64_encode(*body);
        responder.resolve(std::move(answer));
      });
    } else if (command == "fetch_read_body") {
      // A body that has already ended goes with its last chunk: every read is a round trip
      // through the page's process, and a short answer then takes one instead of two.
      client_->read_chunk(*rid, [responder, client = client_.get(), id = *rid](auto chunk) {
        if (!chunk) {
          responder.reject(chunk.error());
        } else if (!*chunk) {
          responder.resolve(Json{{"data", ""}, {"done", true}});
        } else {
          responder.resolve(Json{{"data", base64_encode(**chunk)}, {"done", client->take_end(id)}});
        }
      });
    } else if (command == "fetch_cancel") {
      client_->cancel(*rid);
      responder.resolve(nullptr);
    } else {
      client_->cancel_body(*rid);
      responder.resolve(nullptr);
    }
    return true;
  }

 private:
  std::optional<HttpClientOptions> options_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpClientOptions options) {
  return std::make_unique<HttpPlugin>(std::move(options));
}

std::unique_ptr<Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(std::nullopt); }

}  // namespace shell::plugins
