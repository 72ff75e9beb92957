#pragma once
// The main title bar of the screens: a blue row 44 high with a left control
// (tag 1), a centred white title (tag 3, only for a non-empty title) and an
// optional right control (tag 2). On systems from 7 on the first two forms
// also paint the 20-point strip behind the status bar.
//
// The drawer form carries the two drawer buttons: they open or close the
// side panels of the drawer container (services::SideDrawer) through
// navClick. The other forms send their taps to the screen's action; the
// screen is the target by what its action captures. The first form falls
// back to navClick when given no action.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra {

// For the host's own use; the bar itself never calls it.
class MyNavBarDelegate {
 public:
  virtual ~MyNavBarDelegate() = default;
  virtual void navLeftBtnClick() {}
  virtual void navRightBtnClick() {}
  virtual void closeKeyBoard() {}
};

class MyNavBar : public platform::View {
 public:
  using Ptr = std::shared_ptr<MyNavBar>;
  using Action = std::function<void(platform::Control& sender)>;
  static constexpr int64_t kLeftTag = 1;
  static constexpr int64_t kRightTag = 2;
  static constexpr int64_t kTitleTag = 3;

  // First form: `leftImage` or, when null, a back button at the left; a
  // right image button only with `rightImage`. No action: navClick.
  static Ptr initWithFrame(const platform::Rect& frame, platform::Image::Ptr leftImage,
                           platform::Image::Ptr rightImage, const std::string& title, Action click);
  // Drawer form: "leftbar" and "rightbar" buttons, both dispatched by navClick.
  static Ptr initWithFrame(const platform::Rect& frame, const std::string& title);
  // Back-bar form: no strip on any system, the row at the top; a back
  // button and, with `isHaveRight`, the confirm button. The action as given.
  static Ptr initWithBackBarFrame(const platform::Rect& frame, const std::string& title, Action click,
                                  bool isHaveRight);
  // A blue bar (0, 0, SW, 64) with its controls 20 points down.
  static Ptr initWithBackBarTitle(const std::string& title, Action click, bool isHaveRight);
  static Ptr initWithLeftImage(platform::Image::Ptr leftImage, platform::Image::Ptr rightImage,
                               const std::string& title, Action click);

  // Systems from 7 on: a blue strip (0, 0, SW, 20) added to `view` and
  // answered; before: nothing, null.
  static platform::View::Ptr createStatusBarForView(const platform::View::Ptr& view);

  // For a screen its container already places below the status bar, with
  // the strip painted by the container: the bar becomes its title row only
  // (strip gone, row at the top, 44 high). Otherwise the row sat 20 points
  // down inside a 44-point bar and whatever lies under the bar covered the
  // lower half of its buttons.
  void dropStatusStrip();

  // The drawer buttons: with both panels closed tag 1 opens the left one and
  // tag 2 the right one; with a panel open either closes it. Then editing
  // ends in the drawer's centre screen. Without a drawer nothing happens.
  void navClick(platform::Control& sender);
  // The same for a button of that tag.
  void navClick(int64_t tag);

  explicit MyNavBar(const platform::Rect& frame);
  std::string className() const override { return "MyNavBar"; }

  // The drawer's open flag as read at the last tap.
  bool isNavClick = false;
  std::weak_ptr<MyNavBarDelegate> delegate;

  // The parts (null when the form has none).
  platform::View::Ptr statusStrip;
  platform::View::Ptr rowView;
  std::shared_ptr<platform::Button> leftControl, rightControl;
  std::shared_ptr<platform::Label> titleLabel;

 private:
  enum class Left { Image, Back };
  enum class Right { None, Image, Confirm };
  struct Form {
    bool strip = false;     // paint the status strip (systems from 7 on)
    bool onRow = true;      // controls in a row view, else on the bar at y 20
    Left left = Left::Back;
    platform::Image::Ptr leftImage;
    Right right = Right::None;
    platform::Image::Ptr rightImage;
    platform::EdgeInsets rightInsets{9, 17, 9, 17};
  };
  void build(const Form& form, const std::string& title, Action click);
  void connect(const std::shared_ptr<platform::Button>& button, const Action& click);

  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra
