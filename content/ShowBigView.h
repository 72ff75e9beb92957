#pragma once
// The full-size picture page inside the main screen: a picture given with
// the page ("image", PNG or JPEG bytes) or loaded from the server
// ("imageurl"), fitted into the page on black under a bar with a back
// button. The back button hands the page's dictionary back to its host,
// which leaves the page and returns to the item it came from.
//
// Handed-over bytes are decoded on a worker within the bounds of pictures
// from outside (fitted to twice the screen, from the shared picture
// budget); the page stays black until the picture is there, and only the
// newest showView's picture lands.
#include <cstdint>
#include <memory>

#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class ShowBigView : public platform::ViewController, public services::PicturePage {
 public:
  ShowBigView() = default;
  std::string className() const override { return "ShowBigView"; }

  // ---- services::PicturePage ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::PicturePageHost> host) override { delegate_ = std::move(host); }
  void showView(int mode, const platform::Value& data) override;

  // The back button's action: the host gets the dictionary shown.
  void backPressed();

  const platform::Value& data() const { return data_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const MyNavBar::Ptr& navBar() const { return navBar_; }
  // Waits until the pictures handed to the worker are decoded (tests).
  static bool waitForPictures(double timeout = 10.0);

 private:
  void build();
  void loadAddress(const std::string& url);

  std::weak_ptr<services::PicturePageHost> delegate_;
  platform::Value data_;
  MyNavBar::Ptr navBar_;
  std::shared_ptr<platform::ImageView> imageView_;
  platform::Subscription imageLoad_;
  uint64_t shown_ = 0;  // which showView the page shows now
};

}  // namespace nimbra
