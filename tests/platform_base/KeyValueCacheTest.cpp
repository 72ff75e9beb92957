/*
 * Checks a folder-backed key-value cache through its public calls: lifetimes, file modes, value
 * kinds, key-to-file naming, threads and streamed JSON. Lifetimes are tested by moving the shared
 * Clock forward, so each expectation depends on the sum of the advances before it. Writes reach
 * the disk through the shared BackgroundWriter; a value can be read back through the cache at
 * once, but a test that lists, stats or damages the entry files calls landed() first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <thread>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/RunLoop.h"
#include "tests/support/WaitScale.h"

using namespace platform;

namespace {
// The default is two levels deep on purpose: a key such as "../escape" that got out of "host"
// would show up in PersistStore, where KeysNeverLeaveTheFolder looks for it.
std::string cacheDir(const char* name = "PersistStore/host") {
  return fs::join(fs::documentsDir(), name);
}

// Entries land on disk in the background; tests that look at the files
// wait for them.
void landed() { ASSERT_TRUE(BackgroundWriter::shared().flush(nimbra::test::scaledWait(60))); }
}  // namespace

TEST(KeyValueCache, EntriesExpireOnTheClock) {
  KeyValueCache cache(cacheDir());
  ASSERT_TRUE(cache.setString("listnavmenu", "leftnavmenutype"));
  ASSERT_TRUE(cache.setObject(Value::array({"a", 1}), "orgArrayCache"));
  ASSERT_TRUE(cache.setString("short", "brief", 10));
  EXPECT_TRUE(cache.hasObjectForKey("leftnavmenutype"));

  // One second past the 10 given to "brief"; the entries without a lifetime of their own stay.
  Clock::advance(11);
  EXPECT_FALSE(cache.hasObjectForKey("brief"));
  EXPECT_FALSE(cache.stringForKey("brief"));
  EXPECT_EQ(cache.stringForKey("leftnavmenutype"), "listnavmenu");

  // Brings the total to 86399, one second short of the default lifetime of the entries written at
  // the start.
  Clock::advance(86400 - 11 - 1);
  EXPECT_TRUE(cache.hasObjectForKey("orgArrayCache"));
  ASSERT_TRUE(cache.setString("listnavmenu", "leftnavmenutype"));  // writing again restarts the time
  // "orgArrayCache" is now 86401 seconds old and gone, while "leftnavmenutype", rewritten two
  // seconds ago, lives on.
  Clock::advance(2);
  EXPECT_FALSE(cache.hasObjectForKey("orgArrayCache"));
  EXPECT_FALSE(cache.objectForKey("orgArrayCache"));
  EXPECT_TRUE(cache.hasObjectForKey("leftnavmenutype"));

  // Entries live on disk: another cache object on the folder sees them.
  KeyValueCache again(cacheDir());
  EXPECT_EQ(again.stringForKey("leftnavmenutype"), "listnavmenu");
  // The age is 86402 counted from the rewrite, so the second cache object goes by the expiry
  // stored with the entry, not by the time it was opened.
  Clock::advance(86400);
  EXPECT_FALSE(again.hasObjectForKey("leftnavmenutype"));
}

namespace {
// Gives the permission bits alone. A file that can't be read by stat gives 0, which fails a
// comparison with 0600 instead of passing unnoticed.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}
}  // namespace

TEST(KeyValueCache, EntriesAreReadableByTheirOwnerOnly) {
  // Entries hold server replies with session keys.
  KeyValueCache cache(cacheDir());
  ASSERT_TRUE(cache.setString("{\"sessionkey\":\"K\"}", "serverconfig"));
  ASSERT_TRUE(cache.setString("old", "written before"));
  landed();
  std::vector<std::string> entries;
  for (const auto& name : fs::list(cacheDir()))
    if (fs::extension(name) == "kv") entries.push_back(fs::join(cacheDir(), name));
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& path : entries) EXPECT_EQ(modeOf(path), 0600u) << path;

  // Entries an earlier version left readable by all are closed when read,
  // and when written again.
  for (const auto& path : entries) ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // One entry is only read and the other only rewritten, so the final loop covers both ways by
  // which a mode of 0644 is brought back to 0600.
  EXPECT_EQ(cache.stringForKey("written before"), "old");
  ASSERT_TRUE(cache.setString("{\"sessionkey\":\"L\"}", "serverconfig"));
  landed();
  for (const auto& path : entries) EXPECT_EQ(modeOf(path), 0600u) << path;
}

TEST(KeyValueCache, CacheWideDefaultLifetime) {
  KeyValueCache global(cacheDir("global"), 360000);
  ASSERT_TRUE(global.setObject(Value::object({{"k", "v"}}), "array"));
  // One second under the 360000 passed to the constructor; the advance by 2 below makes it 360001.
  Clock::advance(359999);
  EXPECT_EQ(global.objectForKey("array"), Value::object({{"k", "v"}}));
  Clock::advance(2);
  EXPECT_FALSE(global.objectForKey("array"));
  // An endless lifetime is kept, not lost.
  ASSERT_TRUE(global.setString("v", "forever", std::numeric_limits<double>::infinity()));
  Clock::advance(1e9);
  EXPECT_EQ(global.stringForKey("forever"), "v");
}

TEST(KeyValueCache, KindsRemoveAndClear) {
  KeyValueCache cache(cacheDir());
  // The zero in the middle shows that the bytes are kept by length and not cut off as a C string
  // would be.
  ASSERT_TRUE(cache.setData(Bytes{1, 2, 0, 3}, "blob"));
  ASSERT_TRUE(cache.setString("text", "s"));
  EXPECT_EQ(cache.dataForKey("blob"), (Bytes{1, 2, 0, 3}));
  // The typed getters don't convert: data asked for as a string, or a string as data, reads as
  // absent. Only objectForKey returns either kind.
  EXPECT_FALSE(cache.stringForKey("blob"));
  EXPECT_FALSE(cache.dataForKey("s"));
  EXPECT_EQ(cache.objectForKey("s"), Value("text"));
  EXPECT_TRUE(cache.objectForKey("blob")->is_binary());
  // An exact comparison, which holds only while the clock stands still between the write and this
  // line.
  EXPECT_EQ(cache.expiryForKey("s"), Clock::now() + KeyValueCache::kDefaultTimeout);

  cache.removeObjectForKey("s");
  EXPECT_FALSE(cache.hasObjectForKey("s"));
  ASSERT_TRUE(fs::writeFileAtomic(fs::join(cache.folder(), "nimbra.db"), "other file"));
  cache.clearCache();
  EXPECT_FALSE(cache.hasObjectForKey("blob"));
  EXPECT_TRUE(fs::exists(fs::join(cache.folder(), "nimbra.db")));  // not the cache's
}

TEST(KeyValueCache, KeysNeverLeaveTheFolder) {
  std::string dir = cacheDir();
  KeyValueCache cache(dir);
  for (const char* key : {"../escape", "/etc/passwd", "", "a/b", "..", "张三"}) {
    ASSERT_TRUE(cache.setString(key, key)) << key;
    EXPECT_EQ(cache.stringForKey(key), key);
  }
  landed();
  EXPECT_FALSE(fs::exists(fs::join(fs::documentsDir(), "PersistStore/escape")));
  // Six keys, the empty one included, give six names directly in the folder: no two share a file
  // and "a/b" makes no subfolder.
  EXPECT_EQ(fs::list(dir).size(), 6u);
  // A damaged entry reads as absent.
  for (const auto& name : fs::list(dir)) ASSERT_TRUE(fs::writeFileAtomic(fs::join(dir, name), "{broken"));
  EXPECT_FALSE(cache.hasObjectForKey("../escape"));
}

TEST(KeyValueCache, ConcurrentWritersAndReaders) {
  KeyValueCache cache(cacheDir());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 50; ++i) {
        // Five keys shared by four threads, so the writes collide. Any thread's digit may be read
        // back, hence the check is on the length of one and not on the value.
        std::string key = "k" + std::to_string(i % 5);
        ASSERT_TRUE(cache.setString(std::to_string(t), key));
        auto v = cache.stringForKey(key);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->size(), 1u);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.hasObjectForKey("k" + std::to_string(i)));
}

// A value written as streamed text reads back like any object, with its
// lifetime; a writer that gives up leaves the previous entry whole.
TEST(KeyValueCache, StreamedValuesReadBackAndAFailedStreamKeepsTheOldEntry) {
  KeyValueCache cache(cacheDir());
  const Value list = Value::parse(R"([{"name":"Ann","n":1},{"name":"Bo \"b\"","n":2}])");
  // Hands the text over in two pieces, cut after five bytes and so inside the first element; &&
  // stops at the first piece that is refused.
  auto pieces = [&](const std::function<bool(std::string_view)>& write) {
    const std::string text = list.dump();
    return write(text.substr(0, 5)) && write(text.substr(5));
  };
  ASSERT_TRUE(cache.setObjectStreaming("people", pieces, 100));
  EXPECT_EQ(cache.objectForKey("people"), list);
  EXPECT_EQ(cache.expiryForKey("people"), Clock::now() + 100);

  EXPECT_FALSE(cache.setObjectStreaming("people", [](const std::function<bool(std::string_view)>& write) {
    // Part of the text is already written when the producer returns false, so the old entry
    // survives only if the new text is kept apart from it until the end.
    return write("[1,") && false;
  }));
  EXPECT_EQ(cache.objectForKey("people"), list);

  // Text that is not JSON reads as absent rather than as something else.
  ASSERT_TRUE(cache.setObjectStreaming("broken", [](const std::function<bool(std::string_view)>& write) {
    // The producer reports success, so the write is accepted; the broken text is noticed only on
    // reading.
    return write("[1,");
  }));
  EXPECT_FALSE(cache.objectForKey("broken"));
  EXPECT_TRUE(cache.setObject(Value::array({1}), "people"));
  EXPECT_EQ(cache.objectForKey("people"), Value::array({1}));
}

// A large list is read back one element at a time, exactly as objectForKey
// gives it whole; an entry that would read as absent reads as nothing.
TEST(KeyValueCache, ObjectsAreReadAsTheyAreParsed) {
  KeyValueCache cache(cacheDir());
  Value list = Value::array();
  for (int i = 0; i < 500; ++i)
    list.push_back({{"name", "人 " + std::to_string(i)}, {"n", i}, {"tags", Value::array({"a", Value::object()})}});
  ASSERT_TRUE(cache.setObject(list, "people", 100));
  ASSERT_TRUE(cache.setObjectStreaming(
      "streamed", [&](const std::function<bool(std::string_view)>& write) { return writeJson(list, write); }));
  for (const char* key : {"people", "streamed"}) {
    Value read = Value::array();
    size_t calls = 0;
    JsonListReader elements([&](Value&& element) {
      ++calls;
      read.push_back(std::move(element));
    });
    ASSERT_TRUE(cache.readObjectStreaming(key, elements)) << key;
    // A true return from the read isn't enough: complete() confirms that the reader saw a whole
    // list.
    EXPECT_TRUE(elements.complete());
    EXPECT_EQ(calls, 500u);
    EXPECT_EQ(read, list) << key;
  }

  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"absent", [] {}},
      {"data", [&] { ASSERT_TRUE(cache.setData({1, 2}, "k")); }},
      {"string", [&] { ASSERT_TRUE(cache.setString("[1]", "k")); }},
      {"not JSON",
       [&] {
         ASSERT_TRUE(cache.setObjectStreaming(
             "k", [](const std::function<bool(std::string_view)>& write) { return write("[{\"a\":1},"); }));
       }},
      {"expired",
       [&] {
         ASSERT_TRUE(cache.setObject(list, "k", 10));
         Clock::advance(11);
       }},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left under the shared key, so that each refusal comes from its
    // own preparation.
    cache.removeObjectForKey("k");
    c.prepare();
    JsonListReader elements([](Value&&) {});
    EXPECT_FALSE(cache.readObjectStreaming("k", elements)) << c.what;
  }
  landed();
  // Relies on "expired" being the last case: nothing writes "k" after it, so reading the expired
  // entry is what removed the file. The name is the MD5 of the key in hex plus ".kv".
  EXPECT_FALSE(fs::exists(fs::join(cacheDir(), md5Hex("k") + ".kv"))) << "the expired entry went";

  // Something other than a list is no list of elements.
  ASSERT_TRUE(cache.setObject(Value::object({{"a", 1}}), "object"));
  JsonListReader elements([](Value&&) {});
  // The refusal may come from the read or from the reader's complete(); callers need to check
  // both.
  EXPECT_FALSE(cache.readObjectStreaming("object", elements) && elements.complete());
}
