#pragma once
// The page shown in place of a colleague's blog that the user may not
// read: a notice mark, the reason, and, where the colleague may grant
// leave, a button that applies for it. Each tap sends one application; the
// mark turns into a tick and an alert says so when the server took it, and
// an alert says why when it did not.
//
// The opener sets `status` (the blog's answer as it came), `userid` and
// `username`, then pushes it without animation. What it shows is
// NoStatusPage's.
//
// Main thread only.
#include <memory>
#include <string>

#include "microblog/models/NoStatusPage.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace nimbra::microblog {

class NoStatusViewController : public platform::ViewController {
 public:
  static constexpr const char* kNoticeImage = "blog_tanhao.png";
  static constexpr const char* kSentImage = "blog_gou.png";

  std::string className() const override { return "NoStatusViewController"; }

  platform::Value status;
  std::string userid;
  std::string username;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void backClick();
  void buttonClick();

  // Null until the view loaded.
  NoStatusPage* page() const { return page_.get(); }

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::ImageView> imageview;
  std::shared_ptr<platform::Label> noticeLabel;
  // Zero-sized where the page offers no application.
  std::shared_ptr<platform::Button> applyButton;

 private:
  std::unique_ptr<NoStatusPage> page_;
  platform::Subscription applyAction_;
};

}  // namespace nimbra::microblog
