#include "home/hub/UpdateAlert.h"

#include <utility>

#include "core/ClientUpdate.h"
#include "core/Session.h"
#include "core/UpdateOffer.h"
#include "platform/base/Localization.h"
#include "platform/ui/Application.h"

namespace nimbra::hub {

namespace {

std::string localized(const std::string& key) { return platform::localizedString(key); }

}  // namespace

UpdateAlert::UpdateAlert(Session& session) : session_(session) {}

// The offer's requests are cancelled with it.
UpdateAlert::~UpdateAlert() = default;

UpdateOffer& UpdateAlert::offer() {
  if (!updateOffer_) updateOffer_ = std::make_unique<UpdateOffer>();
  return *updateOffer_;
}

void UpdateAlert::checkVersion() {
  if (session_.settings().clientCheckVersionPolicy() != "0") return;
  std::weak_ptr<UpdateAlert> weak = weak_from_this();
  // Without a server version in the configuration the page cannot answer,
  // and nothing is asked.
  (void)offer().check([weak](const platform::Result<std::optional<ClientOffer>>& offer) {
    auto me = weak.lock();
    // A failed check is not the user's concern.
    if (me && offer && *offer) me->checkVersionDone(**offer);
  });
}

void UpdateAlert::checkVersionDone(const ClientOffer& offer) {
  ClientUpdate::store(session_.updateCheck(), offer);
  // Each version is offered once, not at every login.
  if (ClientUpdate::offeredBefore(offer.version)) return;
  std::weak_ptr<UpdateAlert> weak = weak_from_this();
  this->offer().fetchNotes(offer.log, [weak](const platform::Result<std::string>& notes) {
    auto me = weak.lock();
    if (!me) return;
    std::string text = notes ? *notes : localized("Change log unavailable");
    // The last line's end would only leave a gap above the buttons.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    me->showUpdateAlert(text);
  });
}

// The alert keeps its own texts: the stored offer is emptied once it is
// shown, all but the address "Update" opens.
void UpdateAlert::showUpdateAlert(const std::string& notes) {
  auto& check = session_.updateCheck();
  auto alert = platform::AlertView::make(localized("UpdateVersion"),
                                         ClientUpdate::message(check, localized("Content"), notes),
                                         weak_from_this(), localized("Cancel"),
                                         {localized("Update"), localized("Never")});
  alert->setTag(kUpdateAlertTag);
  alert->show();
  ClientUpdate::clearShown(check);
}

// Index 0 is "Cancel" and does nothing.
void UpdateAlert::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (alert.tag() != kUpdateAlertTag) return;
  if (index == 1) {
    (void)platform::Application::shared().openURL(session_.updateCheck().resultCheckedClientURL());
  } else if (index == 2) {
    session_.settings().setClientCheckVersionPolicy("1");
    // Unwritten, the offer comes again at the next login; the choice
    // holds for this run.
    (void)session_.saveClientData();
  }
}

}  // namespace nimbra::hub
