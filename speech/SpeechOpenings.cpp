/*
 * Turns one Opening into the link, alert or screen it names. carryOut switches on the kind; the
 * longer cases go to helpers that fetch pages from the service registry or create screens by class
 * name, and that give up early when a part they cannot do without is absent. Pushing, popping and
 * presenting go through the assistant's view controller, so a null assistant skips just those
 * steps. The object itself remembers one thing between calls: the page that opened the last
 * schedule form.
 */
#include "speech/SpeechOpenings.h"

#include "contacts/ChatConversation.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/ProcessScreens.h"
#include "home/services/Chat.h"
#include "home/services/Workflow.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "schedule/ScheduleView.h"
#include "widgets/AlertView.h"

namespace nimbra::speech {

namespace {

// The window process screens go on: the application's, else the key window.
platform::Window::Ptr appWindow() {
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

void openChat(const Opening& o, const std::shared_ptr<platform::ViewController>& assistant) {
  auto screen = platform::ClassRegistry::shared().create<contacts::ChatConversation>(contacts::ChatConversation::kClassName);
  // Creation by class name can yield null, and the user then gets an alert instead of a
  // conversation.
  if (!screen) {
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  // Peer, own user and draft words are all set before the push, so the conversation never comes on
  // screen half configured.
  screen->setIsPushFromSpeechController(true);
  if (auto engine = services::Registry::get<services::ChatEngine>()) engine->checkUnreadCount(o.loginId);
  screen->setChatType("single");
  screen->setToJID(o.peer);
  screen->setCurrentlyUser(o.ownUser);
  screen->setIsRegister(false);
  screen->setInputText(o.content);
  if (auto nav = assistant ? assistant->navigationController() : nullptr)
    nav->pushViewController(screen->viewController(), true);
}

void openChatContacts(const Opening& o, const std::shared_ptr<platform::ViewController>& assistant) {
  auto drawer = services::Registry::get<services::SideDrawer>();
  // Without a side drawer nothing happens and the assistant stays. A missing chat home is milder:
  // the tab switch is skipped, but the assistant is still popped.
  if (!drawer) return;
  drawer->openModule(o.chatModule);
  auto pages = services::Registry::get<services::ChatHomePage>();
  if (auto home = pages ? pages->chatHome() : nullptr)
    home->itemBarlable(SpeechOpenings::kContactsTab, SpeechOpenings::kContactsTab);
  if (auto nav = assistant ? assistant->navigationController() : nullptr) nav->popViewController(true);
}

// The schedule page of the login's module, at the day asked for; the
// assistant goes, as for the chat contacts.
void openScheduleDay(const Opening& o, const std::shared_ptr<platform::ViewController>& assistant) {
  auto drawer = services::Registry::get<services::SideDrawer>();
  // A module entry that is not an object ends here too, before the drawer is touched, so the
  // assistant remains on screen.
  if (!drawer || !o.scheduleModuleEntry.is_object()) return;
  drawer->openModule(o.scheduleModuleEntry);
  auto pages = services::Registry::get<services::SchedulePage>();
  if (auto page = pages ? pages->schedulePage() : nullptr) page->showDay(o.day);
  if (auto nav = assistant ? assistant->navigationController() : nullptr) nav->popViewController(true);
}

void openProcessForm(const Opening& o) {
  auto screen = platform::ClassRegistry::shared().create<services::ProcessScreen>(services::classname::kParentViewController);
  auto window = appWindow();
  // Both are checked before anything is changed: if either is missing, the style default below
  // keeps its old value.
  if (!screen || !window) return;
  platform::Value address = platform::Value::object();
  address["processURL"] = o.url;
  screen->setDictionary(address);
  screen->setWebURL(o.url);
  ProcessScreens::shared().show(window, screen->viewController(), platform::TransitionSubtype::FromRight, 0.3);
  // Voice clips and drawings made now belong to the workflow screen.
  (void)platform::UserDefaults::standardUserDefaults().setString("1", SpeechOpenings::kStyleKey);
}

MessageOutcome outcomeOf(platform::MessageComposeResult result) {
  switch (result) {
    case platform::MessageComposeResult::Cancelled: return MessageOutcome::Cancelled;
    case platform::MessageComposeResult::Sent: return MessageOutcome::Sent;
    case platform::MessageComposeResult::Failed: return MessageOutcome::Failed;
    case platform::MessageComposeResult::HandedOver: return MessageOutcome::HandedOver;
    case platform::MessageComposeResult::NotPossible: return MessageOutcome::NotPossible;
  }
  // Reached only by a value outside the enumerators; it counts as a failure so that the caller
  // still gets an outcome.
  return MessageOutcome::Failed;
}

void composeMessage(const Opening& o) {
  // The callback holds its own copy of `composed`, so a result may arrive after the Opening is
  // gone. It is tested before the call because invoking an empty std::function throws.
  if (platform::MessageComposer::canSendText()) {
    (void)platform::MessageComposer::compose({o.recipients, o.content}, [done = o.composed](platform::MessageComposeResult r) {
      if (done) done(outcomeOf(r));
    });
    return;
  }
  // The phone's message application takes over from the link.
  (void)platform::Application::shared().openURL(o.url);
}

}  // namespace

// Null as well once the remembered page has been destroyed, since only a weak reference is held.
std::shared_ptr<services::ScheduleScreen> SpeechOpenings::schedulePage() const { return lastSchedulePage_.lock(); }

void SpeechOpenings::carryOut(const Opening& o, const std::shared_ptr<platform::ViewController>& assistant) {
  switch (o.kind) {
    case Opening::Kind::Dial:
      (void)platform::Application::shared().openURL(o.url);
      return;
    case Opening::Kind::Chat:
      openChat(o, assistant);
      return;
    case Opening::Kind::ChatContacts:
      openChatContacts(o, assistant);
      return;
    case Opening::Kind::Alert:
      AlertView::alertWithMessage(o.text);
      return;
    case Opening::Kind::ScheduleForm: {
      auto pages = services::Registry::get<services::SchedulePage>();
      // A registered page is preferred and takes the entry in archived form; the assistant's own
      // page below takes the record itself.
      if (auto page = pages ? pages->schedulePage() : nullptr) {
        lastSchedulePage_ = page;
        page->openEntryForm(o.entry.archive(), o.scheduleModule);
        return;
      }
      // Made once and reused for later forms. The strong member is what keeps this page alive:
      // lastSchedulePage_ is weak, so without it the page would be destroyed as soon as this case
      // ended.
      if (!ownSchedulePage_) ownSchedulePage_ = std::make_shared<ScheduleView>();
      lastSchedulePage_ = ownSchedulePage_;
      ownSchedulePage_->gotoNewScheduleView(o.entry, o.scheduleModule);
      return;
    }
    case Opening::Kind::ScheduleDay:
      openScheduleDay(o, assistant);
      return;
    case Opening::Kind::ProcessForm:
      openProcessForm(o);
      return;
    case Opening::Kind::ComposeMessage:
      composeMessage(o);
      return;
    case Opening::Kind::NewProcessPicker: {
      auto picker = platform::ClassRegistry::shared().create<platform::ViewController>(
          services::classname::kCreateWorkFlowViewController);
      // The filter is set before the picker is presented. A picker of another type is still
      // presented, only unfiltered, and an empty text sets no filter.
      if (auto filtered = std::dynamic_pointer_cast<services::NewProcessPicker>(picker); filtered && !o.text.empty())
        filtered->searchFor(o.text);
      if (picker && assistant) assistant->presentViewController(picker, false);
      return;
    }
  }
}

}  // namespace nimbra::speech
