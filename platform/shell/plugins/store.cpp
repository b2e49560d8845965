// The "store" plugin: key-value store files for pages, by resource id.
//   load      {path, options?: {defaults?}} → rid (the same file shares one store)
//   get_store {path}                        → rid of an already loaded store, or null
//   set {rid, key, value} → null    get {rid, key} → [value, exists]   has {rid, key} → bool
//   delete {rid, key} → bool        clear {rid} / reset {rid} → null
//   keys / values / entries / length {rid}
//   reload {rid} / save {rid} → null            close {rid} → null (forgets the rid)
// Files live in the application data directory; native code shares them through
// shell::open_store.
#include <map>
#include <mutex>
#include <set>

#include "shell/app.h"
#include "shell/plugins.h"
#include "shell/store.h"

namespace shell::plugins {
namespace {

// Pages hold only numbers: load and get_store turn a path into a rid, and the other commands look
// that rid up in rids_. The stores come from the StoreCollection kept in the application's state,
// and closing a rid drops only this plugin's reference.
class StorePlugin final : public Plugin {
 public:
  std::string name() const override { return "store"; }

  std::expected<void, std::string> initialize(AppHandle& app) override {
    // A collection that is already managed is kept, as replacing it would leave native code and
    // pages working on different stores.
    if (!app.state<StoreCollection>()) {
      app.manage(std::make_shared<StoreCollection>(app.app_data_dir()));
    }
    return {};
  }

  void on_run_event(AppHandle& app, const RunEvent& event) override {
    if (event.kind != RunEventKind::exit) return;
    if (auto stores = app.state<StoreCollection>()) stores->flush();
  }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    auto stores = app.state<StoreCollection>();
    if (!stores) return call.responder.reject("the store plugin is not initialised"), true;
    // value() throws on anything but an object, so a null or array payload is read as empty and
    // ends in the ordinary missing-argument answer. Binding to a member also spares a copy of the
    // payload.
    const Json& args = call.payload.is_object() ? call.payload : empty_;

    if (command == "load" || command == "get_store") {
      const auto& path = args.value("path", Json());
      if (!path.is_string()) return call.responder.reject("missing store path"), true;
      const auto name = path.get<std::string>();
      if (command == "get_store") {
        auto store = stores->find(name);
        call.responder.resolve(store ? Json(rid_for(store)) : Json());
        return true;
      }
      Json defaults = Json::object();
      // Options or defaults of another type are ignored, and the store is opened with empty
      // defaults.
      if (const auto& options = args.value("options", Json()); options.is_object()) {
        if (const auto& d = options.value("defaults", Json()); d.is_object()) defaults = d;
      }
      auto store = stores->open(name, defaults);
      if (!store) return call.responder.reject(store.error()), true;
      call.responder.resolve(rid_for(*store));
      return true;
    }

    static const std::set<std::string_view> kCommands = {
        "set",    "get",     "has",    "delete", "clear", "reset", "keys",
        "values", "entries", "length", "reload", "save",  "close"};
    // Unknown names leave before the rid is looked at, so they are reported as not found rather
    // than as a bad rid. Each name in the set needs a branch below: the chain has no final else,
    // so a call without one would go unanswered.
    if (!kCommands.contains(command)) return false;

    const auto& rid_value = args.value("rid", Json());
    // Whole JSON numbers from 0 up parse as unsigned, so -1 and 1.0 are refused here; 0 passes but
    // then fails the lookup, because rids start at 1.
    if (!rid_value.is_number_unsigned()) return call.responder.reject("missing store rid"), true;
    const auto rid = rid_value.get<std::uint64_t>();
    // Holding the shared pointer keeps the store alive through the command, even if another call
    // closes the rid meanwhile.
    auto store = by_rid(rid);
    if (!store)
      return call.responder.reject("the resource id " + std::to_string(rid) + " is invalid"), true;

    auto key = [&]() -> std::optional<std::string> {
      const auto& k = args.value("key", Json());
      return k.is_string() ? std::optional(k.get<std::string>()) : std::nullopt;
    };
    // Answers a missing or non-string key itself, so the callback runs only with a key and has to
    // answer the call.
    auto need_key = [&](auto&& then) {
      auto k = key();
      if (!k) return call.responder.reject("missing key");
      then(*k);
    };

    if (command == "set") {
      need_key([&](const std::string& k) {
        store->set(k, args.value("value", Json()));
        call.responder.resolve(nullptr);
      });
    } else if (command == "get") {
      need_key([&](const std::string& k) {
        auto v = store->get(k);
        // The flag tells a stored null, [null, true], from an absent key, [null, false].
        call.responder.resolve(Json::array({v ? *v : Json(), v.has_value()}));
      });
    } else if (command == "has") {
      need_key([&](const std::string& k) { call.responder.resolve(store->has(k)); });
    } else if (command == "delete") {
      need_key([&](const std::string& k) { call.responder.resolve(store->erase(k)); });
    } else if (command == "clear") {
      store->clear();
      call.responder.resolve(nullptr);
    } else if (command == "reset") {
      store->reset();
      call.responder.resolve(nullptr);
    } else if (command == "keys") {
      call.responder.resolve(store->keys());
    } else if (command == "values") {
      call.responder.resolve(store->values());
    } else if (command == "entries") {
      Json out = Json::array();
      for (auto& [k, v] : store->entries()) out.push_back(Json::array({k, v}));
      call.responder.resolve(std::move(out));
    } else if (command == "length") {
      call.responder.resolve(store->length());
    } else if (command == "reload") {
      auto r = store->reload();
      r ? call.responder.resolve(nullptr) : call.responder.reject(r.error());
    } else if (command == "save") {
      auto r = store->save();
      r ? call.responder.resolve(nullptr) : call.responder.reject(r.error());
    } else if (command == "close") {
      std::lock_guard lock(mutex_);
      rids_.erase(rid);
      call.responder.resolve(nullptr);
    }
    return true;
  }

 private:
  std::uint64_t rid_for(const std::shared_ptr<Store>& store) {
    // One lock covers the search and the insertion, so two calls for one store cannot both miss it
    // and hand out two rids. Numbers are not reused: with rids 1 and 2 given out, closing 1 and
    // loading that file again gives 3.
    std::lock_guard lock(mutex_);
    for (const auto& [rid, s] : rids_) {
      if (s == store) return rid;
    }
    const auto rid = ++next_rid_;
    rids_.emplace(rid, store);
    return rid;
  }
  std::shared_ptr<Store> by_rid(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = rids_.find(rid);
    return it == rids_.end() ? nullptr : it->second;
  }

  const Json empty_ = Json::object();
  std::mutex mutex_;
  std::uint64_t next_rid_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Store>> rids_;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

}  // namespace shell::plugins
