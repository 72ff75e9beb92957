#pragma once
// The process screen of a workflow request over the logged-in home (the
// demo server on loopback, the client wired as the application wires it):
// open() creates the screen as the module list does, puts its view on the
// window and lets the form page's scripts answer as the demo form's
// JavaScript would. `log` records the notifications the workflow screens
// post: on the bus (what crosses to the home) and on the channel of every
// screen open() opened.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "tests/support/HomeFixture.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"

namespace workflowtest {

struct Posted {
  std::string name;
  const void* sender = nullptr;
  platform::Value info;
  // The server's last message as the post went out (the home forgets it
  // when it logs out).
  std::string serverMessage;
};

class NotificationLog {
 public:
  // Records `names` on the bus.
  explicit NotificationLog(const std::vector<std::string>& names);
  // Records them on `channel` too (a post there names the channel as its
  // sender).
  void watch(const std::shared_ptr<nimbra::workflow::ProcessChannel>& channel);
  size_t count(const std::string& name) const;
  std::vector<Posted> named(const std::string& name) const;
  void clear() { posts_.clear(); }

 private:
  std::vector<std::string> names_;
  std::vector<Posted> posts_;
  platform::SubscriptionSet subscriptions_;
};

class ProcessFixture : public nimbra::test::HomeFixture {
 protected:
  using Screen = nimbra::workflow::ParentViewController;

  // The address of workflow request `detail` in the demo lists (module 1,
  // scope 1, list type 1).
  static platform::Value addressOf(const std::string& detail);
  // A screen as the module list opens it: description, view on the window,
  // kept with the shown process screens, "style" set. Its form scripts answer.
  std::shared_ptr<Screen> open(const platform::Value& description, const std::string& webURL = "");
  // Until the form's request ended and the web view shows the page.
  bool waitLoaded(const std::shared_ptr<Screen>& screen);
  std::vector<std::string> scripts(const std::shared_ptr<Screen>& screen) const;
  // Lets the form of a screen opened by another (a next step) answer.
  static void answerFormScripts(const std::shared_ptr<Screen>& screen);

  NotificationLog log{{"refreshListByWeb", "logout", "hasAttachments", "hasNoAttachments", "showNextProcess",
                       "downloadAnnex", "showUploadView", "showQRCodeView", "hideLoadingView", "showLoadingView",
                       "deleteSignatureView", "showSignatureView"}};
};

}  // namespace workflowtest
