#pragma once
// A ready-made stack menu: items (a title, a background picture and an
// icon each) fan out upwards from a start point over a host view, one item
// height apart, each turned a little further counter-clockwise than the
// one below. A tap on an item reports its index and closes the menu; a tap
// anywhere else on the host closes it. Every closing posts
// kStackMenuDidCloseNotification (sender the menu), so the control that
// opened it can restore itself.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class Button;

inline constexpr const char* kStackMenuDidCloseNotification = "disShowFunctionBtn";

struct StackMenuItem {
  std::string title;
  Image::Ptr background;
  Image::Ptr icon;
};

class StackMenu : public View {
 public:
  static constexpr double kItemWidth = 130;
  static constexpr double kOpenSeconds = 0.2;
  // How much further each item is turned than the one below (radians).
  static constexpr double kFanStep = -0.03;

  explicit StackMenu(std::vector<StackMenuItem> items, double itemHeight = 50);
  std::string className() const override { return "StackMenu"; }

  // Covers `host` and opens the items upwards from `start` (host
  // coordinates; the items' right edges end there).
  void showFrom(const std::shared_ptr<View>& host, Point start);
  // Closes (the items fold back into the start point) and announces it.
  void close();
  bool isOpen() const { return open_; }

  // The chosen item's index (the menu has closed already).
  std::function<void(int index)> onSelect;

  const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }
  // Where item `index` sits when open (host coordinates, before turning).
  Rect itemFrame(size_t index) const;

  void touchesEnded(const Touches& touches) override;

 private:
  std::vector<StackMenuItem> items_;
  double itemHeight_;
  Point start_;
  bool open_ = false;
  std::vector<std::shared_ptr<Button>> buttons_;
  SubscriptionSet controls_;
};

}  // namespace platform
