/*
 * Checks named JSON stores that live in one folder and are written by a background save, by
 * save(), or when their collection closes. A StoreCollection opens a store by name and hands out
 * the same one for later openings of that name. Changes are held in memory first, so a test has to
 * wait for the file, call save() or end the collection before it reads the disk. Each test has a
 * folder named after itself.
 */
#include "shell/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for a condition that a background save brings about; the test fails after 5 s.
template <class F>
bool eventually(F f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the last sleep, so that a condition met during it still counts.
  return f();
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ULMIO_TEST_BINARY_DIR) / "store_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removes what an earlier run left. The folder is not made again here, so the stores have to
    // create it themselves.
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(StoreTest, ChangesAreWrittenShortlyAfterTheLastOneWithPrivateModes) {
  StoreCollection stores(dir_ / "data");
  auto store = stores.open("companion.json");
  ASSERT_TRUE(store) << store.error();
  (*store)->set("position", Json{{"x", 1}, {"y", 2}});
  (*store)->set("position", Json{{"x", 10}, {"y", 20}});
  const auto file = dir_ / "data" / "companion.json";
  // The test does not call save(), so the file can come only from the background save.
  ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
  // The file can be parsed as soon as it exists because it gets its name only once it is complete.
  // The second set replaced the first value under the same key.
  EXPECT_EQ(Json::parse(read_file(file)), (Json{{"position", {{"x", 10}, {"y", 20}}}}));

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the file itself: the temporary file of the atomic write is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "data"), fs::directory_iterator()), 1);
}

// A header from the sign-in service (or a proxy on the way) need not be UTF-8. The autosave
// thread writes it as the UTF-8 module reads it instead of throwing, which ended the app.
TEST_F(StoreTest, TextThatIsNotUtf8IsSavedReadableAndNothingThrows) {
  StoreCollection stores(dir_ / "data");
  auto store = stores.open("clerk.json");
  ASSERT_TRUE(store) << store.error();
  (*store)->set("ClerkFapi:authorization_header", Json("Bearer ab\xFF\xC0\xAF"
                                                       "cd"));
  (*store)->set("name\xE9", Json::array({"ok", "caf\xE9"}));
  const auto file = dir_ / "data" / "clerk.json";
  ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
  // FF, C0 and AF each become one U+FFFD, and keys are treated like values. The input literal is
  // split before "cd" because those letters would otherwise be read as more digits of the \xAF
  // escape.
  EXPECT_EQ(Json::parse(read_file(file)),
            (Json{{"ClerkFapi:authorization_header", "Bearer ab\uFFFD\uFFFD\uFFFDcd"},
                  {"name\uFFFD", {"ok", "caf\uFFFD"}}}));
  EXPECT_TRUE((*store)->save());
}

TEST_F(StoreTest, EveryOpeningSharesOneStore) {
  StoreCollection stores(dir_);
  auto a = stores.open("shared.json");
  auto b = stores.open("shared.json");
  ASSERT_TRUE(a && b);
  // Here get() belongs to the pointer held in the result, so this compares identity. The get("k")
  // further down is the store's own lookup.
  EXPECT_EQ(a->get(), b->get());
  (*a)->set("k", 1);
  EXPECT_EQ((*b)->get("k"), Json(1));
  EXPECT_EQ(stores.find("shared.json"), *a);
  EXPECT_EQ(stores.find("other.json"), nullptr);
}

TEST_F(StoreTest, UnreadableFileLoadsEmptyAndStaysUntilAChange) {
  fs::create_directories(dir_);
  const auto file = dir_ / "clerk-store";
  { std::ofstream(file) << "{not json"; }
  StoreCollection stores(dir_);
  auto store = stores.open("clerk-store");
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->length(), 0u);
  // With no change pending, save() reports success without writing. A write here would replace the
  // unreadable content with an empty store.
  ASSERT_TRUE((*store)->save());
  // Gives a background save the chance to run, so that an unwanted one would show in the next
  // check.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(read_file(file), "{not json");

  (*store)->set("a", "b");
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(Json::parse(read_file(file)), (Json{{"a", "b"}}));
}

TEST_F(StoreTest, KeyValueOperations) {
  StoreCollection stores(dir_);
  auto opened = stores.open("kv.json", Json{{"theme", "dark"}});
  ASSERT_TRUE(opened);
  auto& store = **opened;
  EXPECT_EQ(store.get("theme"), Json("dark"));
  store.set("b", 2);
  store.set("a", 1);
  EXPECT_TRUE(store.has("a"));
  // Keys come back sorted, not in the order they were set: b was set before a.
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"a", "b", "theme"}));
  EXPECT_EQ(store.length(), 3u);
  EXPECT_TRUE(store.erase("a"));
  EXPECT_FALSE(store.erase("a"));
  EXPECT_EQ(store.get("a"), std::nullopt);
  store.clear();
  EXPECT_EQ(store.length(), 0u);
  // clear() removed the default as well; reset() brings back the values that were passed to
  // open().
  store.reset();
  EXPECT_EQ(store.entries(), (std::vector<std::pair<std::string, Json>>{{"theme", "dark"}}));
  ASSERT_TRUE(store.save());
  store.set("unsaved", true);
  // Memory is replaced by what the file holds, so a change made after the last save is lost.
  ASSERT_TRUE(store.reload());
  EXPECT_FALSE(store.has("unsaved"));
}

TEST_F(StoreTest, PendingChangesAreWrittenWhenTheCollectionCloses) {
  {
    // A delay of 60 seconds outlasts the test, so the file can only have been written by the
    // closing of the collection.
    StoreCollection stores(dir_, std::chrono::milliseconds(60'000));
    auto store = stores.open("late.json");
    ASSERT_TRUE(store);
    (*store)->set("k", "v");
  }
  EXPECT_EQ(Json::parse(read_file(dir_ / "late.json")), (Json{{"k", "v"}}));
}

TEST_F(StoreTest, NamesStayInsideTheDirectory) {
  StoreCollection stores(dir_);
  // a/../../b enters a folder and then climbs two levels, ending above the store folder. ./x and
  // dir/ do not leave it but are refused too; ./x would be a second spelling of x.
  for (const char* bad : {"", "/etc/passwd", "../escape.json", "a/../../b", "./x", "dir/"}) {
    EXPECT_FALSE(stores.open(bad)) << bad;
  }
  EXPECT_TRUE(stores.open("nested/ok.json"));
}

}  // namespace
}  // namespace shell
