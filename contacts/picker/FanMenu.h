#pragma once
// The fan menu: the person picker's tab switcher. A corner button in the
// bottom-left corner shows the tab on screen; a touch on it fans one item
// per tab out on a quarter circle, one item a step of a 0.026 s timer; a
// tap on an item blows it up, shrinks the others, folds the menu at once
// and tells the owner which item (its tag - 1000) was chosen.
//
// The menu is a transparent view over the whole screen; while folded it
// takes touches only on the corner button, so the screen under it stays
// usable. The item sequence is FanMenuSteps (a model without views).
#include <memory>
#include <string>
#include <vector>

#include "contacts/picker/models/FanMenuSteps.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::contacts {

// The picker's tab names.
inline constexpr const char* kPeopleTab = "contactsCtrl";
inline constexpr const char* kGroupsTab = "contactsGroupsCtrl";
inline constexpr const char* kOrgTab = "contactsOrgCtrl";

class FanMenuItem;
class FanMenu;

class FanMenuItemDelegate {
 public:
  virtual ~FanMenuItemDelegate() = default;
  virtual void fanMenuItemTouchesBegan(FanMenuItem& item) {}
  virtual void fanMenuItemTouchesEnd(FanMenuItem& item) {}
};

class FanMenuDelegate {
 public:
  virtual ~FanMenuDelegate() = default;
  virtual void fanMenu(FanMenu& menu, int didSelectIndex) = 0;
};

class FanMenuItem : public platform::ImageView {
 public:
  using Ptr = std::shared_ptr<FanMenuItem>;
  FanMenuItem(platform::Image::Ptr image, platform::Image::Ptr highlightedImage, platform::Image::Ptr contentImage,
              platform::Image::Ptr highlightedContentImage, std::string fromCtrl = "");
  std::string className() const override { return "FanMenuItem"; }

  std::shared_ptr<platform::ImageView> contentImageView;
  platform::Point startPoint, endPoint, nearPoint, farPoint;
  // The corner button's tab icon and name.
  std::shared_ptr<platform::ImageView> bg_group1;
  std::shared_ptr<platform::Label> label1;
  std::weak_ptr<FanMenuItemDelegate> delegate;
  std::string fromCtrl;

  // Redraws the corner button for the tab `name`; other names change
  // nothing.
  void change(const std::string& name);
  void setItemHighlighted(bool on);

  void layoutSubviews() override;
  void touchesBegan(const platform::Touches& touches) override;
  void touchesMoved(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;
  void touchesCancelled(const platform::Touches& touches) override;

  // A rectangle twice the item's size, centred on it (own coordinates): a
  // finger lifted inside it still taps the item.
  platform::Rect touchArea() const;

 private:
  std::shared_ptr<platform::ImageView> tabIcon_;
  std::shared_ptr<platform::Label> tabLabel_;
};

class FanMenu : public platform::View, public FanMenuItemDelegate {
 public:
  using Ptr = std::shared_ptr<FanMenu>;
  static constexpr double kStep = 0.026;

  // Call make(): the menu becomes its items' delegate.
  static Ptr make(const platform::Rect& frame, const std::vector<FanMenuItem::Ptr>& menus, const std::string& fromCtrl);
  std::string className() const override { return "FanMenu"; }

  const std::vector<FanMenuItem::Ptr>& menusArray() const { return menusArray_; }
  void setMenusArray(const std::vector<FanMenuItem::Ptr>& menus);
  const FanMenuItem::Ptr& addButton() const { return addButton_; }
  bool isExpanding() const { return steps_.isExpanding(); }
  void setExpanding(bool expanding);
  const FanMenuSteps& steps() const { return steps_; }
  ~FanMenu() override;
  bool isStepping() const { return timer_ != nullptr; }
  void change(const std::string& name);
  std::weak_ptr<FanMenuDelegate> delegate;

  bool pointInside(platform::Point point) const override;
  void touchesBegan(const platform::Touches& touches) override;
  void fanMenuItemTouchesBegan(FanMenuItem& item) override;
  void fanMenuItemTouchesEnd(FanMenuItem& item) override;

  explicit FanMenu(const platform::Rect& frame);

 private:
  void placeItems(const std::vector<FanMenuItem::Ptr>& menus);
  void step();
  void flyOut(FanMenuItem& item);
  void flyHome(FanMenuItem& item);

  std::vector<FanMenuItem::Ptr> menusArray_;
  FanMenuItem::Ptr addButton_;
  FanMenuSteps steps_;
  std::shared_ptr<platform::Timer> timer_;
};

// The blow-up and shrink animations of a chosen and the other items.
platform::LayerAnimation::Ptr fanBlowupAnimation(platform::Point at);
platform::LayerAnimation::Ptr fanShrinkAnimation(platform::Point at);

}  // namespace nimbra::contacts
