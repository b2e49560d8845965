/*
 * Keeps cache values in a map behind a mutex, and turns requests into lookups of prepared
 * responses by the last part of their path. A test fills `answers`, gives the doubles to the
 * client under test, then reads `requests` or count(). To test overlapping calls it uses hold(),
 * starts the call on another thread because send() will block, waits in wait_for_request(), and
 * lets it continue with release().
 */
#pragma once
// Doubles for the sign-in client's tests: a cache store in memory and a frontend API that
// answers from a table, counts its requests and can hold them until the test lets them go.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "signin/fapi_client.h"

namespace ulmio::testing {

class MemoryStore final : public signin::ClerkCacheStore {
 public:
  // Returns a copy made under the lock, so a later set() does not change what the caller holds. An
  // unknown key gives nullopt, while a stored JSON null gives a filled optional.
  std::optional<shell::Json> get(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  bool has(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    return values_.contains(std::string(key));
  }
  void set(std::string_view key, shell::Json value) override {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
  }
  bool remove(std::string_view key) override {
    std::lock_guard lock(mutex_);
    return values_.erase(std::string(key)) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, shell::Json> values_;
};

inline const shell::Json kEnvironment = {{"object", "environment"}, {"id", "env_1"}};

// A signed-in client: one active session of user_1, in organization org_1.
inline shell::Json signed_in_client(std::string id = "client_1") {
  const shell::Json org = {{"object", "organization"}, {"id", "org_1"}, {"name", "Acme"}};
  const shell::Json user = {
      {"object", "user"},
      {"id", "user_1"},
      {"organization_memberships",
       shell::Json::array({{{"object", "organization_membership"}, {"organization", org}}})}};
  return {{"object", "client"},
          {"id", std::move(id)},
          {"sessions", shell::Json::array(
                           {{{"object", "session"},
                             {"id", "sess_1"},
                             {"last_active_organization_id", "org_1"},
                             {"last_active_token", {{"object", "token"}, {"jwt", "eyJh.eyJw.sig"}}},
                             {"user", user}}})},
          {"last_active_session_id", "sess_1"}};
}

class FakeFapi final : public signin::FapiTransport {
 public:
  // Answers by the path's last segment ("environment", "client"); an unknown one is an error.
  std::expected<signin::FapiResponse, std::string> send(const signin::FapiRequest& r) override {
    std::unique_lock lock(mutex_);
    // Recorded before the wait, so count() already includes a request that is being held.
    requests.push_back(r);
    ++in_flight;
    // Wakes wait_for_request(). Other held calls wake too, but their condition is still false and
    // they go back to sleep.
    changed_.notify_all();
    // Waiting gives up the mutex, so other calls, count() and release() can proceed meanwhile.
    // fail_all and answers are read afterwards, so their state on release decides the outcome.
    changed_.wait(lock, [&] { return !held; });
    --in_flight;
    const auto path = r.url.substr(0, r.url.find('?'));
    const auto name = path.substr(path.rfind('/') + 1);
    if (fail_all) return std::unexpected(std::string("connection refused"));
    auto it = answers.find(name);
    if (it == answers.end()) return std::unexpected(std::string("no route"));
    return it->second;
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held = false;
    changed_.notify_all();
  }
  // Waits until a request is being held.
  void wait_for_request() {
    std::unique_lock lock(mutex_);
    // Returns at once if a request is already inside send(). Call hold() first, or a request may
    // come and go without being noticed here.
    changed_.wait(lock, [&] { return in_flight > 0; });
  }
  std::size_t count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests) {
      const auto path = r.url.substr(0, r.url.find('?'));
      // The added slash makes the name match a whole path segment: "client" counts ".../client"
      // but not ".../myclient".
      if (path.ends_with("/" + std::string(name))) ++n;
    }
    return n;
  }

  static signin::FapiResponse json(shell::Json body,
                                   std::vector<std::pair<std::string, std::string>> headers = {}) {
    return {200, std::move(headers), body.dump()};
  }
  void serve_signed_in() {
    answers["environment"] = json(kEnvironment);
    // The client answer is wrapped in "response", while the environment above is sent bare.
    answers["client"] = json({{"response", signed_in_client()}, {"client", nullptr}});
  }

  std::map<std::string, signin::FapiResponse> answers;
  std::vector<signin::FapiRequest> requests;
  bool fail_all = false;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, like in_flight. Both are conditions that changed_ waits on, so a change to
  // either that could end a wait needs a notify.
  bool held = false;
  int in_flight = 0;
};

}  // namespace ulmio::testing
