#pragma once
// The client in the desktop window talking to a demo server of the test's
// own, whose request log shows what the micro-blog asked; logged in by
// mouse and taken to the micro-blog by the menu's entry, as a person does.
// The tests of the personal centre's micro-blog area put a stand-in in
// place of the micro-blog's tab container (its bar leads to the centre);
// the module's own tests keep the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/MicroBlogStandIn.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {

class MicroBlogWindowFixture : public ClientOnDesktop {
 protected:
  // Whether the micro-blog's tab container is the stand-in; a test of the
  // real module clears it in its constructor.
  bool standIn = true;

  void SetUp() override {
    ClientOnDesktop::SetUp();
    if (HasFatalFailure()) return;
    if (standIn) MicroBlogStandIn::registerAs();
  }
  // A test that answers some requests itself calls this first.
  void beforeClientStarts() override {
    auto& settings = Session::current().settings();
    settings.setServerName("micro-blog test");
    settings.setServerProtocol("http");
    settings.setServerIP("127.0.0.1");
    settings.setServerPort(std::to_string(server.port()));
    settings.setServerContext("");
    ASSERT_TRUE(Session::current().saveClientData());
  }
  void TearDown() override {
    if (standIn) MicroBlogStandIn::unregister();
    ClientOnDesktop::TearDown();
    // The next test finds no server of this one's.
    auto& data = Session::current();
    data.settings().setServerIP("");
    (void)data.saveClientData();
  }

  // The demo server's lists of `operations` without avatar paths: after
  // avatar downloads a following POST to the operation page now and then
  // went wrong on the road below (being looked into).
  void listWithoutAvatars(std::initializer_list<const char*> operations) {
    std::vector<std::string> ops(operations.begin(), operations.end());
    server.on("BlogOperation.jsp", [this, ops](const server::Request& r) {
      server::Reply reply = server.demo().handle(r);
      if (std::find(ops.begin(), ops.end(), r.paramOr("operation")) == ops.end()) return reply;
      platform::Value body = platform::parseJson(reply.body);
      for (const char* list : {"discessList", "discussList"})
        if (body.contains(list) && body[list].is_array())
          for (auto& entry : body[list]) {
            entry["imageurl"] = "";
            if (entry.contains("replyVoArray"))
              for (auto& comment : entry["replyVoArray"]) comment["imageurl"] = "";
          }
      return server::Reply::json(body);
    });
  }

  // The personal centre, also while a screen is pushed over the home.
  std::shared_ptr<RightViewController> panel() const {
    auto nav = stack();
    for (const auto& vc : nav ? nav->viewControllers() : std::vector<platform::ViewController::Ptr>{})
      if (auto drawer = std::dynamic_pointer_cast<SliderViewController>(vc))
        return std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    return nullptr;
  }
  // What the client asked of the micro-blog's operation page as `operation`.
  std::vector<RecordedRequest> asked(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // Waits until nothing is out on the server road.
  void quiet() { ASSERT_TRUE(waitUntil([] { return ServerCall::shared().pending() == 0; })) << "a request never ended"; }
  // Waits until the messages that close by themselves have gone (the
  // alerts, and the HUD over `view` when given) and nothing moves.
  void waitForMessagesGone(const platform::View::Ptr& view = nullptr) {
    ASSERT_TRUE(waitUntil([&] {
      return platform::AlertView::visibleAlerts().empty() && (!view || !platform::ProgressHUD::HUDForView(view));
    })) << "a message never closed";
    waitForStillScreen("a message closing");
  }
  // The window as the X server shows it, into NIMBRA_RENDER_DIR when set.
  void keep(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(platform::fs::join(dir, name + ".png"));
  }
  // The screen of class `T` that serves a table shown within `view`.
  template <class T>
  static std::shared_ptr<T> screenIn(const platform::View::Ptr& view) {
    return screens::screenIn<T>(view);
  }

  // Logs in by mouse and clicks the menu's micro-blog entry.
  void openMicroBlogByMenu() {
    logInByMouse();
    if (HasFatalFailure()) return;
    const platform::Value modules = Session::current().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "label") == "工作微博") entry = static_cast<int>(i);
    ASSERT_GE(entry, 0) << "the login offers no micro-blog entry";
    waitForStillScreen("the home coming in");
    clickMenuEntry(entry, "the micro-blog entry");
  }

  // With the stand-in: logs in, opens the micro-blog and then the personal
  // centre by its button; ends, with nothing out on the server road and
  // nothing moving, when the centre's micro-blog area shows the view
  // tagged `tag`, which is handed back in `shown`.
  void openCentreArea(int tag, platform::View::Ptr& shown) {
    openMicroBlogByMenu();
    if (HasFatalFailure()) return;
    std::shared_ptr<MicroBlogStandIn> blog;
    ASSERT_TRUE(waitUntil([&] {
      blog = MicroBlogStandIn::last.lock();
      return blog && blog->bar && blog->view()->rootView() == delegate->window();
    })) << "the micro-blog never became the centre";
    waitForStillScreen("the micro-blog coming in");
    clickWhenReachable(blog->bar->rightControl, "the personal centre's button");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] {
      auto right = panel();
      auto area = right ? right->functionView() : nullptr;
      shown = area ? area->viewWithTag(tag) : nullptr;
      return shown != nullptr && ServerCall::shared().pending() == 0;
    })) << "the centre never showed its micro-blog area";
    waitForStillScreen("the personal centre opening");
  }

  TestServer server;
};

}  // namespace nimbra::test
