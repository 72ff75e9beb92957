// What the hub does once per login: the configuration fetched again, the
// chat login, the offer of a newer client, and the pending push and server
// messages shown as pages appear.
#include <string>
#include <utility>

#include "core/ClientUpdate.h"
#include "core/UpdateOffer.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/MainView.h"
#include "home/PushMessages.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Application.h"

namespace nimbra {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

// The hub behind a weak reference, while it lasts.
std::shared_ptr<MainView> living(const std::weak_ptr<platform::ViewController>& weak) {
  auto me = std::static_pointer_cast<MainView>(weak.lock());
  return me && !me->isTornDown() ? me : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration and chat login

void MainView::getServerConfig() {
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The update check and the chat login follow the answer; a fetch that
  // got no reply is tried again until one comes (the model's back-off).
  configuration_->load([weak] {
    if (auto me = living(weak)) {
      me->checkVersion();
      me->startChatLogins();
    }
  });
}

// Every chat module of the login starts the chat login, while the
// configuration enables chat ("|true" in the chat-server setting).
void MainView::startChatLogins() {
  Session& data = Session::current();
  auto chat = services::Registry::get<services::ChatEngine>();
  if (!chat) return;
  const Value& modules = data.login().resultServerModules();
  if (!modules.is_array()) return;
  for (const Value& entry : modules) {
    if (data.config().orginOrlithServer().find("|true") == std::string::npos) break;
    if (platform::intValue(platform::stringOf(entry, "module")) == 12) chat->loginMessgeServicer();
  }
}

// ---------------------------------------------------------------------------
// Update offer

void MainView::checkVersion() {
  Session& data = Session::current();
  if (data.settings().clientCheckVersionPolicy() != "0") return;
  if (!updateOffer_) updateOffer_ = std::make_unique<UpdateOffer>();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // Without a server version in the configuration the page cannot answer,
  // and nothing is asked.
  (void)updateOffer_->check([weak](const platform::Result<std::optional<ClientOffer>>& offer) {
    auto me = living(weak);
    // A failed check is not the user's concern.
    if (me && offer && *offer) me->checkVersionDone(**offer);
  });
}

void MainView::checkVersionDone(const ClientOffer& offer) {
  auto& check = Session::current().updateCheck();
  ClientUpdate::store(check, offer);
  // Each version is offered once, not at every login.
  if (ClientUpdate::offeredBefore(offer.version)) return;
  // The change notes are fetched with the request time-out; the offer is
  // made with or without them.
  if (!updateOffer_) updateOffer_ = std::make_unique<UpdateOffer>();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  updateOffer_->fetchNotes(offer.log, [weak](const platform::Result<std::string>& notes) {
    auto me = living(weak);
    if (!me) return;
    std::string text = notes ? *notes : tr("Change log unavailable");
    // The last line's end would only leave a gap above the buttons.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    me->showUpdateAlert(text);
  });
}

// The alert keeps its own texts: the stored offer is emptied once it is
// shown, all but the address "Update" opens.
void MainView::showUpdateAlert(const std::string& notes) {
  auto& check = Session::current().updateCheck();
  auto alert = platform::AlertView::make(tr("UpdateVersion"), ClientUpdate::message(check, tr("Content"), notes),
                                         std::static_pointer_cast<platform::AlertViewDelegate>(self()), tr("Cancel"),
                                         {tr("Update"), tr("Never")});
  alert->setTag(kUpdateAlertTag);
  alert->show();
  ClientUpdate::clearShown(check);
}

// ---------------------------------------------------------------------------
// Pending messages

void MainView::checkShow() {
  Session& data = Session::current();
  auto& push = data.push();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto pushAlert = [weak](int tag, std::string text) {
    platform::dispatchMain([weak, tag, text = std::move(text)] {
      auto me = living(weak);
      if (!me) return;
      auto alert = platform::AlertView::make(tr("Push Message"), text,
                                             std::static_pointer_cast<platform::AlertViewDelegate>(me),
                                             tr("Ignore"), {tr("GO")});
      alert->setTag(tag);
      alert->show();
    });
  };
  if (!push.resultPushMessage().empty()) {
    if (!push.resultPushMessageScope().empty() && !push.resultPushMessageModule().empty() &&
        !push.resultPushMessageDetail().empty()) {
      pushAlert(kPushAlertTag, push.resultPushMessage());
      push.setResultPushMessage("");
    } else if (push.resultPushMessageModule() == "cowork" && !push.resultPushMessageDetail().empty()) {
      pushAlert(kCoworkAlertTag, push.resultPushMessage());
      push.setResultPushMessage("");
    }
    // Otherwise the text waits for the next page.
  }
  const std::string message = data.login().resultServerMessage();
  if (!message.empty()) {
    platform::dispatchMain([weak, message] {
      if (!living(weak)) return;
      platform::AlertView::make(tr("ServerInfo"), message, {}, tr("Dismiss"))->show();
    });
  }
  data.login().setResultServerMessage("");
}

// ---------------------------------------------------------------------------
// Alert answers (index 0 is the cancel button and does nothing)

void MainView::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  Session& data = Session::current();
  switch (alert.tag()) {
    case kUpdateAlertTag:
      if (index == 1) {
        (void)platform::Application::shared().openURL(data.updateCheck().resultCheckedClientURL());
      } else if (index == 2) {
        data.settings().setClientCheckVersionPolicy("1");
        // Unwritten, the offer comes again at the next login; the choice
        // holds for this run.
        (void)data.saveClientData();
      }
      break;
    case kPushAlertTag:
      if (index == 1) gotoMessage();
      break;
    case kCoworkAlertTag:
      (void)PushMessages::answerPushAlert(alert, index, pushDict_, self());
      break;
    default:
      break;
  }
}

}  // namespace nimbra
