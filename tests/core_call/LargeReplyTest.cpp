// A large reply moves from the transfer to whoever reads it: on the main
// thread nothing of its size is allocated on the way (a copy of the body
// would be), whether it is read as bytes or parsed as JSON, and what the
// reader does not keep is let go off the main thread too.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/ReplyLimits.h"
#include "tests/core_call/CallFixture.h"

namespace {

// Allocations of at least kLarge bytes made by a thread while it counts.
constexpr size_t kLarge = 512 * 1024;
thread_local bool tCounting = false;
std::atomic<int> gLargeOnCountingThread{0};

void* allocate(size_t size) {
  if (tCounting && size >= kLarge) gLargeOnCountingThread.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The test program's allocation functions: every allocation goes through
// malloc, and a counting thread's large ones are counted.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace calltest {
namespace {

class LargeReplyTest : public CallFixture {
 protected:
  // Counts the main thread's large allocations while `work` runs.
  int largeAllocationsOnTheMainThread(const std::function<void()>& work) {
    gLargeOnCountingThread = 0;
    tCounting = true;
    work();
    tCounting = false;
    return gLargeOnCountingThread.load();
  }
};

TEST_F(LargeReplyTest, ABodyOfMegabytesReachesItsReaderWithoutACopyOnTheMainThread) {
  // A directory-sized reply: about four megabytes of JSON (within the
  // bound of a JSON reply).
  constexpr int kRows = 50000;
  std::string body = "{\"timestamp\":\"t\",\"data\":[";
  for (int i = 0; i < kRows; ++i) {
    if (i) body += ',';
    body += "{\"ID\":" + std::to_string(i) + ",\"Name\":\"Person number " + std::to_string(i) +
            "\",\"mobile\":\"13800000000\",\"email\":\"someone@example.com\"}";
  }
  body += "]}";
  ASSERT_GT(body.size(), 8 * kLarge);
  ASSERT_LT(body.size(), nimbra::kMostJsonReplyBytes);
  ASSERT_GE(body.size(), nimbra::kParseAsideBytes);
  // Sent as a type the demo server does not compress: squeezing megabytes
  // would hold it for tens of seconds (the JSON call parses any type).
  server.onMethod("syncData", [body](const RecordedRequest&) { return Reply::bytes(body, "application/octet-stream"); });

  struct Kind {
    const char* name;
    nimbra::ServerReplyKind kind;
  };
  for (const Kind& k : {Kind{"bytes", nimbra::ServerReplyKind::Bytes}, Kind{"json", nimbra::ServerReplyKind::Json}}) {
    SCOPED_TRACE(k.name);
    ServerRequest request = data().requestWith(
        ServerUrl(data().getBaseServerURL() + "client.do").add("method", "syncData").addSessionKey().add("type", "x"));
    std::string kept;
    size_t rows = 0;
    bool done = false;
    ServerCall::Options options{data().requestQueue().get(), /*recover=*/false, k.kind};
    const int large = largeAllocationsOnTheMainThread([&] {
      calls().send(
          std::move(request),
          [&](ServerReply&& reply) {
            done = true;
            ASSERT_TRUE(reply.ok()) << reply.reason();
            if (k.kind == nimbra::ServerReplyKind::Bytes) kept = std::move(reply.response.body);
            else rows = reply.result.value()["data"].size();
          },
          options);
      ASSERT_TRUE(nimbra::test::waitFor([&] { return done; }));
    });
    if (k.kind == nimbra::ServerReplyKind::Bytes) EXPECT_EQ(kept, body);
    else EXPECT_EQ(rows, static_cast<size_t>(kRows));
    EXPECT_EQ(large, 0) << "allocations of half a megabyte or more on the main thread";
  }
}

}  // namespace
}  // namespace calltest
