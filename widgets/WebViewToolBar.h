#pragma once
// The bar under server pages: a back button on the left half of the screen
// width, a refresh button on the right half, a grey spinner (tag 1) that the
// host starts and stops, and a hairline along the top.
#include <memory>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace nimbra {

class WebViewToolBarDelegate {
 public:
  virtual ~WebViewToolBarDelegate() = default;
  virtual void webBackClick(platform::Button& sender) = 0;
  virtual void webRefreshClick(platform::Button& sender) = 0;
};

class WebViewToolBar : public platform::View {
 public:
  static constexpr int64_t kSpinnerTag = 1;

  explicit WebViewToolBar(const platform::Rect& frame);
  std::string className() const override { return "WebViewToolBar"; }

  // The targets of the two buttons: each passes its button on.
  void webBackClick(platform::Button& sender);
  void webRefreshClick(platform::Button& sender);

  std::weak_ptr<WebViewToolBarDelegate> delegate;
  // Hosts change its image and enable or disable it.
  std::shared_ptr<platform::Button> backbutton;
  std::shared_ptr<platform::Button> refreshButton;
  std::shared_ptr<platform::ActivityIndicator> spinner;
  platform::View::Ptr hairline;

 private:
  platform::Subscription backAction_, refreshAction_;
};

}  // namespace nimbra
