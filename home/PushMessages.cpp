/*
 * Turns the push fields of a session into an alert, and the alert's answer into an opened page.
 * The fields are first sorted into a kind, which decides the alert's tag and whether it has a "GO"
 * button. The answer knows the alert by that tag and reads scope, module and detail from the
 * session again, so only the text is cleared when such an alert is queued. The caller's dictionary
 * travels along: it takes the user info first and the item's keys later, before it is handed to
 * the process screen.
 */
#include "home/PushMessages.h"

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/ProcessScreens.h"
#include "home/services/Content.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "widgets/AlertView.h"

namespace nimbra {

using platform::Value;

namespace {

constexpr double kTransitionSeconds = 0.3;

// The window process screens go on: the application's, else the key window.
platform::Window::Ptr appWindow() {
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

void showAlert(const std::string& text, int tag, std::weak_ptr<platform::AlertViewDelegate> delegate, bool withGo) {
  std::vector<std::string> others;
  // "GO" is the first button after "Ignore", hence index 1 in answerPushAlert; another button put
  // before it would shift that index.
  if (withGo) others.push_back(platform::localizedString("GO"));
  auto alert = platform::AlertView::make(platform::localizedString("Push Message"), text,
                                         withGo ? std::move(delegate) : std::weak_ptr<platform::AlertViewDelegate>(),
                                         platform::localizedString("Ignore"), std::move(others));
  // The tag is set before the alert shows, as it is all that answerPushAlert has to tell which
  // push alert was answered.
  alert->setTag(tag);
  alert->show();
}

}  // namespace

// The order of the tests matters. Module "cowork" with detail "7" and a scope is an Item, since
// all three fields are filled; without the scope it falls through to Collaboration. A "cowork"
// push without a detail ends as InfoOnly.
PushMessages::Kind PushMessages::pendingKind(const Session& session) {
  const PushMessage& push = session.push();
  if (push.resultPushMessage().empty()) return Kind::None;
  if (!push.resultPushMessageScope().empty() && !push.resultPushMessageModule().empty() &&
      !push.resultPushMessageDetail().empty())
    return Kind::Item;
  if (push.resultPushMessageModule() == kCollaborationModule && !push.resultPushMessageDetail().empty())
    return Kind::Collaboration;
  return Kind::InfoOnly;
}

PushMessages::Kind PushMessages::showPushMessage(Session& session, const Value& userInfo, Value& pushDict,
                                                 std::weak_ptr<platform::AlertViewDelegate> delegate) {
  platform::assertMainThread("PushMessages::showPushMessage");
  pushDict = userInfo;
  // The menu's counts are asked again.
  if (auto drawer = services::Registry::get<services::SideDrawer>())
    if (auto menu = drawer->menu()) menu->loadAllBadge(true);
  // The kind is taken before the text is cleared below; afterwards pendingKind would answer None.
  const Kind kind = pendingKind(session);
  PushMessage& push = session.push();
  const std::string text = push.resultPushMessage();
  switch (kind) {
    case Kind::None:
      break;
    case Kind::Item:
    case Kind::Collaboration: {
      const int tag = kind == Kind::Item ? kItemTag : kCollaborationTag;
      // The alert is built at a later turn of the loop, when the session's text is already empty,
      // so the closure carries its own copy of the text.
      platform::dispatchMain([text, tag, delegate] { showAlert(text, tag, delegate, true); });
      // Consumed: the check of the main screen does not show it again.
      push.setResultPushMessage("");
      break;
    }
    case Kind::InfoOnly:
      // Tag 0 belongs to neither "GO" alert, so answerPushAlert would leave this one to its
      // caller. As the text stays, pendingKind goes on answering InfoOnly until the fields change.
      platform::dispatchMain([text] { showAlert(text, 0, {}, false); });
      break;
  }
  return kind;
}

// The result says whose alert it was, not whether something opened: "Ignore" and a failed opening
// also return true, so the caller looks no further.
bool PushMessages::answerPushAlert(Session& session, const platform::AlertView& alert, int buttonIndex, Value& pushDict,
                                   const std::shared_ptr<platform::ViewController>& presenter) {
  const auto tag = alert.tag();
  if (tag != kItemTag && tag != kCollaborationTag) return false;
  if (buttonIndex != 1) return true;
  if (tag == kItemTag) (void)gotoMessage(session, pushDict);
  else (void)openCollaboration(session, presenter);
  return true;
}

bool PushMessages::gotoMessage(const Session& data, Value& pushDict) {
  const PushMessage& push = data.push();
  const Value& modules = data.login().resultServerModules();
  // Points into the session's own module list, without a copy; it must not be used after that list
  // changes. It stays null when the list is no array or has no match.
  const Value* entry = nullptr;
  if (modules.is_array()) {
    for (const Value& m : modules) {
      if (platform::stringOf(m, "module") == push.resultPushMessageModule()) {
        entry = &m;
        break;
      }
    }
  }
  if (!entry) {
    // "GO" must not be a button that does nothing: the person hears why.
    (void)nimbra::AlertView::alert(platform::localizedString(kCannotOpenKey));
    return false;
  }
  // An object keeps its other keys from the user info and has just these five overwritten;
  // anything else is replaced by a new object. This happens before the screen is made, so the
  // dictionary is changed even when false is returned.
  if (!pushDict.is_object()) pushDict = Value::object();
  pushDict["group"] = platform::stringOf(*entry, "group");
  pushDict["type"] = "2";
  pushDict["scope"] = push.resultPushMessageScope();
  pushDict["module"] = push.resultPushMessageModule();
  pushDict["detail"] = push.resultPushMessageDetail();

  auto screen = platform::ClassRegistry::shared().create<services::ProcessScreen>(
      services::classname::kParentViewController);
  platform::Window::Ptr window = appWindow();
  if (!screen) (void)nimbra::AlertView::alert(platform::localizedString(kNotBuiltKey));
  // A missing screen has been announced by now; a missing window ends here without a note.
  if (!screen || !window) return false;
  // The screen gets its dictionary before show() asks for its view, so the data is there when the
  // view is made.
  screen->setDictionary(pushDict);
  ProcessScreens::shared().show(window, screen->viewController(), platform::TransitionSubtype::FromLeft,
                                kTransitionSeconds);
  return true;
}

std::shared_ptr<platform::ViewController> PushMessages::openCollaboration(
    const Session& data, const std::shared_ptr<platform::ViewController>& presenter) {
  auto page = platform::ClassRegistry::shared().create<services::ItemPage>(services::classname::kDetailView);
  if (!page || !presenter) return nullptr;
  // The path has no leading slash, so the base URL must end with one. The detail is escaped so
  // that a character such as "&" in it cannot end the parameter early.
  const std::string url = data.getBaseServerURL() + kCollaborationPath + "?detailid=" +
                          Session::escapeQueryValue(data.push().resultPushMessageDetail());
  page->setWebURL(url);
  page->setName(platform::localizedString("Collaboration"));
  page->showView(true);
  page->showTitleView();
  auto controller = page->viewController();
  (void)presenter->presentViewController(controller, true);
  return controller;
}

}  // namespace nimbra
