#pragma once
// The short messages nearly every screen shows: a title-less alert that
// closes itself after 0.8 s, a text-only HUD over a view that hides itself
// after 2.0 s, and a notice popup with a web page and two buttons that grows
// in and shrinks out over a host view.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class WebView;
}  // namespace platform

namespace nimbra {

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // How long the self-closing alert and the text HUD stay.
  static constexpr double kAlertSeconds = 0.8;
  static constexpr double kHUDSeconds = 2.0;
  // The popup's grow-in and shrink-out.
  static constexpr double kPopupAnimationSeconds = 0.4;

  // Shows the self-closing alert. Any thread may call it: off the main
  // thread the work is queued on the main loop and the caller waits (with a
  // time-out) until the alert is up.
  static void alertWithMessage(const std::string& message);
  // The same on the main thread; answers the alert shown.
  static std::shared_ptr<platform::AlertView> alert(const std::string& message);
  // Closes `alert` as if its button 0 were pressed.
  static void dismiss(const std::shared_ptr<platform::AlertView>& alert);
  // A text-only HUD on `view`, hidden and taken out of the view after 2.0 s;
  // `details`, when given, in smaller type under the message.
  static void alertHUDWithMessage(const std::string& message, const platform::View::Ptr& view,
                                  const std::string& details = "");

  // ---- The notice popup ----
  // Hold the instance in a shared pointer (std::make_shared): the popup's
  // buttons and its shrinking reach it weakly, so a popup outliving it is
  // still taken away and never touches it.
  // Builds the popup for `urlString`, centres it on `view`, adds it and
  // animates it in.
  void showForView(const platform::View::Ptr& view, const std::string& urlString);
  // Animates the popup out; it leaves its superview when the animation stops.
  void hide();
  // The popup: a title, a web page loading `urlString` and two buttons.
  platform::View::Ptr createAlertViewForUpdate(const std::string& urlString);

  // The popup shown now, from showForView until the end of hide.
  platform::View::Ptr alertView;
  // Its parts, for the screen that shows it.
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::WebView> webView;
  std::shared_ptr<platform::Button> cancelButton, updateButton;

 private:
  // The actions of the popup's buttons, ending with the popup they belong
  // to (a new popup replaces them).
  std::vector<platform::Subscription> buttonActions_;
};

}  // namespace nimbra
