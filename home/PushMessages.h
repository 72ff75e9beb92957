#pragma once
// Remote notifications while the application runs: the alert that shows a
// push and what its "GO" opens.
//
// The application delegate copies the payload into the session's push
// fields and posts "showPushMessage"; the main screen's handler calls
// showPushMessage() below and its alert handler answerPushAlert().
//
//   - a push without text only refreshes the module counts;
//   - text with module, scope and detail: "Ignore" / "GO" (tag 3), the text
//     consumed; "GO" opens the item in a process screen over the window;
//   - text, module "cowork" and a detail: "Ignore" / "GO" (tag 5), the text
//     consumed; "GO" presents the collaboration page;
//   - any other text: "Ignore" only, the text kept.
// The alerts show at the next turn of the main loop.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class AlertView;
class AlertViewDelegate;
class ViewController;
}  // namespace platform

namespace nimbra {

class Session;

// Each function works for the session it is handed (its push fields, its
// modules, its server).
class PushMessages {
 public:
  static constexpr int kItemTag = 3;
  static constexpr int kCollaborationTag = 5;
  static constexpr const char* kCollaborationModule = "cowork";
  static constexpr const char* kCollaborationPath = "mobile/plugin/cowork/view.jsp";

  enum class Kind { None, Item, Collaboration, InfoOnly };

  // What the push fields of Session ask for now.
  static Kind pendingKind(const Session& session);

  // The handler of "showPushMessage": `pushDict` becomes the notification's
  // user info, the session menu's module counts are asked again,
  // and the alert for the push is queued. `delegate` hears the answers of
  // the two alerts with "GO" (tags 3 and 5). Returns what was queued.
  static Kind showPushMessage(Session& session, const platform::Value& userInfo, platform::Value& pushDict,
                              std::weak_ptr<platform::AlertViewDelegate> delegate);

  // The main screen's alert handler for the push alerts: "GO" (index 1) on
  // tag 3 opens the item (gotoMessage), on tag 5 the collaboration page,
  // presented by `presenter`. Anything else does nothing. True when the
  // alert was a push alert.
  static bool answerPushAlert(Session& session, const platform::AlertView& alert, int buttonIndex, platform::Value& pushDict,
                              const std::shared_ptr<platform::ViewController>& presenter);

  // Opens the push's item: with the first login module whose "module" is
  // the push's, `pushDict` gets "group" (that module's), "type" "2",
  // "scope", "module" and "detail" (an object is made when it is none), a
  // process screen (class name "ParentViewController") takes it and goes
  // onto the application window with a push from the left, kept while it
  // shows (ProcessScreens). False when nothing opened (no such module, no
  // workflow subsystem, no window).
  // A module the login does not list, or no process screen in this build,
  // is said in a short note (kCannotOpenKey, kNotBuiltKey).
  static bool gotoMessage(const Session& session, platform::Value& pushDict);
  static constexpr const char* kCannotOpenKey = "PushItemCannotOpen";
  static constexpr const char* kNotBuiltKey = "ModuleNotInThisVersion";

  // The collaboration page of the push's detail: a stand-alone item page
  // (class name "DetailView") on <base>mobile/plugin/cowork/view.jsp?detailid=
  // named "Collaboration", presented by `presenter` (animated). Null when
  // there is no item page or no presenter.
  static std::shared_ptr<platform::ViewController> openCollaboration(
      const Session& session, const std::shared_ptr<platform::ViewController>& presenter);
};

}  // namespace nimbra
