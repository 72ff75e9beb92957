// Durable writes handed to the background writer: read back at once, landed
// in order, flushed on demand, told when they fail, and a crash before the
// flush leaves the last landed file whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/KeyValueCache.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "tests/support/WaitScale.h"

using namespace platform;

namespace {

BackgroundWriter& writer() { return BackgroundWriter::shared(); }

// Lets the writer carry out what it holds and runs the completions it sent.
void land() {
  ASSERT_TRUE(writer().flush(nimbra::test::scaledWait(60)));
  MainLoop::shared().drainMain();
}

// Holds the writer for the length of a scope, as a busy disk would.
struct Paused {
  Paused() { writer().pauseForTesting(true); }
  ~Paused() { writer().pauseForTesting(false); }
};

// One kind of store that hands its writes to the writer. `readLive` is what
// the client reads, `onDisk` what a new process would find in the file.
struct Store {
  const char* name;
  std::function<void(const std::string& value, BackgroundWriter::Done done)> set;
  std::function<std::optional<std::string>()> readLive;
  std::function<std::optional<std::string>()> onDisk;
};

std::string folder() { return fs::join(fs::documentsDir(), "stores"); }

// The stores, each keeping one value under "key" in `root`.
std::vector<Store> storesIn(const std::string& root) {
  auto cache = std::make_shared<KeyValueCache>(fs::join(root, "cache"));
  auto defaults = std::make_shared<UserDefaults>(fs::join(root, "defaults.plist"));
  const std::string plistPath = fs::join(root, "settings.plist");
  const std::string rawPath = fs::join(root, "raw.txt");
  return {
      {"key-value cache",
       [cache](const std::string& v, BackgroundWriter::Done done) {
         (void)cache->setString(v, "key", std::nullopt, std::move(done));  // the completion tells
       },
       [cache] { return cache->stringForKey("key"); },
       [root] {
         // The entry's file as it lies on disk, read without the writer.
         for (const auto& name : fs::list(fs::join(root, "cache"))) {
           if (fs::extension(name) != "kv") continue;
           Value entry = parseJson(fs::readFile(fs::join(fs::join(root, "cache"), name)).value_or(""));
           if (entry.is_object() && entry["value"].is_string()) return std::optional<std::string>(entry["value"]);
         }
         return std::optional<std::string>();
       }},
      {"user defaults",
       [defaults](const std::string& v, BackgroundWriter::Done done) {
         (void)defaults->setString(v, "key");  // told by synchronize's completion
         defaults->synchronize(std::move(done));
       },
       [defaults] { return defaults->stringForKey("key"); },
       [root] {
         auto file = plist::readFile(fs::join(root, "defaults.plist"));
         if (!file || !file->contains("key")) return std::optional<std::string>();
         return std::optional<std::string>((*file)["key"]);
       }},
      {"property list",
       [plistPath](const std::string& v, BackgroundWriter::Done done) {
         (void)plist::writeFileInBackground(plistPath, Value{{"key", v}}, 0600, std::move(done));
       },
       [plistPath] {
         auto file = plist::readFileAsWritten(plistPath);
         return file ? std::optional<std::string>((*file)["key"]) : std::nullopt;
       },
       [plistPath] {
         auto file = plist::readFile(plistPath);
         return file ? std::optional<std::string>((*file)["key"]) : std::nullopt;
       }},
      {"file",
       [rawPath](const std::string& v, BackgroundWriter::Done done) { writer().write(rawPath, v, 0600, std::move(done)); },
       [rawPath] { return writer().read(rawPath); },
       [rawPath] { return fs::readFile(rawPath); }},
  };
}

}  // namespace

TEST(DurableWrites, AValueReadsBackAtOnceAndACrashBeforeTheFlushLeavesTheLastLandedFileWhole) {
  for (const Store& store : storesIn(folder())) {
    SCOPED_TRACE(store.name);
    store.set("first", {});
    land();
    EXPECT_EQ(store.onDisk(), "first");
    {
      Paused paused;
      store.set("second", {});
      EXPECT_EQ(store.readLive(), "second") << "read back before the disk has it";
      EXPECT_EQ(store.onDisk(), "first");
      store.set("third", {});
      // The process dies with the writes queued.
      EXPECT_GT(writer().dropPendingForTesting(), 0u);
    }
    EXPECT_EQ(store.onDisk(), "first") << "the file as the last landed write left it, whole";
    // The client of the next start writes on from there.
    store.set("fourth", {});
    land();
    EXPECT_EQ(store.onDisk(), "fourth");
  }
}

TEST(DurableWrites, AFailedWriteTellsItsReasonAndTheValueIsKept) {
  // A plain file where the stores' folder should be: no write can land, not
  // even for root.
  const std::string blocked = fs::join(fs::documentsDir(), "blocked");
  ASSERT_TRUE(fs::writeFileAtomic(blocked, "in the way"));
  for (const Store& store : storesIn(blocked)) {
    SCOPED_TRACE(store.name);
    std::optional<Result<void>> told;
    store.set("kept", [&](Result<void> written) { told = std::move(written); });
    land();
    ASSERT_TRUE(told.has_value()) << "the completion ran";
    ASSERT_FALSE(*told);
    EXPECT_EQ(told->error().code(), Error::Code::Storage);
    EXPECT_NE(told->error().message().find("Not a directory"), std::string::npos) << told->error().message();
    EXPECT_EQ(store.readLive(), "kept");
  }
  EXPECT_EQ(fs::readFile(blocked), "in the way");
}

TEST(DurableWrites, WritesLandInOrderAndTheirCompletionsRunOnTheMainThreadInOrder) {
  const std::string a = fs::join(folder(), "a"), b = fs::join(folder(), "b");
  std::vector<int> order;
  bool allOnMain = true;
  {
    Paused paused;
    for (int i = 0; i < 40; ++i) {
      writer().write(i % 2 ? a : b, std::to_string(i), 0600, [&, i](Result<void> written) {
        EXPECT_TRUE(written);
        allOnMain = allOnMain && isMainThread();
        order.push_back(i);
      });
      if (i == 20) writer().remove(a);
    }
    MainLoop::shared().drainMain();
    EXPECT_TRUE(order.empty()) << "nothing landed while the writer was held";
  }
  land();
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(fs::readFile(a), "39");
  EXPECT_EQ(fs::readFile(b), "38");
}

TEST(DurableWrites, WorkThatWaitsForTheWriterComesAfterWhatWasHandedOverBefore) {
  const std::string path = fs::join(folder(), "streamed");
  std::optional<std::string> seen;
  Result<void> outcome = success();
  {
    Paused paused;
    writer().write(path, "handed over first");
    // A background job that writes in order with the rest (a large list
    // streamed to its file) waits for what came before it, pause or not.
    std::thread job([&] {
      outcome = writer().perform([&]() -> Result<void> {
        seen = fs::readFile(path);
        return Error(Error::Code::Storage, "told back");
      });
    });
    job.join();
  }
  EXPECT_EQ(seen, "handed over first");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "told back");
}

TEST(DurableWrites, ACacheClearedBeforeItsWritesLandedKeepsNoneOfThem) {
  KeyValueCache cache(fs::join(folder(), "cache"));
  ASSERT_TRUE(cache.setString("on disk", "old"));
  land();
  {
    Paused paused;
    ASSERT_TRUE(cache.setString("pending", "new"));
    cache.clearCache();
    EXPECT_FALSE(cache.hasObjectForKey("old"));
    EXPECT_FALSE(cache.hasObjectForKey("new"));
    ASSERT_TRUE(cache.setString("after the clear", "newer"));
  }
  land();
  KeyValueCache other(cache.folder());
  EXPECT_FALSE(other.hasObjectForKey("old"));
  EXPECT_FALSE(other.hasObjectForKey("new"));
  EXPECT_EQ(other.stringForKey("newer"), "after the clear");
  size_t files = 0;
  for (const auto& name : fs::list(cache.folder())) files += fs::extension(name) == "kv";
  EXPECT_EQ(files, 1u);
}

// A cache entry derived from other stored data (a database's rows) is
// removed before that data changes: if the process then dies, a later start
// must not find the old entry, nor one written before the removal that had
// not landed yet, and read it instead of the data.
TEST(DurableWrites, ARemovedCacheEntryIsGoneFromTheDiskEvenWhenTheProcessDiesAtOnce) {
  KeyValueCache cache(fs::join(folder(), "derived"));
  ASSERT_TRUE(cache.setString("rows 1-60", "all rows"));
  land();
  {
    Paused paused;
    ASSERT_TRUE(cache.setString("rows 1-61", "all rows"));  // not landed
    cache.removeObjectForKey("all rows");
    EXPECT_FALSE(cache.hasObjectForKey("all rows"));
    // The process dies with the writes queued.
    (void)writer().dropPendingForTesting();
  }
  EXPECT_FALSE(KeyValueCache(cache.folder()).hasObjectForKey("all rows")) << "an old entry outlived its removal";
  // Nor does a write handed over before the removal land after it.
  {
    Paused paused;
    ASSERT_TRUE(cache.setString("rows 1-62", "all rows"));
    cache.removeObjectForKey("all rows");
  }
  land();
  EXPECT_FALSE(KeyValueCache(cache.folder()).hasObjectForKey("all rows"));
  // What is written after the removal lands as usual.
  ASSERT_TRUE(cache.setString("rows 1-63", "all rows"));
  land();
  EXPECT_EQ(KeyValueCache(cache.folder()).stringForKey("all rows"), "rows 1-63");
}
