#pragma once
// The main screen's router against the in-process demo server: the hub
// made as the drawer makes it, with the login's module list, the real list
// and item pages of the content subsystem, and recorders registered for
// the pages of subsystems this build does not have (the person card, the
// item conversation, the location map), so that their routes can be seen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ListView.h"
#include "home/MainView.h"
#include "home/SearchView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "tests/support/HubFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {

using Text = std::optional<std::string>;

// A page of a later subsystem: a plain controller that records what the
// router asks of it.
class RecordingPage : public platform::ViewController {
 public:
  std::vector<std::string> calls;
  std::string module, scope, detail, group, subject, mapDetail;
  platform::Value userData;
  int shows = 0;
  void record(const std::string& call) { calls.push_back(call); }
};

class RecordingCard : public RecordingPage, public services::PersonCardPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setAddress(const ModuleAddress& a) override {
    module = a.module.value_or("");
    scope = a.scope.value_or("");
    detail = a.detail.value_or("");
  }
  void setUserData(const platform::Value& person) override { userData = person; }
  void showView() override { ++shows; }
};

class RecordingConversation : public RecordingPage, public services::ConversationPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::ConversationHost> h) override { host = std::move(h); }
  void setAddress(const ModuleAddress& a) override {
    group = a.group.value_or("");
    module = a.module.value_or("");
    scope = a.scope.value_or("");
    detail = a.detail.value_or("");
    subject = a.subject.value_or("");
  }
  void showView(bool) override { ++shows; }
  std::weak_ptr<services::ConversationHost> host;
};

class RecordingMap : public RecordingPage, public services::MicroBlogLocationPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setMapDetail(const std::string& id) override { mapDetail = id; }
  void showView(bool) override { ++shows; }
};

// The hub with every route it takes recorded.
class RoutingHub : public MainView {
 public:
  struct Route {
    Text group, module, scope, detail, type, subject;
    platform::Value data;
  };
  std::vector<Route> routes;
  using MainView::showView;
  void showView(const ModuleAddress& address, const platform::Value& data) override {
    routes.push_back({address.group, address.module, address.scope, address.detail, address.type,
                      address.subject, data});
    MainView::showView(address, data);
  }
};

class RouterFixture : public HubFixture {
 protected:
  // The login's modules as the menu has them: each with its group.
  static platform::Value modules() {
    return platform::Value::parse(R"([
      {"group": "1", "module": "1", "scope": "1", "label": "Pending", "component": "1"},
      {"group": "1", "module": "7", "scope": "2", "label": "Done", "component": "7"},
      {"group": "2", "module": "2", "scope": "3", "label": "Documents", "component": "2"},
      {"group": "3", "module": "3", "scope": "4", "label": "News", "component": "3"},
      {"group": "4", "module": "4", "scope": "5", "label": "Schedule", "component": "4"},
      {"group": "4", "module": "5", "scope": "6", "label": "Meetings", "component": "5"},
      {"group": "5", "module": "6", "scope": "8", "label": "Contacts", "component": "8"},
      {"group": "6", "module": "12", "scope": "9", "label": "Chat", "component": "12"}
    ])");
  }

  void SetUp() override {
    HubFixture::SetUp();
    data().settings().setClientCheckVersionPolicy("1");
    loginToDemo();
    data().login().setResultServerModules(modules());
    services::Registry::set<services::SideDrawer>(drawer);
    auto& classes = platform::ClassRegistry::shared();
    classes.registerFactory<services::PersonCardPage>(services::classname::kUserView, [this] {
      auto page = std::make_shared<RecordingCard>();
      cards.push_back(page);
      return page;
    });
    classes.registerFactory<services::ConversationPage>(services::classname::kMessageChatViewController, [this] {
      auto page = std::make_shared<RecordingConversation>();
      conversations.push_back(page);
      return page;
    });
    classes.registerFactory<services::MicroBlogLocationPage>(services::classname::kMicroBlogMapView, [this] {
      auto page = std::make_shared<RecordingMap>();
      maps.push_back(page);
      return page;
    });
    hub = makeHub<RoutingHub>();
    hub->routes.clear();
  }

  void TearDown() override {
    auto& classes = platform::ClassRegistry::shared();
    for (const char* name : {services::classname::kUserView, services::classname::kMessageChatViewController,
                             services::classname::kMicroBlogMapView})
      classes.unregister(name);
    HubFixture::TearDown();
  }

  // Routes and lets the list's load and the strip's slide end.
  void route(const Text& group, const Text& module, const Text& scope, const Text& detail, const Text& type,
             const Text& subject = std::string(), const platform::Value& info = platform::Value()) {
    hub->showView(group, module, scope, detail, type, subject, info);
    settle();
  }
  void settle() {
    EXPECT_TRUE(idle());
    platform::Clock::advance(0.5);
    platform::MainLoop::shared().drainMain();
  }

  // The first-page list requests the server has had, in order.
  std::vector<RecordedRequest> listRequests() const {
    static const char* kListMethods[] = {"getwfpages", "getwf", "getdocpages", "getdoc", "getadrpages", "getlist"};
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do"))
      for (const char* m : kListMethods)
        if (r.paramOr("method") == m) out.push_back(r);
    return out;
  }
  std::vector<RecordedRequest> pageRequests() const { return server.requestsTo("client.do", "getpage"); }

  std::shared_ptr<ListView> list() const { return std::dynamic_pointer_cast<ListView>(hub->listView()); }
  // On screen: in the window, neither it nor a view around it hidden.
  bool shown(const platform::View::Ptr& view) const {
    if (!view) return false;
    for (auto v = view; v; v = v->superview()) {
      if (v->isHidden()) return false;
      if (v == window) return true;
    }
    return false;
  }
  bool shown(const std::shared_ptr<platform::ViewController>& page) const { return page && shown(page->view()); }

  std::shared_ptr<RecordingDrawer> drawer = std::make_shared<RecordingDrawer>();
  std::vector<std::shared_ptr<RecordingCard>> cards;
  std::vector<std::shared_ptr<RecordingConversation>> conversations;
  std::vector<std::shared_ptr<RecordingMap>> maps;
  std::shared_ptr<RoutingHub> hub;
};

}  // namespace nimbra::test
