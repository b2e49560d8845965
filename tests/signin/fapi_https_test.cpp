// The frontend API client against a real HTTPS server, through the shell's HTTP client and its
// extra trusted authority.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../manifest/plugins/plugin_call.h"
#include "https_server.h"
#include "shell/events.h"
#include "shell/settings.h"
#include "signin/clerk_plugin.h"
#include "signin_fakes.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using ulmio::signin::ClerkClient;
using ulmio::signin::make_configuration;
using ulmio::signin::make_http_transport;

constexpr const char* kKey = "pk_test_MTI3LjAuMC4xOjg0NDMk";

class FapiHttps : public ::testing::Test {
 protected:
  // One folder and one server serve the whole suite. The process id in the folder name keeps test
  // processes that run at the same time apart, and remove_all clears what an earlier process with
  // the same id may have left.
  static void SetUpTestSuite() {
    dir_ = fs::path(ULMIO_TEST_BINARY_DIR) / ("fapi_https_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_.start(dir_);
  }
  static void TearDownTestSuite() {
    server_.stop();
    fs::remove_all(dir_);
  }

  // The mode becomes the last part of the proxy address, so it picks how the server answers. By
  // default the client trusts the server's own certificate, and a test can pass another value.
  // Clients made within one test share store_. value() throws if the configuration is refused.
  ClerkClient client(const std::string& mode, std::string ca = server_.ca.string()) {
    return ClerkClient(
        make_configuration(kKey, server_.url("/fapi/" + mode), std::nullopt, store_).value(),
        make_http_transport(std::move(ca)));
  }

  static inline fs::path dir_;
  static inline ulmio::testing::HttpsServer server_;
  // Not static, unlike the server: gtest builds a new fixture for each test, so a header saved by
  // one test cannot leak into the next.
  std::shared_ptr<ulmio::testing::MemoryStore> store_ =
      std::make_shared<ulmio::testing::MemoryStore>();
};

TEST_F(FapiHttps, LoadsWithTheStoredHeaderAndKeepsTheOneItIsGiven) {
  auto c = client("ok");
  // Must come before load(), whose first request is expected to carry this header.
  c.set_client_authorization_header("Bearer known");
  ASSERT_TRUE(c.load());
  const auto environment = c.environment().value();
  EXPECT_EQ(environment["object"], "environment");
  // What the first request carried: the native markers and the stored header.
  EXPECT_EQ(environment["seen"]["query"]["_is_native"], "1");
  EXPECT_EQ(environment["seen"]["headers"]["authorization"], "Bearer known");
  EXPECT_EQ(environment["seen"]["headers"]["x-mobile"], "1");
  EXPECT_EQ(c.client().value()["id"], "client_1");
  EXPECT_EQ(c.get_client_authorization_header(), "Bearer rotated");
  // Reads the store itself, so the test proves that the new header was saved and not merely held
  // by the client.
  EXPECT_EQ(store_->get("ClerkFapi:authorization_header"), Json("Bearer rotated"));
}

TEST_F(FapiHttps, AFreshInstallationHasNoClientYetButGetsAHeader) {
  auto c = client("ok");
  ASSERT_TRUE(c.load());
  // The default tells two cases apart: a header echoed as empty gives "" and passes, while one
  // missing from the echo would give "absent" and fail.
  EXPECT_EQ(c.environment().value()["seen"]["headers"].value("authorization", "absent"), "");
  // A JSON null inside a filled result: loading succeeded and the answer was "no client". value()
  // would throw if nothing were held.
  EXPECT_EQ(c.client().value(), Json(nullptr));
  EXPECT_EQ(c.get_client_authorization_header(), "Bearer rotated");  // issued, then rotated
}

TEST_F(FapiHttps, FailuresNameTheStage) {
  // The environment is fetched before the client, so a failure to connect at all is reported as an
  // environment failure too, as the last two cases below show.
  EXPECT_EQ(client("env-fails").load().error(), "Failed to load Clerk environment");
  auto c = client("client-fails");
  EXPECT_EQ(c.load().error(), "Failed to load Clerk client");
  EXPECT_FALSE(c.loaded());
  // A certificate nobody trusts, and a service that is not there.
  EXPECT_EQ(client("ok", "").load().error(), "Failed to load Clerk environment");
  // The address is fixed instead of coming from server_.url(), so the connection itself fails
  // while the certificate is the right one.
  ClerkClient down(make_configuration(kKey, "https://127.0.0.1:1/fapi/ok").value(),
                   make_http_transport(server_.ca.string()));
  EXPECT_EQ(down.load().error(), "Failed to load Clerk environment");
}

TEST_F(FapiHttps, ThePluginTrustsTheShellSettingsAuthority) {
  // Goes through the plugin's whole life with a fresh app and store, so the two runs below differ
  // only in the authority. The shared state is managed before initialize(), the first call that is
  // handed the app.
  auto initialise = [&](std::string ca) {
    ulmio::testing::FakeApp app{ulmio::testing::plugin_app(dir_)};
    app.manage(std::make_shared<shell::EventListeners>());
    app.manage(
        std::make_shared<shell::Settings>(shell::Settings{.extra_trusted_ca = std::move(ca)}));
    auto plugin = ulmio::signin::ClerkPluginBuilder()
                      .publishable_key(kKey)
                      .proxy_url(server_.url("/fapi/ok"))
                      .custom_store(std::make_shared<ulmio::testing::MemoryStore>())
                      .build();
    EXPECT_TRUE(plugin->initialize(app));
    EXPECT_TRUE(ulmio::testing::call(*plugin, app, "set_client_authorization_header",
                                     {{"header", "Bearer known"}})
                    .ok);
    auto reply = ulmio::testing::call(*plugin, app, "initialize");
    // Asked for after "initialize", so it shows whether loading replaced "Bearer known".
    auto header = ulmio::testing::call(*plugin, app, "get_client_authorization_header");
    return std::pair(reply, header.value);
  };
  auto [reply, header] = initialise(server_.ca.string());
  ASSERT_TRUE(reply.ok) << reply.error();
  EXPECT_EQ(reply.value["client"]["id"], "client_1");
  EXPECT_EQ(reply.value["publishableKey"], kKey);
  EXPECT_EQ(header, "Bearer rotated");

  auto [untrusted, kept] = initialise("");
  // A failed command carries its error text as the value itself, not inside an object.
  EXPECT_EQ(untrusted.value, "Failed to load Clerk environment");
  // No answer arrived to replace the header, so a failed load must leave the stored one as it was.
  EXPECT_EQ(kept, "Bearer known");
}

}  // namespace
