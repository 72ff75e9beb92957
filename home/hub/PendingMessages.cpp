/*
 * Turns the texts waiting in the session into alerts and passes the user's answer on to
 * PushMessages. checkShow() picks a tag by which parts of the push are set, and the alert is
 * posted to the main loop under that tag. The button pressed comes back through
 * clickedButtonAtIndex(), which chooses the action by the tag alone.
 */
#include "home/hub/PendingMessages.h"

#include <string>
#include <utility>

#include "core/Session.h"
#include "home/PushMessages.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"

namespace nimbra::hub {

using platform::Value;

namespace {

std::string said(const std::string& key) { return platform::localizedString(key); }

// The alerts answered here and the push road agree on the tags.
static_assert(PendingMessages::kPushAlertTag == PushMessages::kItemTag);
static_assert(PendingMessages::kCoworkAlertTag == PushMessages::kCollaborationTag);

}  // namespace

PendingMessages::PendingMessages(Session& session, Presenter presenter)
    : session_(session), presenter_(std::move(presenter)) {}

void PendingMessages::showPushAlert(int tag, std::string text) {
  // Held weakly, so an alert still queued when its owner goes is dropped.
  std::weak_ptr<PendingMessages> weak = weak_from_this();
  platform::dispatchMain([weak, tag, text = std::move(text)] {
    auto me = weak.lock();
    if (!me) return;
    auto alert = platform::AlertView::make(said("Push Message"), text, weak, said("Ignore"), {said("GO")});
    alert->setTag(tag);
    alert->show();
  });
}

void PendingMessages::checkShow() {
  auto& push = session_.push();
  if (!push.resultPushMessage().empty()) {
    // The order matters: a collaboration push with a detail but no scope fails this test and gets
    // tag 5 below, while one with a scope as well stops here with tag 3.
    if (!push.resultPushMessageScope().empty() && !push.resultPushMessageModule().empty() &&
        !push.resultPushMessageDetail().empty()) {
      showPushAlert(kPushAlertTag, push.resultPushMessage());
      push.setResultPushMessage("");
    } else if (push.resultPushMessageModule() == PushMessages::kCollaborationModule &&
               !push.resultPushMessageDetail().empty()) {
      showPushAlert(kCoworkAlertTag, push.resultPushMessage());
      push.setResultPushMessage("");
    }
    // Otherwise the text waits for the next page.
  }
  // A copy, since the session's text is cleared below before the posted task runs.
  const std::string message = session_.login().resultServerMessage();
  if (!message.empty()) {
    std::weak_ptr<PendingMessages> weak = weak_from_this();
    platform::dispatchMain([weak, message] {
      // The alert has no delegate to answer; the lock only checks that the owner still lives.
      if (!weak.lock()) return;
      platform::AlertView::make(said("ServerInfo"), message, {}, said("Dismiss"))->show();
    });
  }
  session_.login().setResultServerMessage("");
}

void PendingMessages::showPushMessage(const Value& userInfo) {
  (void)PushMessages::showPushMessage(session_, userInfo, pushDict_, weak_from_this());
}

void PendingMessages::gotoMessage() { (void)PushMessages::gotoMessage(session_, pushDict_); }

// Index 0 is "Ignore" and does nothing.
void PendingMessages::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  switch (alert.tag()) {
    case kPushAlertTag:
      if (index == 1) gotoMessage();
      break;
    case kCoworkAlertTag:
      (void)PushMessages::answerPushAlert(session_, alert, index, pushDict_, presenter_ ? presenter_() : nullptr);
      break;
    default:
      break;
  }
}

}  // namespace nimbra::hub
