// The frontend API client: the publishable key, where requests go, the authorization header in
// and out, cache-first loading and the change listeners.
#include "signin/fapi_client.h"

#include <gtest/gtest.h>
#include <ulmio/settings.h>

#include "signin_fakes.h"

namespace {

using shell::Json;
using ulmio::signin::ClerkClient;
using ulmio::signin::frontend_api_of;
using ulmio::signin::make_configuration;
using ulmio::testing::FakeFapi;
using ulmio::testing::MemoryStore;

TEST(PublishableKey, ParsingTable) {
  struct Case {
    std::string_view key;
    std::string_view host_or_error;
  };
  const Case cases[] = {
      {"pk_live_dWxtaW8uaW52YWxpZCQ=", "ulmio.invalid"},
      {"pk_test_MTI3LjAuMC4xOjg0NDMk", "127.0.0.1:8443"},
      {"pk_live_Y2xlcmsuZXhhbXBsZS5jb20k", "clerk.example.com"},  // no padding
      {"", "Publishable key not valid."},
      {"pk_live_", "Publishable key not valid."},
      {"sk_live_dWxtaW8uaW52YWxpZCQ=", "Publishable key not valid."},
      {"PK_LIVE_dWxtaW8uaW52YWxpZCQ=", "Publishable key not valid."},
      {"dWxtaW8uaW52YWxpZCQ=", "Publishable key not valid."},
      {"pk_live_%%%%", "Failed to decode frontend API"},
      {"pk_live_dWxtaW8=", "Failed to decode frontend API"},                  // no "$"
      {"pk_live_JA==", "Failed to decode frontend API"},                      // "$" alone
      {"pk_test_dWxtaW8uaW52YWxpZCQ=x", "Failed to decode frontend API"},     // a lone character
      {"pk_live_ZXZpbC5jb20vcGF0aD94JA==", "Failed to decode frontend API"},  // "evil.com/path?x$"
      {"pk_live_YUBiLmNvbSQ=", "Failed to decode frontend API"},              // "a@b.com$"
  };
  for (const auto& c : cases) {
    auto host = frontend_api_of(c.key);
    EXPECT_EQ(host ? *host : host.error(), c.host_or_error) << c.key;
  }
  EXPECT_TRUE(frontend_api_of(ulmio::settings::publishable_key)) << "the compiled-in key";
}

TEST(FapiConfiguration, WhereRequestsGo) {
  constexpr auto key = "pk_test_MTI3LjAuMC4xOjg0NDMk";
  auto plain = make_configuration(key).value();
  EXPECT_EQ(plain.base_url, "https://127.0.0.1:8443");
  EXPECT_EQ(plain.key_prefix, "ClerkFapi:");
  EXPECT_EQ(make_configuration(key, "https://proxy.example/__clerk/").value().base_url,
            "https://proxy.example/__clerk");
  EXPECT_EQ(make_configuration(key, std::nullopt, "example.com").value().base_url,
            "https://clerk.example.com");
  EXPECT_EQ(make_configuration("pk_live_").error(), "Publishable key not valid.");
}

TEST(FapiClient, ActiveResourcesFollowTheLastActiveSession) {
  const auto client = ulmio::testing::signed_in_client();
  auto active = ulmio::signin::active_resources(client);
  ASSERT_TRUE(active.session && active.user && active.organization);
  EXPECT_EQ((*active.session)["id"], "sess_1");
  EXPECT_EQ((*active.user)["id"], "user_1");
  EXPECT_EQ((*active.organization)["id"], "org_1");

  auto signed_out = client;
  signed_out["sessions"] = Json::array();
  signed_out["last_active_session_id"] = nullptr;
  active = ulmio::signin::active_resources(signed_out);
  EXPECT_FALSE(active.session || active.user || active.organization);
}

class Client : public ::testing::Test {
 protected:
  ClerkClient make() {
    return ClerkClient(
        make_configuration("pk_test_MTI3LjAuMC4xOjg0NDMk", std::nullopt, std::nullopt, store_)
            .value(),
        fapi_);
  }
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<FakeFapi> fapi_ = std::make_shared<FakeFapi>();
};

TEST_F(Client, HeaderGetAndSet) {
  auto client = make();
  EXPECT_EQ(client.get_client_authorization_header(), std::nullopt);

  client.set_client_authorization_header("Bearer one");
  EXPECT_EQ(client.get_client_authorization_header(), "Bearer one");
  EXPECT_EQ(store_->get("ClerkFapi:authorization_header"), Json("Bearer one"));

  // Clearing leaves null under the key, and the cleared value wins over an older stored one.
  client.set_client_authorization_header(std::nullopt);
  EXPECT_EQ(client.get_client_authorization_header(), std::nullopt);
  EXPECT_EQ(store_->get("ClerkFapi:authorization_header"), Json(nullptr));

  // A new client of the same store starts from what the store holds.
  store_->set("ClerkFapi:authorization_header", "Bearer stored");
  EXPECT_EQ(make().get_client_authorization_header(), "Bearer stored");
  store_->set("ClerkFapi:authorization_header", 42);  // not a header
  EXPECT_EQ(make().get_client_authorization_header(), std::nullopt);
}

TEST_F(Client, LoadsFromTheServiceAndKeepsItsHeaders) {
  fapi_->serve_signed_in();
  fapi_->answers["client"].headers = {{"Authorization", "Bearer issued"}};
  auto client = make();
  client.set_client_authorization_header("Bearer old");
  EXPECT_EQ(client.client().error(), "Clerk state not loaded");
  EXPECT_EQ(client.environment().error(), "Clerk state not loaded");

  ASSERT_TRUE(client.load());
  EXPECT_TRUE(client.loaded());
  EXPECT_EQ(client.environment().value(), ulmio::testing::kEnvironment);
  EXPECT_EQ(client.client().value(), ulmio::testing::signed_in_client());
  ASSERT_EQ(fapi_->requests.size(), 2u);
  for (const auto& r : fapi_->requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.url.starts_with("https://127.0.0.1:8443/v1/")) << r.url;
    EXPECT_TRUE(r.url.ends_with("?_is_native=1")) << r.url;
    EXPECT_EQ(r.headers.front(),
              (std::pair<std::string, std::string>{"authorization", "Bearer old"}));
  }
  // The header a response carries replaces the stored one.
  EXPECT_EQ(client.get_client_authorization_header(), "Bearer issued");
  EXPECT_EQ(store_->get("ClerkFapi:environment"), ulmio::testing::kEnvironment);
  EXPECT_EQ(store_->get("ClerkFapi:client"), ulmio::testing::signed_in_client());

  ASSERT_TRUE(client.load());  // loaded: nothing more is asked
  EXPECT_EQ(fapi_->requests.size(), 2u);
}

TEST_F(Client, LoadsFromTheCacheWithoutTheNetwork) {
  store_->set("ClerkFapi:environment", ulmio::testing::kEnvironment);
  store_->set("ClerkFapi:client", ulmio::testing::signed_in_client());
  fapi_->fail_all = true;
  auto client = make();
  ASSERT_TRUE(client.load());
  EXPECT_EQ(client.client().value()["id"], "client_1");
  EXPECT_TRUE(fapi_->requests.empty());
}

TEST_F(Client, LoadFailuresAndAnswersWithoutAClient) {
  auto client = make();
  fapi_->fail_all = true;
  EXPECT_EQ(client.load().error(), "Failed to load Clerk environment");
  fapi_->fail_all = false;
  fapi_->answers["environment"] = FakeFapi::json(ulmio::testing::kEnvironment);
  fapi_->answers["client"] = {500, {}, "{}"};
  EXPECT_EQ(client.load().error(), "Failed to load Clerk client");
  fapi_->answers["client"] = FakeFapi::json(Json::array());
  EXPECT_EQ(client.load().error(), "Failed to load Clerk client");
  fapi_->answers["environment"] = {200, {}, "not json"};
  EXPECT_EQ(client.load().error(), "Failed to load Clerk environment");
  EXPECT_FALSE(client.loaded());
  EXPECT_FALSE(store_->has("ClerkFapi:client"));

  // The service refuses the stored client: signed out, and the dead header is dropped.
  client.set_client_authorization_header("Bearer revoked");
  fapi_->answers["environment"] = FakeFapi::json(ulmio::testing::kEnvironment);
  fapi_->answers["client"] = {401, {}, R"({"errors":[{"code":"authentication_invalid"}]})"};
  auto refused = make();
  ASSERT_TRUE(refused.load());
  EXPECT_EQ(refused.client().value(), Json(nullptr));
  EXPECT_EQ(refused.get_client_authorization_header(), std::nullopt);
  EXPECT_EQ(store_->get("ClerkFapi:authorization_header"), Json(nullptr));

  // Nobody has signed in on this installation: the service has no client yet.
  fapi_->answers["environment"] = FakeFapi::json(ulmio::testing::kEnvironment);
  fapi_->answers["client"] = FakeFapi::json({{"response", nullptr}, {"client", nullptr}});
  ASSERT_TRUE(client.load());
  EXPECT_EQ(client.client().value(), Json(nullptr));
}

TEST_F(Client, ListenersSeeEveryChangeAndTheCurrentStateOnceLoaded) {
  fapi_->serve_signed_in();
  auto client = make();
  std::vector<Json> seen;  // {client id, session id or null, user id or null, org id or null}
  auto record = [&](const Json& c, const std::optional<Json>& s, const std::optional<Json>& u,
                    const std::optional<Json>& o) {
    seen.push_back(
        {c["id"], s ? (*s)["id"] : Json(), u ? (*u)["id"] : Json(), o ? (*o)["id"] : Json()});
  };
  client.add_listener(record);  // not loaded: no call yet
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(client.load());
  client.add_listener(record);  // loaded: called at once
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Json{"client_1", "sess_1", "user_1", "org_1"}));

  EXPECT_FALSE(client.set_client(ulmio::testing::signed_in_client()));  // unchanged
  EXPECT_EQ(seen.size(), 1u);

  auto signed_out = ulmio::testing::signed_in_client();
  signed_out["sessions"] = Json::array();
  signed_out["last_active_session_id"] = nullptr;
  EXPECT_TRUE(client.set_client(signed_out));
  ASSERT_EQ(seen.size(), 3u);  // both listeners
  EXPECT_EQ(seen[2], (Json{"client_1", nullptr, nullptr, nullptr}));
  EXPECT_EQ(store_->get("ClerkFapi:client"), signed_out);
}

}  // namespace
