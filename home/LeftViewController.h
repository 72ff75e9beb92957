#pragma once
// The module menu in the drawer's left panel: the server's modules in the
// order of the login reply, as a list or as a grid of circle buttons, each
// with its unread count, and a Home button at the bottom.
//
// A press opens the module in the drawer's centre by its "component": the
// schedule (4), the micro-blog (11), the chat home (12, when the server
// allows chat) and server pages (13, below 1, above 16) in the module
// container; Home shows a new work centre; every other module goes to the
// main screen hub. The pressed entry is marked (and, in the grid, drawn
// with a turning ring at the next opening of the panel), except while the
// work centre is the centre.
//
// Counts are asked at every opening of the panel (a module count per
// module, by the menu's CentreModel) and shown as they come; the chat
// entry shows the chat engine's own unread total instead of the server's.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/centre/CentreModel.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Control;
class ImageView;
class PageControl;
class ShapeLayer;
}  // namespace platform

namespace nimbra {

class LeftViewController : public platform::ViewController,
                           public services::LeftMenu,
                           public platform::ScrollViewDelegate {
 public:
  // Tags.
  static constexpr int kFirstEntryTag = 101;
  static constexpr int kIconTag = 1;
  static constexpr int kCircleTag = 2;
  static constexpr int kDotViewTag = 3;
  static constexpr int kBadgeTag = 11;
  static constexpr int kScrollTag = 7;
  static constexpr int kHintDownTag = 241;
  static constexpr int kHintUpTag = 242;
  // The chat module's code and the alert shown when the server has no chat.
  static constexpr const char* kChatModule = "12";
  static constexpr const char* kChatRefusedKey =
      "Temporary does not support the original WeChat, please update the new version";
  // The note for an entry whose screen this client does not have yet,
  // after the entry's label.
  static constexpr const char* kNotBuiltKey = "ModuleNotInThisVersion";
  // The menu layout in the private key-value cache (the drawer reads it
  // too, for how far the centre moves aside).
  static constexpr const char* kMenuTypeKey = "leftnavmenutype";
  static constexpr const char* kMenuTypeList = "listnavmenu";
  static constexpr const char* kMenuTypeGrid = "sudokunavmenu";

  LeftViewController();
  ~LeftViewController() override;
  std::string className() const override { return "LeftViewController"; }

  void viewDidLoad() override;

  // ---- services::LeftMenu ---------------------------------------------------
  // 1 the list, 2 the grid; keeps the chosen entry marked.
  void changeLeftNavViewWithYType(int type) override;

  // At every opening of the panel (and when a push came): asks the counts
  // of every module again; counts still out from before are dropped.
  void loadAllBadge(bool reload) override;
  // The badge of the entry of `module` shows `unread` ("99+" from 100;
  // none for no count); the chat's entry shows the chat engine's total
  // whatever the server counted. An entry not in the menu changes nothing.
  void showBadge(const platform::Value& module, std::optional<long long> unread);
  // "addBadgeView" from the chat engine: the chat entry's count.
  void addBadgeView();

  void btnClick(platform::Control& sender);
  void moduleClick(const platform::Value& entry);
  void changeChoosenStatusWithTag(int tag);
  void resetCurruentMenuItem();
  // After the drawer started to open the panel: the ring of the chosen grid
  // entry.
  void beginToRound();

  // ---- Working parts of the two layouts -------------------------------------
  void hintButtonClick(platform::Control& sender);
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void roundBtnClick(platform::Control& sender);
  void circleBeginToRoundWithLayer(const std::shared_ptr<platform::ShapeLayer>& layer);
  void startDotAnim();
  // The ring's stroke animation ended: the turning dot goes.
  void animationDidStop(platform::LayerAnimation& animation, bool finished);
  void addLayerWithButton(const std::shared_ptr<platform::Button>& button);

  std::shared_ptr<platform::ScrollView> loadNavigationListMenuView();
  std::shared_ptr<platform::ScrollView> loadNavigationSudokuMenuView();
  std::shared_ptr<platform::Button> createListButtonWithFrame(const platform::Rect& frame, const std::string& title);
  std::shared_ptr<platform::Button> createSudokuButtonWithFrame(const platform::Rect& frame, const std::string& title);
  platform::View::Ptr createBottomView();
  std::shared_ptr<platform::Button> createBottomButtonWithImageName(const std::string& imageName,
                                                                    const std::string& title,
                                                                    const platform::Rect& frame);

  // ---- State, for the screens that read it and for tests --------------------
  int moduleCount() const { return moduleCount_; }
  int type() const { return type_; }
  int weixinTag() const { return weixinTag_; }
  // The chat module's entry (null when the login has none).
  const platform::Value& weixinModuleConfig() const { return weixinModuleConfig_; }
  std::shared_ptr<platform::Button> currentButton() const { return currentButton_; }
  std::shared_ptr<platform::ScrollView> navScrollView() const { return navScrollView_; }
  std::shared_ptr<platform::Button> hintButton() const { return hintButton_; }
  std::shared_ptr<platform::PageControl> pageControl() const { return pageControl_; }
  platform::View::Ptr bottomView() const { return bottomView_; }
  // The entry button of a tag (null when none).
  std::shared_ptr<platform::Button> entryButton(int tag) const;

  // The main screen's pixel size is 640 × 1136 (the tall phone).
  static bool isTallScreen();

 private:
  static platform::Value modules();
  void markChosen(const std::shared_ptr<platform::Button>& sender);
  void setIcon(const std::shared_ptr<platform::ImageView>& icon, const platform::Value& entry);

  void connect(const std::shared_ptr<platform::Control>& control,
               void (LeftViewController::*action)(platform::Control&));
  bool centreIsWorkCentre() const;

  int moduleCount_ = 0;
  int weixinTag_ = 0;
  platform::Value weixinModuleConfig_;
  std::shared_ptr<platform::Button> currentButton_;
  std::shared_ptr<platform::ScrollView> navScrollView_;
  std::shared_ptr<platform::Button> hintButton_;
  std::shared_ptr<platform::PageControl> pageControl_;
  int type_ = 1;
  platform::View::Ptr bottomView_;
  platform::View::Ptr background_;
  std::vector<std::shared_ptr<platform::Button>> entries_;
  platform::Subscription badgeObserver_;
  // The module counts and their calls.
  centre::CentreModel badges_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra
