#pragma once
// The workflow's server and the models that own its calls, against the
// in-process demo server, logged in, without a window: a call is made, the
// main loop pumped until its one ending, and the ending kept.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "server/ServerTypes.h"
#include "tests/support/DemoServerFixture.h"
#include "workflow/WorkflowServer.h"

namespace workflowservertest {

using nimbra::server::Reply;
using nimbra::test::RecordedRequest;

// How a call ended, whatever its value's type.
struct Ended {
  int calls = 0;
  bool ok = false;
  platform::Error::Code code = platform::Error::Code::Cancelled;
  std::string words;      // the failure's words ("" on success)
  bool valueRead = false;  // the value is what the method promises
};

template <class T>
void note(Ended& e, const platform::Result<T>& r, const std::function<bool(const T&)>& read) {
  ++e.calls;
  e.ok = r.ok();
  if (r.ok()) {
    e.valueRead = read(r.value());
    e.words.clear();
  } else {
    e.code = r.error().code();
    e.words = r.error().message();
  }
}

class WorkflowServerFixture : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  std::string key() const { return data().login().resultServerSessionKey(); }
  // Until `e` has ended and the server and the client are quiet. The
  // guard is for real work: a chart at its count bound is read into its
  // model before its call ends, which on a machine with every core busy
  // takes tens of seconds.
  bool ended(const Ended& e) {
    const bool done = nimbra::test::waitFor([&] { return e.calls > 0; }, 180.0);
    settle();
    return done;
  }
  // The server answers `page` (and `method`) with `reply`.
  void script(const std::string& page, const std::string& method, Reply reply) {
    auto handler = [reply](const RecordedRequest&) { return reply; };
    if (method.empty()) server.on(page, handler);
    else server.on(page, method, handler);
  }
  // The server answers `page` (and `method`) "005" for `expiredKey`, and
  // as the demo does for any other key.
  void expire(const std::string& page, const std::string& method, const std::string& expiredKey) {
    auto handler = [this, expiredKey](const RecordedRequest& r) {
      if (r.paramOr("sessionkey") == expiredKey) return Reply::error("会话已过期,请重新登录", "005");
      return server.demo().handle(r);
    };
    if (method.empty()) server.on(page, handler);
    else server.on(page, method, handler);
  }
  std::vector<RecordedRequest> asked(const std::string& page, const std::string& method) const {
    return server.requestsTo(page, method);
  }
};

}  // namespace workflowservertest
