#pragma once
// Item pages against the in-process demo server: a logged-in demo user, a
// visible window whose root stands in for the main screen (a container at
// the page area and a title label), recording screens registered under the
// class names the page opens (pickers, palette, process screen, document
// viewer), and a log of the notifications the page posts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/DetailView.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/Fakes.h"

namespace detailtest {

using nimbra::DetailView;
using nimbra::test::RecordingPalette;
using nimbra::test::RecordingProcessScreen;
using RecordingViewer = nimbra::test::RecordingDocumentViewer;
using platform::Value;

// ---- Notifications ----

struct Posted {
  std::string name;
  const void* sender = nullptr;
  Value info;
};

// Every post of the names the main screen observes from its pages, in order.
class NotificationLog {
 public:
  NotificationLog();
  std::vector<Posted> named(const std::string& name) const;
  size_t count(const std::string& name) const { return named(name).size(); }
  // The names posted, in order.
  std::vector<std::string> names() const;
  const std::vector<Posted>& posts() const { return posts_; }
  void clear() { posts_.clear(); }

 private:
  std::vector<platform::Subscription> subscriptions_;
  std::vector<Posted> posts_;
};

// ---- The main screen as the page sees it ----

class HubRecorder : public nimbra::services::MainViewDelegate {
 public:
  HubRecorder() : label(std::make_shared<platform::Label>(platform::Rect(60, 20, 200, 44))) {}
  std::shared_ptr<platform::Label> titleLabel() override { return label; }
  std::shared_ptr<platform::Label> label;
};

// ---- Screens the page opens by class name ----

using nimbra::test::RecordingBrowseList;
using nimbra::test::RecordingPicker;

// The answers a browser would give for the demo pages' own functions: a
// function "function name() { return '...'; }" answers its text,
// "$('#id').val();" the element's value, "document.body.innerHTML;" the
// body. Other scripts answer "".
std::optional<std::string> answerFromPage(const std::string& html, const std::string& script);

class DetailFixture : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The main screen's page area.
  static platform::Rect pageArea() { return platform::Rect(0, 64, 320, 504); }

  // A page of the main screen for the item, placed in the container,
  // shown and loaded from the demo server (with the page's functions
  // answered from its HTML).
  std::shared_ptr<DetailView> embeddedPage(const std::string& module, const std::string& scope,
                                           const std::string& detail, const std::string& type = "2");
  // A new page in the container, address set, not yet shown.
  std::shared_ptr<DetailView> newEmbeddedPage(const std::string& module, const std::string& scope,
                                              const std::string& detail, const std::string& type = "2");
  // Lets the page answer from its HTML, then waits until its current load
  // ended. False after the time-out.
  bool waitLoaded(const std::shared_ptr<DetailView>& page);
  // Lets the page's check and list refresh run out (clock), then forgets
  // what was posted and run so far.
  void settlePage(const std::shared_ptr<DetailView>& page);
  // Answers the page's scripts from its HTML from now on (for the current
  // web view).
  static void answerFromHTML(const std::shared_ptr<DetailView>& page);

  // The scripts the page ran since the last clear.
  static std::vector<std::string> scripts(const std::shared_ptr<DetailView>& page);

  platform::Window::Ptr window;
  std::shared_ptr<platform::ViewController> root;
  platform::View::Ptr container;
  std::shared_ptr<HubRecorder> hub = std::make_shared<HubRecorder>();
  platform::TouchDriver driver;
  NotificationLog log;

  std::vector<std::shared_ptr<RecordingPicker>> pickers;
  std::vector<std::shared_ptr<RecordingBrowseList>> browseLists;
  std::vector<std::shared_ptr<RecordingPalette>> palettes;
  std::vector<std::shared_ptr<RecordingProcessScreen>> processScreens;
  std::vector<std::shared_ptr<RecordingViewer>> viewers;
};

}  // namespace detailtest
