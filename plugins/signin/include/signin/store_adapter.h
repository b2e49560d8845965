#pragma once
// The frontend API client's cache kept in a shell key-value store ("clerk-store"). Every
// operation forwards unchanged to the same operation of the store.
#include <memory>
#include <ostream>

#include "shell/store.h"
#include "signin/fapi_client.h"

namespace ulmio::signin {

class ClerkKeyValueStore final : public ClerkCacheStore {
 public:
  explicit ClerkKeyValueStore(std::shared_ptr<shell::Store> store) : store_(std::move(store)) {}

  std::optional<shell::Json> get(std::string_view key) const override { return store_->get(key); }
  bool has(std::string_view key) const override { return store_->has(key); }
  void set(std::string_view key, shell::Json value) override {
    store_->set(std::string(key), std::move(value));
  }
  bool remove(std::string_view key) override { return store_->erase(key); }

  // The debug form names the type only: the values are tokens and account data.
  friend std::ostream& operator<<(std::ostream& out, const ClerkKeyValueStore&) {
    return out << "ClerkKeyValueStore";
  }

 private:
  std::shared_ptr<shell::Store> store_;
};

}  // namespace ulmio::signin
