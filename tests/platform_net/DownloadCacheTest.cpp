#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using nettest::run;

namespace {

// A list page whose content and validator the test changes, answering 304
// when the client's validator still matches.
struct VersionedPage {
  std::mutex mutex;
  std::string version = "v1";
  bool useEtag = true;
  bool fail = false;

  std::string lastModified() {
    return version == "v1" ? "Mon, 02 Mar 2026 07:00:00 GMT" : "Mon, 02 Mar 2026 09:00:00 GMT";
  }

  Reply answer(const RecordedRequest& r) {
    std::lock_guard lock(mutex);
    if (fail) {
      Reply dropped = Reply::text("");
      dropped.failure = Reply::Failure::CloseConnection;
      return dropped;
    }
    if (useEtag && r.header("If-None-Match") == "\"" + version + "\"") return Reply::withStatus(304);
    if (!useEtag && r.header("If-Modified-Since") == lastModified()) return Reply::withStatus(304);
    Reply reply = Reply::json({{"list", version}});
    if (useEtag) reply.headers.emplace_back("ETag", "\"" + version + "\"");
    else reply.headers.emplace_back("Last-Modified", lastModified());
    return reply;
  }
};

HttpRequest cachedGet(const std::string& url, unsigned policy, double seconds = 30) {
  HttpRequest rq = HttpRequest::get(url);
  rq.cachePolicy = policy;
  rq.secondsToCache = seconds;
  return rq;
}

}  // namespace

TEST(DownloadCache, FreshCopyAnswersAndStaleCopyIsRevalidated) {
  for (bool etag : {true, false}) {
    SCOPED_TRACE(etag ? "ETag" : "Last-Modified");
    DownloadCache::shared().clearAll();
    TestServer server;
    VersionedPage page;
    page.useEtag = etag;
    server.on("list.do", [&](const auto& r) { return page.answer(r); });
    const std::string url = server.url("list.do?module=1&scope=2");

    auto first = run(cachedGet(url, kCacheUseFresh));
    ASSERT_TRUE(first.ok()) << first.errorMessage;
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(server.requestCount(), 1u);

    // Fresh: answered without the network.
    auto second = run(cachedGet(url, kCacheUseFresh));
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(server.requestCount(), 1u);

    // Stale on the virtual clock: asked again with the validator, 304.
    Clock::advance(31);
    auto third = run(cachedGet(url, kCacheUseFresh));
    EXPECT_EQ(server.requestCount(), 2u);
    auto asked = server.lastRequest();
    EXPECT_TRUE(asked->header(etag ? "If-None-Match" : "If-Modified-Since").has_value());
    EXPECT_TRUE(third.ok());
    EXPECT_EQ(third.status, 200);
    EXPECT_TRUE(third.fromCache);
    EXPECT_EQ(third.body, first.body);

    // The 304 made the copy fresh again.
    run(cachedGet(url, kCacheUseFresh));
    EXPECT_EQ(server.requestCount(), 2u);

    // New content on the server: the stale copy is replaced.
    {
      std::lock_guard lock(page.mutex);
      page.version = "v2";
    }
    Clock::advance(31);
    auto fourth = run(cachedGet(url, kCacheUseFresh));
    EXPECT_FALSE(fourth.fromCache);
    EXPECT_EQ(parseJson(fourth.body)["list"], "v2");
    EXPECT_EQ(parseJson(DownloadCache::shared().cachedResponse(url)->body)["list"], "v2");
  }
}

TEST(DownloadCache, FallsBackToTheStoredCopyWhenTheLoadFails) {
  TestServer server;
  VersionedPage page;
  server.on("list.do", [&](const auto& r) { return page.answer(r); });
  const std::string url = server.url("list.do");
  const unsigned policy = kCacheUseFresh | kCacheFallbackOnFailure;
  ASSERT_TRUE(run(cachedGet(url, policy)).ok());

  Clock::advance(3600);
  {
    std::lock_guard lock(page.mutex);
    page.fail = true;
  }
  auto fallback = run(cachedGet(url, policy));
  EXPECT_TRUE(fallback.ok()) << fallback.errorMessage;
  EXPECT_TRUE(fallback.fromCache);
  EXPECT_EQ(parseJson(fallback.body)["list"], "v1");

  // Without the fallback the failure is reported as such.
  auto plain = run(cachedGet(url, kCacheUseFresh));
  EXPECT_EQ(plain.error, http_error::kConnectionLost);
  EXPECT_FALSE(plain.fromCache);

  // A server that is gone altogether.
  server.stop();
  auto gone = run(cachedGet(url, policy));
  EXPECT_TRUE(gone.ok());
  EXPECT_TRUE(gone.fromCache);
}

TEST(DownloadCache, NeverReadAlwaysLoadsButStillStores) {
  TestServer server;
  VersionedPage page;
  server.on("list.do", [&](const auto& r) { return page.answer(r); });
  const std::string url = server.url("list.do");
  run(cachedGet(url, kCacheNeverRead));
  auto again = run(cachedGet(url, kCacheNeverRead));
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_FALSE(again.fromCache);
  // No validator was offered: the copy is not read, not even to revalidate.
  EXPECT_FALSE(server.lastRequest()->header("If-None-Match").has_value());
  EXPECT_TRUE(DownloadCache::shared().hasCachedResponse(url));
  // Other readers can use what it stored.
  EXPECT_TRUE(run(cachedGet(url, kCacheUseFresh)).fromCache);
}

TEST(DownloadCache, OnlySuccessfulGetsOfCachingRequestsAreStored) {
  TestServer server;
  server.on("missing.do", [](const auto&) { return Reply::withStatus(404, "no"); });
  server.on("ok.do", [](const auto&) { return Reply::text("fine"); });
  run(cachedGet(server.url("missing.do"), kCacheUseFresh));
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(server.url("missing.do")));
  run(HttpRequest::get(server.url("ok.do")));  // cache off by default
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(server.url("ok.do")));
  run(cachedGet(server.url("ok.do"), kCacheUseFresh | kCacheDoNotWrite));
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(server.url("ok.do")));
  HttpRequest post = cachedGet(server.url("ok.do"), kCacheUseFresh);
  post.method = "POST";
  run(post);
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(server.url("ok.do")));
}

TEST(DownloadCache, PerRunEntriesClearSeparatelyFromLastingOnes) {
  TestServer server;
  server.on("a.do", [](const auto&) { return Reply::text("a"); });
  server.on("b.do", [](const auto&) { return Reply::text("b"); });
  HttpRequest perRun = cachedGet(server.url("a.do"), kCacheUseFresh);
  perRun.cacheStorage = CacheStorage::PerRun;
  HttpRequest lasting = cachedGet(server.url("b.do"), kCacheUseFresh);
  lasting.cacheStorage = CacheStorage::Lasting;
  run(perRun);
  run(lasting);
  EXPECT_EQ(DownloadCache::shared().cachedResponse(server.url("a.do"))->storage, CacheStorage::PerRun);
  EXPECT_EQ(DownloadCache::shared().cachedResponse(server.url("b.do"))->storage, CacheStorage::Lasting);
  auto path = DownloadCache::shared().pathToCachedBody(server.url("b.do"));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->rfind(fs::cachesDir(), 0), 0u);
  EXPECT_EQ(*fs::readFile(*path), "b");

  DownloadCache::shared().clear(CacheStorage::PerRun);
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(server.url("a.do")));
  EXPECT_TRUE(DownloadCache::shared().hasCachedResponse(server.url("b.do")));
}

TEST(DownloadCache, StoredFilesAreReadableByTheirOwnerOnly) {
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  TestServer server;
  server.on("a.do", [](const auto&) { return Reply::text("a"); });
  // The record of a request with the session key in its URL.
  const std::string url = server.url("a.do?sessionkey=SECRET");
  run(cachedGet(url, kCacheUseFresh));
  auto body = DownloadCache::shared().pathToCachedBody(url);
  ASSERT_TRUE(body);
  const std::string folder = fs::parentDir(*body);
  const auto files = fs::list(folder);
  ASSERT_EQ(files.size(), 2u);
  for (const auto& name : files) EXPECT_EQ(modeOf(fs::join(folder, name)), 0600u) << name;

  // Files an earlier version left readable by all are closed when the next
  // start reads them.
  for (const auto& name : files) ASSERT_EQ(::chmod(fs::join(folder, name).c_str(), 0644), 0);
  DownloadCache::shared().forgetIndex();
  ASSERT_TRUE(DownloadCache::shared().cachedResponse(url));
  for (const auto& name : files) EXPECT_EQ(modeOf(fs::join(folder, name)), 0600u) << name;
}

TEST(DownloadCache, LifetimeFromTheReplyWhenTheRequestGivesNone) {
  TestServer server;
  server.on("maxage.do", [](const auto&) {
    Reply r = Reply::text("m");
    r.headers.emplace_back("Cache-Control", "max-age=100");
    return r;
  });
  server.on("nocache.do", [](const auto&) { return Reply::text("n"); });
  run(cachedGet(server.url("maxage.do"), kCacheUseFresh, 0));
  run(cachedGet(server.url("nocache.do"), kCacheUseFresh, 0));
  EXPECT_TRUE(DownloadCache::shared().cachedResponse(server.url("maxage.do"))->isFresh());
  // No lifetime at all: stored, but stale at once (fetched again next time).
  EXPECT_FALSE(DownloadCache::shared().cachedResponse(server.url("nocache.do"))->isFresh());
  Clock::advance(101);
  EXPECT_FALSE(DownloadCache::shared().cachedResponse(server.url("maxage.do"))->isFresh());
}

// A stored entry whose record holds a wrong type (a damaged or foreign file,
// found at the next start) is no entry: the request loads from the network
// instead of ending the process on the network thread.
TEST(DownloadCache, AnEntryWithWrongTypesIsNoEntry) {
  TestServer server;
  server.on("list.do", [](const auto&) { return Reply::json({{"list", "fresh"}}); });
  const std::string url = server.url("list.do?page=1");
  HttpResponse stored;
  stored.status = 200;
  stored.body = "{\"list\":\"stored\"}";
  for (const char* damage : {"\"status\":\"ok\"", "\"expiresAt\":\"later\"", "\"storedAt\":[1]",
                             "\"status\":null"}) {
    SCOPED_TRACE(damage);
    ASSERT_TRUE(DownloadCache::shared().store(url, stored, 3600, CacheStorage::PerRun));
    const std::string dir = fs::join(DownloadCache::shared().folder(), "PerRun");
    for (const auto& name : fs::list(dir)) {
      if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
      Value meta = parseJson(*fs::readFile(fs::join(dir, name)));
      Value patch = parseJson(std::string("{") + damage + "}");
      meta.update(patch);
      ASSERT_TRUE(fs::writeFileAtomic(fs::join(dir, name), meta.dump()));
    }
    DownloadCache::shared().forgetIndex();
    EXPECT_FALSE(DownloadCache::shared().cachedResponse(url).has_value());
    auto r = run(cachedGet(url, kCacheUseFresh | kCacheFallbackOnFailure));
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    EXPECT_FALSE(r.fromCache);
    EXPECT_EQ(parseJson(r.text())["list"], "fresh");
    DownloadCache::shared().clearAll();
  }
}

// Servers of this kind send header values in GBK (a download's file name).
// Storing such a reply must neither end the process nor lose the reply.
TEST(DownloadCache, RepliesWithHeadersThatAreNotUtf8AreStoredAndServed) {
  TestServer server;
  const std::string gbkName = "\xb1\xa8\xb1\xed.xls";  // "报表" in GBK
  server.on("file.do", [&](const auto&) {
    Reply reply = Reply::bytes("cells", "application/vnd.ms-excel");
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + gbkName + "\"");
    reply.headers.emplace_back("ETag", "\"f1\"");
    return reply;
  });
  const std::string url = server.url("file.do?fileid=7");
  auto first = run(cachedGet(url, kCacheUseFresh));
  ASSERT_TRUE(first.ok()) << first.errorMessage;
  EXPECT_EQ(first.body, "cells");
  EXPECT_NE(first.header("Content-Disposition")->find(gbkName), std::string::npos);

  auto again = run(cachedGet(url, kCacheUseFresh));
  ASSERT_TRUE(again.ok()) << again.errorMessage;
  EXPECT_TRUE(again.fromCache);
  EXPECT_EQ(again.body, "cells");
  EXPECT_EQ(again.header("ETag"), "\"f1\"");
  EXPECT_EQ(again.header("Content-Disposition"), first.header("Content-Disposition"));
  EXPECT_EQ(server.requestsTo("file.do").size(), 1u);
}

// A URL has one stored copy: kept as lasting and then as per-run (or the
// other way round), the newer copy answers, from a lookup and from a
// request alike.
TEST(DownloadCache, TheNewerCopyAnswersWhicheverStorageEachWasKeptIn) {
  for (CacheStorage firstStorage : {CacheStorage::Lasting, CacheStorage::PerRun}) {
    const CacheStorage secondStorage =
        firstStorage == CacheStorage::Lasting ? CacheStorage::PerRun : CacheStorage::Lasting;
    SCOPED_TRACE(firstStorage == CacheStorage::Lasting ? "lasting, then per-run" : "per-run, then lasting");
    DownloadCache::shared().clearAll();
    TestServer server;
    VersionedPage page;
    server.on("list.do", [&](const auto& r) { return page.answer(r); });
    const std::string url = server.url("list.do?module=3");

    HttpRequest first = cachedGet(url, kCacheUseFresh);
    first.cacheStorage = firstStorage;
    ASSERT_TRUE(run(first).ok());
    {
      std::lock_guard lock(page.mutex);
      page.version = "v2";
    }
    HttpRequest second = cachedGet(url, kCacheNeverRead);  // loads, and stores what came
    second.cacheStorage = secondStorage;
    ASSERT_EQ(parseJson(run(second).body)["list"], "v2");

    auto stored = DownloadCache::shared().cachedResponse(url);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->storage, secondStorage);
    EXPECT_EQ(parseJson(stored->body)["list"], "v2");
    EXPECT_EQ(*fs::readFile(*DownloadCache::shared().pathToCachedBody(url)), stored->body);
    auto answered = run(cachedGet(url, kCacheUseFresh));
    EXPECT_TRUE(answered.fromCache);
    EXPECT_EQ(parseJson(answered.body)["list"], "v2");
    // Clearing the storage of the newer copy leaves nothing older behind.
    DownloadCache::shared().clear(secondStorage);
    EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(url));

    // The same through the cache's own calls.
    HttpResponse one, two;
    one.status = two.status = 200;
    one.body = "one";
    two.body = "two, newer";
    ASSERT_TRUE(DownloadCache::shared().store(url, one, 60, firstStorage));
    ASSERT_TRUE(DownloadCache::shared().store(url, two, 60, secondStorage));
    EXPECT_EQ(DownloadCache::shared().cachedResponse(url)->body, "two, newer");
  }
}

// Deciding whether a stored copy is fresh, or which validators to send,
// reads the small record only; a body that no longer matches its record
// (replaced or cut by another writer) is no copy.
TEST(DownloadCache, ARecordIsReadWithoutItsBodyAndABodyMustMatchIt) {
  HttpResponse big;
  big.status = 200;
  big.body = std::string(4u << 20, 'b');
  big.headers.emplace_back("ETag", "\"big\"");
  const std::string url = "http://127.0.0.1:9/big.do";
  ASSERT_TRUE(DownloadCache::shared().store(url, big, 60, CacheStorage::Lasting));
  auto record = DownloadCache::shared().cachedRecord(url);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->body.empty());
  EXPECT_EQ(record->bodySize, static_cast<long long>(big.body.size()));
  EXPECT_EQ(record->etag(), "\"big\"");
  EXPECT_TRUE(record->isFresh());
  ASSERT_TRUE(DownloadCache::shared().loadBody(*record));
  EXPECT_EQ(record->body.size(), big.body.size());

  auto path = DownloadCache::shared().pathToCachedBody(url);
  ASSERT_TRUE(path);
  ASSERT_TRUE(fs::writeFileAtomic(*path, "cut"));
  auto stale = DownloadCache::shared().cachedRecord(url);
  ASSERT_TRUE(stale);
  EXPECT_FALSE(DownloadCache::shared().loadBody(*stale));
  EXPECT_FALSE(DownloadCache::shared().cachedResponse(url).has_value());
  EXPECT_FALSE(DownloadCache::shared().hasCachedResponse(url));
  EXPECT_FALSE(DownloadCache::shared().pathToCachedBody(url).has_value());
}

// A lookup answers from the index in memory: a record is read from disk
// once, at its URL's first lookup. The index comes back from the records
// after a restart, and a record damaged across one is refused: the request
// goes to the network and its reply replaces the record.
TEST(DownloadCache, TheIndexAnswersLookupsAndSurvivesARestartAndADamagedRecord) {
  TestServer server;
  std::atomic<int> served{0};
  server.on("list.do", [&](const auto&) { return Reply::json({{"list", "fresh"}, {"n", ++served}}); });
  const std::string url = server.url("list.do?page=1");
  auto fetch = [&] { return run(cachedGet(url, kCacheUseFresh, 3600)); };
  ASSERT_TRUE(fetch().ok());
  auto body = DownloadCache::shared().pathToCachedBody(url);
  ASSERT_TRUE(body);
  const std::string recordPath = body->substr(0, body->size() - 5) + ".json";
  const auto record = fs::readFile(recordPath);
  ASSERT_TRUE(record);

  // Known: with its record file gone, the entry still answers (and its
  // body is still read from disk).
  ASSERT_TRUE(fs::remove(recordPath));
  auto hit = fetch();
  EXPECT_TRUE(hit.fromCache);
  EXPECT_EQ(parseJson(hit.body)["n"], 1);
  ASSERT_TRUE(fs::writeFileAtomic(recordPath, *record, 0600));

  // A restart reads the record back.
  DownloadCache::shared().forgetIndex();
  EXPECT_TRUE(fetch().fromCache);
  EXPECT_EQ(served.load(), 1);

  struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
  };
  const Damage damages[] = {
      {"cut short", [](const std::string& r) { return r.substr(0, r.size() / 2); }},
      {"not JSON", [](const std::string&) { return std::string("\0\x01garbage", 9); }},
      {"another URL's", [](const std::string& r) {
         Value m = parseJson(r);
         m["url"] = "http://127.0.0.1:9/other.do";
         return m.dump();
       }},
      {"a body of another size", [](const std::string& r) {
         Value m = parseJson(r);
         m["bodySize"] = m["bodySize"].get<long long>() + 1;
         return m.dump();
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const auto current = fs::readFile(recordPath);
    ASSERT_TRUE(current);
    ASSERT_TRUE(fs::writeFileAtomic(recordPath, d.apply(*current), 0600));
    DownloadCache::shared().forgetIndex();
    EXPECT_FALSE(DownloadCache::shared().cachedResponse(url).has_value());
    const int before = served.load();
    auto reloaded = fetch();
    ASSERT_TRUE(reloaded.ok()) << reloaded.errorMessage;
    EXPECT_FALSE(reloaded.fromCache);
    EXPECT_EQ(served.load(), before + 1);
    // The reply replaced the damaged record, in memory and on disk.
    auto stored = DownloadCache::shared().cachedResponse(url);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, reloaded.body);
    DownloadCache::shared().forgetIndex();
    EXPECT_TRUE(fetch().fromCache);
    EXPECT_EQ(served.load(), before + 1);
  }
}

// Writers keep the index up to date: what a store, a removal or a clearing
// leaves is what the next lookup answers, without a restart.
TEST(DownloadCache, WritesKeepTheIndexTrue) {
  const std::string url = "http://127.0.0.1:9/a.do";
  HttpResponse one, two;
  one.status = two.status = 200;
  one.body = "one";
  two.body = "two";
  auto body = [&] {
    auto r = DownloadCache::shared().cachedResponse(url);
    return r ? r->body : std::string("(none)");
  };
  EXPECT_EQ(body(), "(none)");  // known to have none
  ASSERT_TRUE(DownloadCache::shared().store(url, one, 60, CacheStorage::PerRun));
  EXPECT_EQ(body(), "one");
  ASSERT_TRUE(DownloadCache::shared().store(url, two, 60, CacheStorage::Lasting));
  EXPECT_EQ(body(), "two");
  DownloadCache::shared().refresh(url, 600, {{"ETag", "\"t\""}});
  EXPECT_EQ(DownloadCache::shared().cachedRecord(url)->etag(), "\"t\"");
  EXPECT_DOUBLE_EQ(DownloadCache::shared().cachedRecord(url)->expiresAt, Clock::now() + 600);
  DownloadCache::shared().clear(CacheStorage::PerRun);
  EXPECT_EQ(body(), "two");
  DownloadCache::shared().clear(CacheStorage::Lasting);
  EXPECT_EQ(body(), "(none)");
  ASSERT_TRUE(DownloadCache::shared().store(url, one, 60, CacheStorage::Lasting));
  DownloadCache::shared().remove(url);
  EXPECT_EQ(body(), "(none)");
  ASSERT_TRUE(DownloadCache::shared().store(url, one, 60, CacheStorage::Lasting));
  DownloadCache::shared().clearAll();
  EXPECT_EQ(body(), "(none)");
  // And the disk agrees after a restart.
  ASSERT_TRUE(DownloadCache::shared().store(url, two, 60, CacheStorage::Lasting));
  DownloadCache::shared().forgetIndex();
  EXPECT_EQ(body(), "two");
}
