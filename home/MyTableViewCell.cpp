/*
 * Draws a person row whose white content view can be swiped left to uncover a strip of action
 * buttons lying beneath it. A row is created and built once; the owner then sets its person or
 * attention record and calls addcontentWithType, which fills the labels and rebuilds the strip.
 * The pan handler moves the content view with the finger and, on release, hands over to one of the
 * two slide methods. Rows that share a cell set close each other, so opening one shuts the rest,
 * with cellStatus 0 for open and 1 for closed.
 */
#include "home/MyTableViewCell.h"

#include <cmath>
#include <utility>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "home/services/Contacts.h"
#include "home/services/Directory.h"
#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

platform::Font yaHei(double size) { return platform::Font::named("MicrosoftYaHei", size); }

std::shared_ptr<platform::Label> label(const Rect& frame, double size, int grey) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setFont(yaHei(size));
  l->setTextColor(Color::rgb255(grey, grey, grey));
  return l;
}

std::string tr(const std::string& key) { return platform::localizedString(key); }

// Runs `work` on the main thread: at once there, else queued to it.
void onMain(std::function<void()> work) {
  // On the main thread the work has finished when this returns; from another thread it runs later,
  // so callers must not count on its effect straight away.
  if (platform::isMainThread()) work();
  else platform::dispatchMain(std::move(work));
}

}  // namespace

// ---- Cell set ---------------------------------------------------------------

void MyTableViewCell::CellSet::add(const Ptr& cell) {
  // The null test has to come before contains: the lock of an expired entry yields null, which
  // would match a null cell.
  if (!cell || contains(cell.get())) return;
  cells_.push_back(cell);
}

// Compares against locked pointers, so a new row that happens to get the address of a destroyed
// one is not taken for it.
bool MyTableViewCell::CellSet::contains(const MyTableViewCell* cell) const {
  for (const auto& weak : cells_)
    if (auto c = weak.lock(); c.get() == cell) return true;
  return false;
}

// Rows that no longer exist are skipped. The result holds strong pointers, so the rows in it stay
// alive while the caller walks through them.
std::vector<MyTableViewCell::Ptr> MyTableViewCell::CellSet::cells() const {
  std::vector<Ptr> out;
  for (const auto& weak : cells_)
    if (auto c = weak.lock()) out.push_back(std::move(c));
  return out;
}

// ---- Creation ---------------------------------------------------------------

MyTableViewCell::MyTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {}

MyTableViewCell::Ptr MyTableViewCell::initWithStyle(platform::TableViewCellStyle style,
                                                    const std::string& reuseIdentifier) {
  // Building is a separate step because it calls self(), and shared_from_this works only once a
  // shared_ptr owns the object, which is not yet so in the constructor.
  auto cell = std::make_shared<MyTableViewCell>(style, reuseIdentifier);
  cell->build();
  return cell;
}

MyTableViewCell::Ptr MyTableViewCell::self() {
  return std::static_pointer_cast<MyTableViewCell>(shared_from_this());
}

// Makes the parts that stay for the row's whole life. What hangs on the person, the texts and the
// strip's buttons, comes later through addcontentWithType.
void MyTableViewCell::build() {
  const double w = bounds().width();
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  contentView()->setBackgroundColor(Color::white());
  cellStatus = 1;
  callSomeBody = platform::ClassRegistry::shared().create<services::CallORMessage>(services::CallORMessage::kClassName);

  line = std::make_shared<platform::View>(Rect(15, 58, w, 0.5));
  line->setBackgroundColor(Color::rgb255(212, 212, 212));
  // The separator line, like the avatar below, is added to the cell and not to the content view,
  // so it stays in place while the content slides.
  addSubview(line);
  // The x of the content view's centre when the row is closed, for instance 160 for a row 320
  // wide. The pan handler and the slide-in compare against it exactly, so a closing slide has to
  // end on this very value.
  originalCenter = std::ceil(w / 2);

  auto me = self();
  panGesture = platform::PanGestureRecognizer::make();
  // The cell owns the recognizer, so a strong pointer in the handler could keep the cell alive
  // through itself.
  std::weak_ptr<MyTableViewCell> weak = me;
  panAction_ = panGesture->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto cell = weak.lock()) cell->panGestureHandle(static_cast<platform::PanGestureRecognizer&>(r));
  });
  // The aliasing constructor makes a pointer to this cell's delegate part that shares ownership
  // with `me`.
  panGesture->setDelegate(std::shared_ptr<platform::GestureRecognizerDelegate>(me, this));
  platform::addGestureRecognizer(me, panGesture);

  auto content = contentView();
  nameLael = label(Rect(68, 8, 100, 25), 14, 24);
  titleLael = label(Rect(160, 8, 160, 25), 13, 130);
  subCompanyNameLael = label(Rect(68, 30, 100, 25), 11, 178);
  departmnetNameLael = label(Rect(160, 30, 160, 25), 11, 178);
  for (const auto& l : {nameLael, titleLael, subCompanyNameLael, departmnetNameLael}) content->addSubview(l);

  avatarView = std::make_shared<platform::ImageView>(Rect(15, 10, 38, 38));
  avatarView->setTag(kAvatarTag);
  avatarView->layer().cornerRadius = 18;
  avatarView->setClipsToBounds(true);
  addSubview(avatarView);

  bottomRightView = std::make_shared<platform::View>(Rect(0, 0, w, 58));
  bottomRightView->setBackgroundColor(Color::white(0.92));
  // Index 0 puts the strip behind the content view, whose opaque white hides the buttons until it
  // slides away.
  insertSubview(bottomRightView, 0);
}

void MyTableViewCell::layoutSubviews() {
  // The base lays the content view out afresh; an opened row stays open.
  const double x = contentView()->center().x;
  platform::TableViewCell::layoutSubviews();
  Point c = contentView()->center();
  // Only x is restored; y comes from the base's new layout, so a changed row height still takes
  // effect.
  contentView()->setCenter(Point(x, c.y));
}

// ---- Content ----------------------------------------------------------------

services::PersonFields MyTableViewCell::personFields() const {
  // Without a person or a directory reader every field is empty: the labels go blank and the strip
  // gets no call, SMS or mail button.
  auto reader = services::Registry::get<services::DirectoryPersons>();
  if (!person || !reader) return {};
  return reader->fields(*person);
}

void MyTableViewCell::loadAvatar(const std::string& path) {
  // An empty path leaves the avatar as it is.
  if (path.empty()) return;
  auto& data = Session::current();
  setImageWithURL(avatarView, data.textOf(data.getHeadUrlWithString(path)),
                  platform::Image::named(kDefaultAvatarImage), false, false);
}

// Expects `person`, or `attentionModel` for the attention row, to be set already, since the texts
// and the strip are read from it here. A type other than the three handled changes nothing.
void MyTableViewCell::addcontentWithType(int type) {
  if (type == kPersonRow || type == kCompactPersonRow) {
    const services::PersonFields f = personFields();
    nameLael->setText(f.name);
    nameLael->setFont(yaHei(15));
    titleLael->setText(f.title);
    subCompanyNameLael->setText(f.subCompanyName);
    departmnetNameLael->setText(f.departmnetName);
    loadAvatar(f.headUrl);
    if (type == kPersonRow) {
      layoutBottomView(1);
      return;
    }
    subCompanyNameLael->setHidden(true);
    departmnetNameLael->setHidden(true);
    nameLael->setFont(yaHei(14));
    titleLael->setFont(yaHei(12));
    avatarView->setFrame(Rect(15, 5, 30, 30));
    avatarView->layer().cornerRadius = 15;
    // Measured after the compact font is set, as the title is placed 10 points behind the end of
    // the name.
    const double nameWidth = platform::boundingSize(f.name, nameLael->font(), 1000).width;
    nameLael->setFrame(Rect(avatarView->frame().maxX() + 10, 8, nameWidth, 25));
    titleLael->setFrame(Rect(nameLael->frame().maxX() + 10, 8, 160, 25));
    line->setFrame(Rect(10, 40, bounds().width(), 0.5));
    // Has to follow the avatar's new frame, because the compact strip takes its left edge from it:
    // 15 + 30 + 25 = 70.
    layoutBottomView(2);
  } else if (type == kAttentionRow) {
    // Makes the row open less far, as its strip has a single button. At a width of 320 the
    // content's centre stops at 20 instead of -90, which leaves its right edge at 180, just where
    // the button starts.
    offSetX = 110;
    auto model = attentionModel;
    nameLael->setText(model ? model->username() : "");
    nameLael->setFont(yaHei(15));
    titleLael->setText(model ? model->jobtitle() : "");
    subCompanyNameLael->setText(model ? model->subName() : "");
    departmnetNameLael->setText(model ? model->deptName() : "");
    loadAvatar(model ? model->imageUrl() : "");
    layoutWeiboBottomView();
  }
}

// Rebuilds the strip from nothing, since the person and so the set of buttons can differ each
// time. The old buttons' subscriptions are cancelled along with their views. Layout 2 is the
// compact row; any other value gives the full-height one.
void MyTableViewCell::layoutBottomView(int layout) {
  bottomRightView->removeAllSubviews();
  buttonActions_.cancelAll();
  const services::PersonFields f = personFields();
  const NetAccess& access = NetAccess::sharedNetAccess();
  struct Action {
    int tag;
    const char* picture;
  };
  // The order here is the order on screen. A mobile number brings two buttons, an email address
  // one, and the chat and schedule buttons depend on the modules found, so there are between none
  // and five.
  std::vector<Action> actions;
  if (!f.mobile.empty()) {
    actions.push_back({kCallTag, "dianhua"});
    actions.push_back({kSMSTag, "duanxin"});
  }
  if (access.foundModuleWithModule(12)) actions.push_back({kChatTag, "weixin"});
  if (!f.email.empty()) actions.push_back({kMailTag, "youjian"});
  if (access.foundModuleWithModule(4)) actions.push_back({kScheduleTag, "daiban"});

  const int n = static_cast<int>(actions.size());
  double height = 59, pictureSize = 32, pictureTop = 13;
  double first = 80;
  // The buttons share 230 points from x = 80. Five get 46 each and end at 310; four get 57, the
  // fraction being dropped. With no buttons the test avoids a division by zero and only the
  // separator is drawn.
  int step = n > 0 ? 230 / n : 0;
  Rect separator(70, 0, 6.5, 59);
  if (layout == 2) {
    Rect bar(avatarView->frame().maxX() + 25, 0, bounds().width(), 41);
    bottomRightView->setFrame(bar);
    height = 41;
    pictureSize = 25;
    pictureTop = 8;
    first = 5;
    // The compact buttons share what is left of the screen beside the bar, less 10 points. On a
    // 320 wide screen with the bar at 70 that is 240, so five buttons get 48 each.
    step = n > 0 ? static_cast<int>(platform::Screen::width() - bar.x() - 10) / n : 0;
    separator = Rect(0, 0, 6.5, 41);
  }
  std::weak_ptr<MyTableViewCell> weak = self();
  for (int k = 0; k < n; ++k) {
    auto button = std::make_shared<platform::Button>(Rect(first + k * step, 0, step, height));
    button->setTag(actions[k].tag);
    // Centres the picture in whole points: a step of 46 and a size of 32 leave 7 on the left.
    auto picture = std::make_shared<platform::ImageView>(
        Rect((step - static_cast<int>(pictureSize)) / 2, pictureTop, pictureSize, pictureSize));
    picture->setImage(platform::Image::named(actions[k].picture));
    picture->setUserInteractionEnabled(false);  // the button takes the tap
    button->addSubview(picture);
    buttonActions_ += button->addTarget(
        [weak](platform::Control& sender) {
          if (auto cell = weak.lock()) cell->btnClick(static_cast<platform::Button&>(sender));
        },
        platform::ControlEvent::TouchUpInside);
    bottomRightView->addSubview(button);
  }
  // Lies at x = 70 of the row in both layouts, which is where the content's right edge comes to
  // rest when a 320 wide row is open.
  auto kongtiao = std::make_shared<platform::ImageView>(separator);
  kongtiao->setImage(platform::Image::named("kongtiao"));
  bottomRightView->addSubview(kongtiao);
}

// The attention row's strip: one button whose picture and label are found again by tag, so that
// showAttention can change them without a rebuild.
void MyTableViewCell::layoutWeiboBottomView() {
  bottomRightView->removeAllSubviews();
  buttonActions_.cancelAll();
  auto button = std::make_shared<platform::Button>(Rect(platform::Screen::width() - 140, 0, 140, 59));
  auto picture = std::make_shared<platform::ImageView>(Rect(20, 14, 30, 30));
  picture->setTag(kAttentionImageTag);
  picture->setUserInteractionEnabled(false);
  button->addSubview(picture);
  auto text = std::make_shared<platform::Label>(Rect(0, 0, 120, 59));
  text->setTag(kAttentionLabelTag);
  text->setTextAlignment(platform::TextAlignment::Right);
  text->setFont(yaHei(14));
  text->setTextColor(Color::black());
  text->setBackgroundColor(Color::clear());
  button->addSubview(text);
  std::weak_ptr<MyTableViewCell> weak = self();
  buttonActions_ += button->addTarget(
      [weak](platform::Control& sender) {
        if (auto cell = weak.lock()) cell->weiboBtnClick(static_cast<platform::Button&>(sender));
      },
      platform::ControlEvent::TouchUpInside);
  bottomRightView->addSubview(button);
  // Despite its name, isFoucus "1" means the person is not followed; any other value counts as
  // followed. weiboBtnClick writes the field back by the same rule.
  showAttention(!attentionModel || attentionModel->isFoucus() != "1");
}

// Shows the attention button's state: `followed` offers to cancel it.
void MyTableViewCell::showAttention(bool followed) {
  auto picture = std::dynamic_pointer_cast<platform::ImageView>(bottomRightView->viewWithTag(kAttentionImageTag));
  auto text = std::dynamic_pointer_cast<platform::Label>(bottomRightView->viewWithTag(kAttentionLabelTag));
  // The strip of a person row has neither of these tagged views, so the call does nothing there.
  if (!picture || !text) return;
  picture->setImage(platform::Image::named(followed ? "blog_cancel.png" : "blog_add.png"));
  // weiboBtnClick reads this text back to decide what a tap does, so the keys here and there must
  // stay the same.
  text->setText(tr(followed ? "Cancel attention" : "Add attention"));
}

// ---- Actions ----------------------------------------------------------------

void MyTableViewCell::btnClick(platform::Button& button) {
  if (!callSomeBody) return;  // no contacts subsystem: no person actions
  // The person and the fields are read at the tap, not when the strip was built, and the helper
  // gets the person before it is asked to act.
  callSomeBody->setPersonMode(person);
  const services::PersonFields f = personFields();
  using Call = services::CallORMessage;
  switch (button.tag()) {
    case kCallTag:
      callSomeBody->doSomethingWithString(f.mobile, Call::kCall);
      break;
    case kSMSTag:
      callSomeBody->doSomethingWithString(f.mobile, Call::kSMS);
      break;
    case kChatTag:
      // Only the chat action is given the view controller, and it has to be set before the call
      // that starts the chat.
      callSomeBody->setCurrentViewController(currentViewController);
      callSomeBody->doSomethingWithString(f.loginid, Call::kChat);
      break;
    case kMailTag:
      callSomeBody->doSomethingWithString(f.email, Call::kMail);
      break;
    case kScheduleTag:
      callSomeBody->doSomethingWithString(f.name, Call::kSchedule);
      break;
    default:
      break;
  }
}

void MyTableViewCell::weiboBtnClick(platform::Button& button) {
  auto blog = services::Registry::get<services::MicroBlog>();
  auto model = attentionModel;
  if (!blog || !model) return;
  auto text = std::dynamic_pointer_cast<platform::Label>(button.viewWithTag(kAttentionLabelTag));
  // The label on the button decides the operation, so a tap does what the person sees. Without a
  // label it counts as adding.
  const bool cancelling = text && text->text() == tr("Cancel attention");
  const std::string operation = cancelling ? "cancelAttention" : "addAttention";
  const Session& data = Session::current();
  platform::Value params = platform::Value::object();
  params["userid"] = data.login().resultServerCurrentId();
  params["blogid"] = model->userid();
  params["operation"] = operation;  // the helper adds the session key itself

  std::weak_ptr<MyTableViewCell> weak = self();
  // The record is held strongly and the row weakly: the record is updated even if the row is gone
  // by the time the reply comes.
  auto success = [weak, model, cancelling](const platform::Value& reply) {
    // Only "status" "1" changes anything; any other answer leaves the
    // button and the record as they were.
    if (!reply.is_object() || !reply.contains("status") || !reply["status"].is_string() ||
        reply["status"].get<std::string>() != "1")
      return;
    onMain([weak, model, cancelling] {
      // A successful cancel stores "1", not followed, and the button then offers to add; a
      // successful add does the reverse.
      model->setIsFoucus(cancelling ? "1" : "0");
      // A row reused for someone else meanwhile keeps showing that person.
      if (auto cell = weak.lock(); cell && cell->attentionModel == model) cell->showAttention(!cancelling);
    });
  };
  // An error is dropped without notice. As nothing was changed before the reply, the button and
  // the record still show the old state.
  blog->statusesWithSuccess(std::move(success), [](const platform::Error&) {}, std::move(params));
}

// ---- Swiping ----------------------------------------------------------------

bool MyTableViewCell::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
  // Only the row's own pan is judged; other recognizers may begin. A movement of (-12, 5) starts a
  // swipe, while (6, -9), an exact diagonal or no movement at all does not.
  if (&recognizer != panGesture.get()) return true;
  auto container = superview();
  Point t = panGesture->translationInView(container.get());
  // |x| / |y| above 1; a movement with no vertical part is horizontal.
  return std::abs(t.x) > std::abs(t.y);
}

void MyTableViewCell::panGestureHandle(platform::PanGestureRecognizer& pan) {
  auto content = contentView();
  switch (pan.state()) {
    case platform::GestureState::Began:
      // Both starting values are kept so that a drag works from wherever the content stands,
      // closed or open. The touch is measured in the cell, because the content view itself moves
      // under the finger.
      initialTouchPositionX = pan.locationInView(this).x;
      initialHorizontalCenter = content->center().x;
      break;
    case platform::GestureState::Changed: {
      const double d = initialTouchPositionX - pan.locationInView(this).x;
      // The direction is taken from where the touch began, not from the last movement: a finger
      // going back but still left of its start counts as kLeft.
      lastDirection = d > 0 ? kLeft : kRight;
      double x = initialHorizontalCenter - d;
      // Keeps the centre between -originalCenter and originalCenter plus the row's width. In a 320
      // wide row a touch going from 200 to 140 gives d = 60 and moves the centre from 160 to 100,
      // well inside -160 to 480.
      x = std::min(x, originalCenter + bounds().width());
      x = std::max(x, -originalCenter);
      const Point c = content->center();
      // A swipe can only start to the left.
      if (c.x < originalCenter || (c.x == originalCenter && lastDirection == kLeft))
        content->setCenter(Point(x, c.y));
      break;
    }
    case platform::GestureState::Ended:
    // A cancelled gesture is settled like a finished one, so the content is not left standing
    // halfway.
    case platform::GestureState::Cancelled: {
      const double t = pan.translationInView(this).x;
      const double v = pan.velocityInView(this).x;
      const bool far = (t < -kOpenDistance && lastDirection == kLeft) || (t > kOpenDistance && lastDirection == kRight);
      // Opening needs both a drag beyond kOpenDistance and a release that is not moving right. A
      // left swipe flicked back at the end, or one too short, closes the row.
      if (v <= 0 && far) _slideOutContentViewInDirection();
      else _slideInContentViewFromDirection(kLeft);
      break;
    }
    default:
      break;
  }
}

// Animates the centre's x and leaves y alone. `then` runs when the animation ends, whether or not
// it was completed, which is how the slide methods chain their steps.
void MyTableViewCell::slideContent(double centerX, double duration, platform::AnimationCurve curve,
                                   std::function<void()> then) {
  auto content = contentView();
  platform::Animation::animate(
      duration, 0, curve,
      [content, centerX] {
        Point c = content->center();
        content->setCenter(Point(centerX, c.y));
      },
      [then = std::move(then)](bool) {
        if (then) then();
      },
      {content});
}

void MyTableViewCell::_slideOutContentViewInDirection() {
  auto me = self();
  // The shared set is optional; without one the row opens and leaves the others alone. Closed rows
  // stay in the set, so cellStatus tells which of them need closing.
  if (cellSet) {
    for (const auto& other : cellSet->cells())
      if (other != me && other->cellStatus == 0) other->_slideInContentViewFromDirection(kLeft);
  }
  // For a 320 wide person row this is 160 * -0.5 - 10 = -90, a shift of 250 points that leaves the
  // content's right edge at 70.
  const double open = originalCenter * -0.5 - 10 + offSetX;
  std::weak_ptr<MyTableViewCell> weak = me;
  slideContent(open, kSlideSeconds, platform::AnimationCurve::EaseOut, [weak, open] {
    auto cell = weak.lock();
    if (!cell) return;
    // Overshoots back by kBounce and then settles at `open`. Each step starts from the end of the
    // one before and locks the row anew, so a row destroyed in between just ends the chain.
    cell->slideContent(open + kBounce, kSlideSeconds, platform::AnimationCurve::EaseIn, [weak, open] {
      if (auto c = weak.lock()) c->slideContent(open, kSlideSeconds, platform::AnimationCurve::EaseIn, nullptr);
    });
  });
  if (cellSet) cellSet->add(me);
  // Set while the slide is still running, so another row opened meanwhile already finds this one
  // open and closes it.
  cellStatus = 0;
}

void MyTableViewCell::_slideInContentViewFromDirection(int direction) {
  // A row already at rest is left alone, which spares it the bounce when a short drag ends where
  // it began.
  if (contentView()->center().x == originalCenter) return;
  cellStatus = 1;
  const double rest = originalCenter;
  // `direction` chooses only the side of the bounce; the content comes to rest at originalCenter
  // either way.
  const double bounce = direction == kRight ? kBounce : -kBounce;
  std::weak_ptr<MyTableViewCell> weak = self();
  slideContent(rest, kSlideSeconds, platform::AnimationCurve::EaseOut, [weak, rest, bounce] {
    auto cell = weak.lock();
    if (!cell) return;
    cell->slideContent(rest + bounce, kSlideSeconds, platform::AnimationCurve::EaseOut, [weak, rest] {
      if (auto c = weak.lock()) c->slideContent(rest, kSlideSeconds, platform::AnimationCurve::EaseIn, nullptr);
    });
  });
}

}  // namespace nimbra
