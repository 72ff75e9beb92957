#pragma once
// The module list logged in to the in-process demo server, on a visible
// window of the phone's size, placed where the main screen puts its lists.
// Replies can be scripted per page and method; the server's log shows what
// the list asked for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "content/ListView.h"
#include "core/NetAccess.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ScreenFixture.h"

namespace listtest {

using nimbra::ListView;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using platform::Value;

// Where the main screen puts a list under its title bar and search strip.
inline const platform::Rect kListFrame(0, 104, 320, 464);

// A row in the unified shape.
inline Value row(const std::string& id, const std::string& time, const std::string& subject = "") {
  return Value{{"image", ""}, {"id", id}, {"subject", subject.empty() ? "row " + id : subject},
               {"isnew", "0"}, {"description", "about " + id}, {"time", time}};
}

inline std::vector<std::string> idsOf(const Value& rows) {
  std::vector<std::string> out;
  for (const Value& r : rows) out.push_back(platform::stringOf(r, "id"));
  return out;
}

class ListFixture : public nimbra::test::ScreenFixture {
 protected:
  static constexpr const char* kListMethods[] = {"getwfpages", "getwf", "getdocpages",
                                                 "getdoc",     "getadrpages", "getlist"};

  void beforeLogin() override {
    platform::dates::setTimeZone("UTC");
    platform::setPreferredLanguage("en");
  }
  void SetUp() override {
    ScreenFixture::SetUp();
    server.clearLog();
  }
  void TearDown() override {
    for (const auto& name : registered) platform::ClassRegistry::shared().unregister(name);
    platform::dates::setTimeZone("");
    platform::setPreferredLanguage("");
    ScreenFixture::TearDown();
  }

  // A list of the module address, its view on the window.
  std::shared_ptr<ListView> makeList(const std::string& module, const std::string& scope,
                                     const std::string& group = "1", const std::string& type = "1") {
    auto list = std::make_shared<ListView>();
    list->view()->setFrame(kListFrame);
    window->addSubview(list->view());
    list->setAddress(nimbra::ModuleAddress{group, module, scope, type, "0", {}});
    list->setKeyword("");
    return list;
  }

  // Waits for the load in progress to end and lets the header close.
  static bool settleList(const std::shared_ptr<ListView>& list) {
    const bool ended = nimbra::test::waitFor([&] { return !list->isLoading(); }, 10.0);
    platform::Clock::advance(0.5);
    return ended;
  }
  static bool showList(const std::shared_ptr<ListView>& list) {
    list->showView(true);
    return settleList(list);
  }
  static bool load(const std::shared_ptr<ListView>& list, const std::string& range, const std::string& detail) {
    list->loadData(range, detail);
    return settleList(list);
  }

  // Every list method answers `reply(request)`.
  void scriptLists(std::function<Value(const RecordedRequest&)> reply) {
    for (const char* method : kListMethods)
      server.onMethod(method, [reply](const RecordedRequest& r) { return Reply::json(reply(r)); });
  }
  void scriptListReplies(std::function<Reply(const RecordedRequest&)> reply) {
    for (const char* method : kListMethods) server.onMethod(method, reply);
  }
  // The list requests the server got, in order.
  std::vector<RecordedRequest> listRequests() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do")) {
      const std::string method = r.paramOr("method");
      for (const char* m : kListMethods)
        if (method == m) out.push_back(r);
    }
    return out;
  }
  std::vector<RecordedRequest> pageRequests() const { return server.requestsTo("client.do", "getpage"); }

  // Registers `T` under `name` as `Base` for this test.
  template <class Base, class T>
  void registerClass(const std::string& name) {
    platform::ClassRegistry::shared().registerClass<Base, T>(name);
    registered.push_back(name);
  }

  // Notifications "refreshViewByList" posted while the test runs.
  void observeItemRequests() {
    itemObservation = platform::NotificationCenter::defaultCenter().observe(
        "refreshViewByList", [this](const platform::Notification& n) { itemRequests.push_back(n); });
  }

  static void setPreloadStamp(const std::string& key) {
    ASSERT_TRUE(nimbra::NetAccess::globalCache()->setObject(Value{{key, "2026-03-02 08:00:00.0000"}},
                                                            ListView::kPreloadStampsKey, 360000.0));
  }

  std::vector<std::string> registered;
  std::vector<platform::Notification> itemRequests;
  platform::Subscription itemObservation;
};

}  // namespace listtest
