#pragma once
// The messages a login shows over its pages: the pending push text and the
// server's message of the login, each time a page is shown (checkShow), and
// a push that comes while the application runs ("showPushMessage").
//
//   - a push text with its module, scope and detail: "Ignore" / "GO" (tag
//     kPushAlertTag), the text consumed; "GO" opens the item (gotoMessage);
//   - a text, module "cowork" and a detail: "Ignore" / "GO" (tag
//     kCoworkAlertTag), the text consumed; "GO" presents the collaboration
//     page over the login's page host;
//   - any other text waits for the next page;
//   - the server's message: "Dismiss" only, shown once.
// The alerts show at the next turn of the main loop, after the page.
//
// The login's hub owns it: an alert it showed is answered while its login
// lasts. Main thread only.
#include <functional>
#include <memory>

#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class PendingMessages : public platform::AlertViewDelegate, public std::enable_shared_from_this<PendingMessages> {
 public:
  static constexpr int kPushAlertTag = 3;    // "Ignore", "GO": the push's item
  static constexpr int kCoworkAlertTag = 5;  // "Ignore", "GO": the collaboration page
  // What presents the collaboration page (null: nothing opens).
  using Presenter = std::function<std::shared_ptr<platform::ViewController>()>;

  PendingMessages(Session& session, Presenter presenter);

  // Shows the pending push text and the pending server message.
  void checkShow();
  // "showPushMessage": the push's alert, and the module counts asked again.
  void showPushMessage(const platform::Value& userInfo);
  // "GO" on the push alert: the pushed item opens.
  virtual void gotoMessage();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // The last push.
  const platform::Value& pushDict() const { return pushDict_; }

 private:
  void showPushAlert(int tag, std::string text);

  Session& session_;
  Presenter presenter_;
  platform::Value pushDict_;
};

}  // namespace nimbra::hub
