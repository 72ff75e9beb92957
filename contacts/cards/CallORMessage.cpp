/*
 * Turns a text and an action number into one visible effect. It gathers the user ids, the chat
 * setting and the user's own chat address into an ActionState, lets decideAction judge them, and
 * carries out the outcome that comes back. A call takes two steps, its link waiting in callLink_
 * until the alert's button answers. The person, and for a chat the view controller, must be set
 * before doSomethingWithString, which reads them at that moment.
 */
#include "contacts/cards/CallORMessage.h"

#include "contacts/ChatConversation.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "directory/PersonLists.h"
#include "directory/QuelorPersonMode.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "widgets/AlertView.h"

namespace nimbra::contacts {

void CallORMessage::doSomethingWithString(const std::string& text, int type) {
  tempString = platform::trimBlanks(text);
  ActionState state;
  // An id or address that cannot be had stays an empty string in the state, so decideAction still
  // runs without a person, a chat engine or the user's own record.
  if (auto me = PersonLists::sharedInstance()->myPersonMode()) state.ownUserId = me->uId().value_or("");
  if (personMode) state.personUserId = personMode->uId().value_or("");
  state.chatSetting = Session::current().config().orginOrlithServer();
  if (auto engine = services::Registry::get<services::ChatEngine>()) state.ownAddress = engine->ownChatAddress().value_or("");

  const ActionOutcome outcome = decideAction(type, text, state);
  switch (outcome.kind) {
    case ActionOutcome::Kind::Nothing:
      return;
    case ActionOutcome::Kind::Message:
      AlertView::alertWithMessage(platform::localizedString(outcome.text));
      return;
    case ActionOutcome::Kind::Confirm:
      // The link is stored before the alert is queued, because clickedButtonAtIndex gets only the
      // alert and an index and has to find the link here.
      callLink_ = outcome.text;
      alertWithString(platform::localizedString(kSureToCall), type);
      return;
    case ActionOutcome::Kind::Open:
      platform::Application::shared().openURL(outcome.text);
      return;
    case ActionOutcome::Kind::Chat:
      pushToMessageView(outcome);
      return;
    case ActionOutcome::Kind::Schedule:
      pushToScheduleNewView(outcome);
      return;
  }
}

void CallORMessage::alertWithString(const std::string& message, int type) {
  // The queued block holds no ownership: if this object is gone before the main queue gets to it,
  // no alert appears.
  std::weak_ptr<CallORMessage> weak = weak_from_this();
  platform::dispatchMain([weak, message, type] {
    auto self = weak.lock();
    if (!self) return;
    auto alert = platform::AlertView::make("", message, std::static_pointer_cast<platform::AlertViewDelegate>(self),
                                           platform::localizedString("Cancel"), {platform::localizedString("OK")});
    // The action number travels as the alert's tag, so the answer can tell a call from other
    // actions.
    alert->setTag(type);
    alert->show();
  });
}

void CallORMessage::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  // Index 1 is OK, the one button after Cancel; another index, another tag or an empty link opens
  // nothing.
  if (index == 1 && alert.tag() == kCall && !callLink_.empty()) platform::Application::shared().openURL(callLink_);
}

void CallORMessage::pushToMessageView(const ActionOutcome& chat) {
  auto screen = platform::ClassRegistry::shared().create<ChatConversation>(ChatConversation::kClassName);
  if (!screen) {
    AlertView::alertWithMessage(platform::localizedString("ChatScreenMissing"));
    return;
  }
  if (auto engine = services::Registry::get<services::ChatEngine>()) engine->checkUnreadCount(chat.loginId);
  screen->setChatType("single");
  screen->setToJID(chat.peer);
  screen->setCurrentlyUser(chat.ownUser);
  screen->setIsRegister(false);
  // The controller is held weakly and may be gone or outside a navigation stack; the new screen is
  // then not pushed.
  auto controller = currentViewController.lock();
  if (auto nav = controller ? controller->navigationController() : nullptr)
    nav->pushViewController(screen->viewController(), true);
}

void CallORMessage::pushToScheduleNewView(const ActionOutcome& schedule) {
  Session& data = Session::current();
  // Name and id go into the session's hand-over before the page is asked to add a schedule.
  data.scheduleHandOver().setToUserName(schedule.name);
  data.scheduleHandOver().setToUserId(schedule.userId);
  auto pages = services::Registry::get<services::SchedulePage>();
  if (auto page = pages ? pages->schedulePage() : nullptr) page->addSchedule();
}

}  // namespace nimbra::contacts
