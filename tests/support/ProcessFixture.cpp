/*
 * Opens the process screen of a workflow request and records what is posted on the bus and on the
 * screen's channel, in one list in order of arrival. open() fills the screen, lets its form page's
 * scripts answer and has the log watch its channel, all before the view joins the window.
 * waitLoaded() then waits for the form page, and named() and count() filter the list by name.
 */
#include "tests/support/ProcessFixture.h"

#include "core/ServerCall.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/FormPageScripts.h"
#include "tests/support/TestEnvironment.h"
#include "home/ProcessScreens.h"

namespace workflowtest {

using platform::Value;

// The callbacks hold this log's address, so it must stay where it was built.
NotificationLog::NotificationLog(const std::vector<std::string>& names) : names_(names) {
  for (const auto& name : names)
    subscriptions_ += platform::NotificationCenter::defaultCenter().observe(
        name, [this](const platform::Notification& n) { posts_.push_back({n.name, n.sender, n.userInfo,
                           nimbra::Session::current().login().resultServerMessage()}); });
}

void NotificationLog::watch(const std::shared_ptr<nimbra::workflow::ProcessChannel>& channel) {
  if (!channel) return;
  // The callbacks keep the channel's bare address, only to tell senders apart, and so do not keep
  // the channel alive.
  const void* sender = channel.get();
  for (const auto& name : names_)
    subscriptions_ += channel->observe(name, [this, name, sender](const Value& info) {
      posts_.push_back({name, sender, info, nimbra::Session::current().login().resultServerMessage()});
    });
}

size_t NotificationLog::count(const std::string& name) const { return named(name).size(); }

std::vector<Posted> NotificationLog::named(const std::string& name) const {
  std::vector<Posted> out;
  for (const auto& p : posts_)
    if (p.name == name) out.push_back(p);
  return out;
}

Value ProcessFixture::addressOf(const std::string& detail) {
  return Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}, {"detail", detail}};
}

std::shared_ptr<ProcessFixture::Screen> ProcessFixture::open(const Value& description, const std::string& webURL) {
  auto created = platform::ClassRegistry::shared().create<nimbra::services::ProcessScreen>("ParentViewController");
  auto screen = std::dynamic_pointer_cast<Screen>(created);
  // Null when the registry made nothing for the name, or a screen of another type.
  if (!screen) return nullptr;
  if (!description.is_null()) screen->setDictionary(description);
  if (!webURL.empty()) screen->setWebURL(webURL);
  (void)screen->view();
  nimbra::test::answerFormScripts(screen->menuVC->menuWebView);
  log.watch(screen->channel());
  window->addSubview(screen->view());
  nimbra::ProcessScreens::shared().keep(screen);
  (void)platform::UserDefaults::standardUserDefaults().setString("1", "style");
  return screen;
}

bool ProcessFixture::waitLoaded(const std::shared_ptr<Screen>& screen) {
  auto web = screen->menuVC ? screen->menuVC->menuWebView : nullptr;
  if (!web) return false;
  // No single condition is enough: with no call pending the web view may still be loading, and one
  // that is not loading may not have started, which its empty URL shows.
  return nimbra::test::waitFor([&] {
    return nimbra::ServerCall::shared().pending() == 0 && !web->isLoading() && !web->currentURL().empty();
  });
}

void ProcessFixture::answerFormScripts(const std::shared_ptr<Screen>& screen) {
  if (screen->menuVC) nimbra::test::answerFormScripts(screen->menuVC->menuWebView);
}

std::vector<std::string> ProcessFixture::scripts(const std::shared_ptr<Screen>& screen) const {
  return screen->menuVC ? screen->menuVC->menuWebView->scriptLog() : std::vector<std::string>{};
}

}  // namespace workflowtest
