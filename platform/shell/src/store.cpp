/*
 * Keeps JSON objects in memory, each backed by a file, and writes them back some time after they
 * change. A change marks its store dirty and puts it on a timer shared by the collection, whose
 * single thread saves it when it falls due; closing a store or ending the collection writes what
 * is still dirty. Locks are taken in one order: a store's own mutex first, then the timer's. The
 * collection owns the timer, and the stores refer to it weakly, so a store may outlive its
 * collection.
 */
#include "shell/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json_text.h"
#include "shell/app.h"
#include "shell/private_file.h"

namespace shell {

namespace fs = std::filesystem;

// The autosave timer shared by the stores of one collection: one thread that writes each
// changed store once its last change is `delay` old.
struct Store::Impl {
  explicit Impl(std::chrono::milliseconds d) : delay(d) {
    // Started in the body, when all members are built, because the new thread uses the mutex, the
    // condition and the map at once.
    thread = std::thread([this] { run(); });
  }
  // Ends the thread without saving what is still due, so the collection flushes before it lets go
  // of this object.
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    thread.join();
  }
  void schedule(const std::shared_ptr<Store>& store) {
    {
      std::lock_guard lock(mutex);
      // Overwrites an earlier entry, so each change restarts the wait: with a delay of 100 ms,
      // changes at 0 and 60 lead to one write at 160.
      due[store.get()] = Pending{std::chrono::steady_clock::now() + delay, store};
    }
    wake.notify_all();
  }
  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (due.empty()) {
        wake.wait(lock);
        continue;
      }
      auto next = due.begin();
      for (auto it = due.begin(); it != due.end(); ++it) {
        if (it->second.at < next->second.at) next = it;
      }
      if (std::chrono::steady_clock::now() < next->second.at) {
        // May wake early for a new entry, a moved time or the stop; the loop then looks for the
        // earliest entry afresh.
        wake.wait_until(lock, next->second.at);
        continue;
      }
      auto store = next->second.store.lock();
      // Removed before the save, so a change made during the write adds a new entry that is not
      // lost.
      due.erase(next);
      // save() takes the store's mutex, and a changing store holds that mutex while it calls
      // schedule(). Keeping this lock across the save would let the two threads wait for each
      // other.
      lock.unlock();
      if (store) {
        // After a failure the store stays dirty but is not rescheduled; the next change, an
        // explicit save, close or flush tries again.
        if (auto r = store->save(); !r) {
          std::fprintf(stderr, "store %s: %s\n", store->path().c_str(), r.error().c_str());
        }
      }
      lock.lock();
    }
  }
  struct Pending {
    std::chrono::steady_clock::time_point at;
    // Weak, so a waiting entry does not keep a closed store alive.
    std::weak_ptr<Store> store;
  };
  std::chrono::milliseconds delay;
  std::mutex mutex;
  std::condition_variable wake;
  std::map<Store*, Pending> due;
  bool stopping = false;
  std::thread thread;
  // The collection's stores by pointer, to find the shared_ptr when a store changes.
  std::mutex stores_mutex;
  std::map<Store*, std::weak_ptr<Store>> stores;
};

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Creates the missing folders from the top down, `/a`, then `/a/b`, each with 0700; folders that
// exist keep their mode.
std::expected<void, std::string> make_private_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::path current;
  for (const auto& part : dir) {
    current /= part;
    if (fs::exists(current, ec)) continue;
    // EEXIST is no failure: another process may have made the folder since the check.
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("cannot create " + current.string() + ": " + errno_text(errno));
    }
  }
  return {};
}

// Writes `text` to `path` through a temporary file in the same folder and a rename, so a reader
// sees the old or the new content, never a part.
std::expected<void, std::string> write_atomically(const fs::path& path, const std::string& text) {
  if (auto r = make_private_dirs(path.parent_path()); !r) return r;
  auto written = write_private_file(path, text);
  if (written) return {};
  using Step = PrivateFileError::Step;
  const std::string why = errno_text(written.error().error);
  switch (written.error().step) {
    case Step::create_temp: return std::unexpected("cannot create a temporary file: " + why);
    case Step::set_mode: return std::unexpected("cannot set the file mode: " + why);
    case Step::rename: return std::unexpected("cannot replace " + path.string() + ": " + why);
    case Step::write:
    case Step::sync:
    case Step::close: break;
  }
  return std::unexpected("cannot write " + path.string() + ": " + why);
}

// Accepts `prefs.json` and `sub/prefs.json`; refuses an empty name, an absolute path, `a/../b` and
// `sub/`, which has no file name.
bool is_safe_relative(std::string_view name) {
  if (name.empty()) return false;
  const fs::path p(name);
  if (p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == ".." || part == ".") return false;
  }
  return p.has_filename();
}

}  // namespace

Store::Store(fs::path path, Json defaults, std::weak_ptr<Impl> owner)
    : path_(std::move(path)), defaults_(std::move(defaults)), owner_(std::move(owner)) {
  // data_ must be an object at all times, since lookups and iteration use keys; defaults of
  // another kind become an empty object.
  if (!defaults_.is_object()) defaults_ = Json::object();
  std::lock_guard lock(mutex_);
  load_locked();
}

// Needs mutex_ held. Replaces the content and drops unsaved changes. A file's object is taken as
// it is and not merged with the defaults, so a default key missing from the file stays missing.
void Store::load_locked() {
  dirty_ = false;
  std::error_code ec;
  if (!fs::exists(path_, ec)) {
    data_ = defaults_;
    loaded_ok_ = true;
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = Json::parse(text.str(), nullptr, false);
  // An empty file also ends here, as it is not valid JSON. The defaults serve in memory, and the
  // cleared flag tells save() to leave the file alone.
  if (!in || parsed.is_discarded() || !parsed.is_object()) {
    data_ = defaults_;
    loaded_ok_ = false;
    return;
  }
  data_ = std::move(parsed);
  loaded_ok_ = true;
}

// Called with mutex_ held, after data_ has been modified. Once a store is closed or its collection
// is gone, no shared_ptr is found here, and the change waits for an explicit save().
void Store::changed() {
  dirty_ = true;
  if (auto owner = owner_.lock()) {
    std::shared_ptr<Store> self;
    {
      std::lock_guard lock(owner->stores_mutex);
      if (auto it = owner->stores.find(this); it != owner->stores.end()) self = it->second.lock();
    }
    if (self) owner->schedule(self);
  }
}

std::optional<Json> Store::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(std::string key, Json value) {
  std::lock_guard lock(mutex_);
  data_[std::move(key)] = std::move(value);
  changed();
}

bool Store::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

bool Store::erase(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return false;
  data_.erase(it);
  changed();
  return true;
}

void Store::clear() {
  std::lock_guard lock(mutex_);
  data_ = Json::object();
  changed();
}

void Store::reset() {
  std::lock_guard lock(mutex_);
  data_ = defaults_;
  changed();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<Json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& v : data_) out.push_back(v);
  return out;
}

std::vector<std::pair<std::string, Json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.emplace_back(it.key(), it.value());
  return out;
}

std::size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

std::expected<void, std::string> Store::save() {
  std::lock_guard lock(mutex_);
  if (!dirty_ && !loaded_ok_) return {};  // keep an unreadable file until something changes
  return write_locked();
}

// Needs mutex_ held. The flags change only on success, so a failed write leaves the store dirty
// for a later attempt.
std::expected<void, std::string> Store::write_locked() {
  auto r = write_atomically(path_, base::json::write(data_));
  if (r) {
    dirty_ = false;
    loaded_ok_ = true;
  }
  return r;
}

std::expected<void, std::string> Store::reload() {
  std::lock_guard lock(mutex_);
  load_locked();
  return {};
}

StoreCollection::StoreCollection(fs::path dir, std::chrono::milliseconds autosave_delay)
    : dir_(std::move(dir)), impl_(std::make_shared<Store::Impl>(autosave_delay)) {}

StoreCollection::~StoreCollection() {
  // Must come before the timer is released, which drops its pending entries.
  flush();
  impl_.reset();
}

std::expected<std::shared_ptr<Store>, std::string> StoreCollection::open(std::string_view file_name,
                                                                         const Json& defaults) {
  if (!is_safe_relative(file_name)) {
    return std::unexpected("invalid store path `" + std::string(file_name) +
                           "`: it must stay inside the application data directory");
  }
  std::lock_guard lock(mutex_);
  // A store that is already open is returned as it is, and `defaults` is then ignored.
  if (auto it = stores_.find(file_name); it != stores_.end()) return it->second;
  auto store = std::make_shared<Store>(dir_ / fs::path(file_name), defaults, impl_);
  {
    std::lock_guard slock(impl_->stores_mutex);
    // Registered before the caller gets the store; otherwise its first change would find no entry
    // and not be autosaved.
    impl_->stores[store.get()] = store;
  }
  stores_.emplace(std::string(file_name), store);
  return store;
}

std::shared_ptr<Store> StoreCollection::find(std::string_view file_name) const {
  std::lock_guard lock(mutex_);
  auto it = stores_.find(file_name);
  return it == stores_.end() ? nullptr : it->second;
}

// Takes the store out of both maps, then writes it with neither map locked, so other stores can be
// opened during the disk work.
void StoreCollection::close(std::string_view file_name) {
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(file_name);
    if (it == stores_.end()) return;
    store = it->second;
    stores_.erase(it);
  }
  {
    std::lock_guard slock(impl_->stores_mutex);
    impl_->stores.erase(store.get());
  }
  std::lock_guard slock(store->mutex_);
  if (store->dirty_) (void)store->write_locked();
}

void StoreCollection::flush() {
  // Copied under the lock and written after it, so slow writes do not block open() and find(); the
  // shared_ptrs keep the stores alive meanwhile.
  std::vector<std::shared_ptr<Store>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, store] : stores_) all.push_back(store);
  }
  for (const auto& store : all) {
    std::lock_guard slock(store->mutex_);
    if (store->dirty_) {
      if (auto r = store->write_locked(); !r) {
        std::fprintf(stderr, "store %s: %s\n", store->path_.c_str(), r.error().c_str());
      }
    }
  }
}

std::expected<std::shared_ptr<Store>, std::string> open_store(AppHandle& app,
                                                              std::string_view file_name) {
  static std::mutex creating;
  std::shared_ptr<StoreCollection> stores;
  {
    // Makes the lookup and the creation one step. Two first callers could otherwise each build a
    // collection, with separate copies of the same files in memory.
    std::lock_guard lock(creating);
    stores = app.state<StoreCollection>();
    if (!stores) {
      stores = std::make_shared<StoreCollection>(app.app_data_dir());
      app.manage(stores);
    }
  }
  return stores->open(file_name);
}

}  // namespace shell
