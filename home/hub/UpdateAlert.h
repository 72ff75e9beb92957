#pragma once
// The offer of a newer client after a login: once the configuration came,
// the maker's update page is asked (unless the user said "Never"), and a
// version other than this one is offered once, with its change notes, in an
// alert that answers "Cancel", "Update" (the download address opens) or
// "Never" (saved with the client settings: no later login asks).
//
// The login's hub owns it: a check or notes still on their way when the
// login ends are not heard, and an alert it showed is answered while its
// login lasts. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace nimbra {
class Session;
struct ClientOffer;
class UpdateOffer;
}  // namespace nimbra

namespace nimbra::hub {

class UpdateAlert : public platform::AlertViewDelegate, public std::enable_shared_from_this<UpdateAlert> {
 public:
  // The tag of the offer's alert: "Cancel", "Update", "Never".
  static constexpr int kUpdateAlertTag = 2;

  explicit UpdateAlert(Session& session);
  ~UpdateAlert() override;

  // Asks the update page when the settings allow it.
  void checkVersion();
  // An offer came: its notes are fetched (with the request time-out) and
  // the offer made with or without them, unless it was made before.
  void checkVersionDone(const ClientOffer& offer);
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 private:
  void showUpdateAlert(const std::string& notes);
  UpdateOffer& offer();

  Session& session_;
  std::unique_ptr<UpdateOffer> updateOffer_;
};

}  // namespace nimbra::hub
