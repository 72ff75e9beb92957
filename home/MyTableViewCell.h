#pragma once
// The table cell of the people lists: colleagues in the address book (a
// full row, type 1, and a compact row, type 2) and the people one follows
// on the micro-blog (type 4). A leftward swipe slides the row's content
// aside and reveals an action bar behind it: call, SMS, chat, mail and a
// schedule entry for a colleague (the contacts subsystem's person actions),
// or one button that adds or cancels the attention for a micro-blog user.
// Only one cell of a list is open at a time; the list closes its open
// cells when it disappears.
//
// The avatar and the separator line lie on the cell above the content and
// stay where they are while it slides; the avatar has tag 6, so lists can
// reset it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/services/Contacts.h"
#include "home/services/Directory.h"
#include "home/services/MicroBlog.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/TableView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class ViewController;
}  // namespace platform

namespace nimbra {

class MyTableViewCell : public platform::TableViewCell, public platform::GestureRecognizerDelegate {
 public:
  using Ptr = std::shared_ptr<MyTableViewCell>;

  // The cells of one list that were ever opened (held weakly: a list's
  // cells go with it).
  class CellSet {
   public:
    void add(const Ptr& cell);
    bool contains(const MyTableViewCell* cell) const;
    // The cells still alive, in the order they joined.
    std::vector<Ptr> cells() const;

   private:
    std::vector<std::weak_ptr<MyTableViewCell>> cells_;
  };

  // Row kinds of addcontentWithType.
  enum Type { kPersonRow = 1, kCompactPersonRow = 2, kAttentionRow = 4 };
  // Directions of _slideInContentViewFromDirection and lastDirection.
  enum Direction { kRight = 1, kLeft = 2 };
  static constexpr int kAvatarTag = 6;
  static constexpr int kAttentionLabelTag = 311;
  static constexpr int kAttentionImageTag = 312;
  // Button tags of the person bar.
  static constexpr int kCallTag = 21, kSMSTag = 22, kChatTag = 114, kMailTag = 115, kScheduleTag = 113;
  static constexpr double kSlideSeconds = 0.1;
  static constexpr double kBounce = 5;
  // How far a release must have gone to open the cell.
  static constexpr double kOpenDistance = 60;

  // Builds the cell (a shared pointer must own it before its views and
  // gesture are made).
  static Ptr initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier);
  MyTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
  std::string className() const override { return "MyTableViewCell"; }

  // ---- Set by the list before addcontentWithType ----
  QuelorPersonModePtr person;                               // types 1 and 2
  std::shared_ptr<services::AttentionModel> attentionModel;  // type 4
  std::shared_ptr<CellSet> cellSet;                          // one per list
  std::weak_ptr<platform::ViewController> currentViewController;

  // Fills the cell from `person` (1 full row, 2 compact row) or
  // `attentionModel` (4) and builds its action bar; other values do
  // nothing. The content keeps its open or closed position.
  void addcontentWithType(int type);
  void layoutBottomView(int layout);
  void layoutWeiboBottomView();

  // Closes the cell (the bounce goes right for kRight, left otherwise);
  // nothing when it is at rest.
  void _slideInContentViewFromDirection(int direction);
  // Opens the cell, closing the other open cells of its set.
  void _slideOutContentViewInDirection();

  // ---- Targets ----
  void panGestureHandle(platform::PanGestureRecognizer& pan);
  // The cell's own pan begins only for a movement more horizontal than
  // vertical, so a vertical drag scrolls the list.
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  void btnClick(platform::Button& button);
  void weiboBtnClick(platform::Button& button);

  void layoutSubviews() override;

  // ---- State ----
  // 1 while the content covers the bar (closed), 0 once opened.
  int cellStatus = 1;
  std::shared_ptr<services::CallORMessage> callSomeBody;
  std::shared_ptr<platform::PanGestureRecognizer> panGesture;
  double originalCenter = 0;
  double offSetX = 0;
  double initialTouchPositionX = 0;
  double initialHorizontalCenter = 0;
  int lastDirection = 0;

  std::shared_ptr<platform::Label> nameLael, titleLael, subCompanyNameLael, departmnetNameLael;
  platform::View::Ptr line;
  // The avatar (tag 6).
  std::shared_ptr<platform::ImageView> avatarView;
  platform::View::Ptr bottomRightView;

 private:
  void build();
  Ptr self();
  services::PersonFields personFields() const;
  void loadAvatar(const std::string& path);
  void slideContent(double centerX, double duration, platform::AnimationCurve curve,
                    std::function<void()> then);
  void showAttention(bool followed);

  platform::SubscriptionSet buttonActions_;
  platform::Subscription panAction_;
};

}  // namespace nimbra
