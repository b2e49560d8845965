#pragma once
// Key-value store files under the application data directory. Every opening of one file in a
// run shares the same in-memory store; a change is written 100 ms after the last change (or at
// once through save()), atomically (temporary file + rename), with mode 0600. A file that cannot
// be read or parsed loads as an empty store and is left untouched until the store changes.
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace shell {

class AppHandle;
class StoreCollection;

class Store {
 public:
  std::optional<Json> get(std::string_view key) const;
  void set(std::string key, Json value);
  bool has(std::string_view key) const;
  bool erase(std::string_view key);  // true when the key existed
  void clear();
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t length() const;
  // Replaces the content with `defaults` (empty when none were given at the first opening).
  void reset();
  // Writes the file now (nothing to do for an unchanged store that did not load).
  std::expected<void, std::string> save();
  // Reads the file again, dropping unsaved changes.
  std::expected<void, std::string> reload();
  const std::filesystem::path& path() const { return path_; }

  // Internal: created by StoreCollection.
  struct Impl;
  Store(std::filesystem::path path, Json defaults, std::weak_ptr<Impl> owner);

 private:
  friend class StoreCollection;
  void changed();  // with mutex_ held
  std::expected<void, std::string> write_locked();
  void load_locked();

  mutable std::mutex mutex_;
  std::filesystem::path path_;
  Json defaults_;
  Json data_ = Json::object();
  bool dirty_ = false;      // changed since the last load or write
  bool loaded_ok_ = false;  // the file existed and parsed (or did not exist)
  std::weak_ptr<Impl> owner_;
};

class StoreCollection {
 public:
  explicit StoreCollection(std::filesystem::path dir, std::chrono::milliseconds autosave_delay =
                                                          std::chrono::milliseconds(100));
  ~StoreCollection();  // writes pending changes
  StoreCollection(const StoreCollection&) = delete;
  StoreCollection& operator=(const StoreCollection&) = delete;

  // Opens (or returns the already open) store of `file_name`, a path relative to the directory
  // without ".." parts. `defaults` apply only when the store is first opened in this run.
  std::expected<std::shared_ptr<Store>, std::string> open(std::string_view file_name,
                                                          const Json& defaults = Json::object());
  // The already open store of `file_name`, if any.
  std::shared_ptr<Store> find(std::string_view file_name) const;
  // Forgets an open store (after writing its pending changes).
  void close(std::string_view file_name);
  // Writes every store with pending changes.
  void flush();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<Store::Impl> impl_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores_;
};

// The application's stores (those of the "store" plugin), for native code.
std::expected<std::shared_ptr<Store>, std::string> open_store(AppHandle& app,
                                                              std::string_view file_name);

}  // namespace shell
