/*
 * Joins a CommentDraft to the views of the comment editor. Typed and dictated words go into the
 * draft, which hands back the text and the styled ranges to show. A send goes to the draft as
 * well, and its result returns through the listener to ended(), which either keeps the screen open
 * with a message or starts the timer that tells the opener and closes. The draft and the views are
 * made in viewDidLoad, so the handlers count on a loaded view.
 */
#include "microblog/comments/WriteCommentViewController.h"

#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

WriteCommentViewController::WriteCommentViewController(CommentRequest request,
                                                       std::weak_ptr<WriteCommentDelegate> delegate)
    : request_(std::move(request)), delegate_(std::move(delegate)) {}

WriteCommentViewController::~WriteCommentViewController() {
  // Zero means no timer is pending; ended() sets it and the timer's own callback clears it.
  if (closeTimer_) platform::MainLoop::shared().cancel(closeTimer_);
}

std::shared_ptr<WriteCommentViewController> WriteCommentViewController::self() {
  // shared_from_this needs the screen to be held by a shared_ptr already, so the weak pointers are
  // taken in viewDidLoad and later, not in the constructor.
  return std::static_pointer_cast<WriteCommentViewController>(shared_from_this());
}

void WriteCommentViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double width = platform::Screen::width();
  const double height = platform::Screen::height();
  auto root = view();
  root->setFrame(Rect(0, 0, width, height));
  root->setBackgroundColor(Color::white());
  std::weak_ptr<WriteCommentViewController> weak = self();
  // The screen owns the draft, so a strong pointer in the listener would make a cycle and keep
  // both alive.
  draft_ = std::make_unique<CommentDraft>(request_, [weak](const CommentDraft::Ending& ending) {
    if (auto screen = weak.lock()) screen->ended(ending);
  });

  navBar = MyNavBar::initWithFrame(Rect(0, 0, width, 44), nullptr, platform::Image::named("sure_normal"),
                                   request_.title, [weak](platform::Control& sender) {
                                     if (auto screen = weak.lock()) screen->naviButtonClick(static_cast<int>(sender.tag()));
                                   });
  root->addSubview(navBar);

  voiceImageView = VoiceImageView::make(Rect(0, height - kPanelHeight, width, kPanelHeight));
  voiceImageView->setTarget(weak, &WriteCommentViewController::speechEndWithResult);
  lineView = std::make_shared<platform::View>(Rect(0, 0, width, 1));
  lineView->setBackgroundColor(Color::white(212.0 / 255));
  voiceImageView->addSubview(lineView);
  root->addSubview(voiceImageView);

  // Below the bar and, from system 7 on, the strip it draws above itself;
  // above where the keyboard comes.
  const double top = (platform::Screen::systemMajorVersion() >= 7 ? 20 : 0) + 44;
  // From system 7 on, top is 20 + 44 = 64; the height takes off both top and the keyboard, so the
  // last line stays clear of the keys.
  textView = std::make_shared<platform::TextView>(Rect(0, top, width, height - platform::Keyboard::kHeight - top));
  textView->setBackgroundColor(Color::clear());
  textView->setFont(platform::Font::named("MicrosoftYaHei", 14));
  textView->setDelegate(std::weak_ptr<platform::TextViewDelegate>(self()));
  root->addSubview(textView);
  showText();

  // The panel shows only while the keyboard is down.
  auto& centre = platform::NotificationCenter::defaultCenter();
  observers_ += centre.observe(platform::kKeyboardWillShowNotification, [weak](const platform::Notification&) {
    if (auto screen = weak.lock()) screen->voiceImageView->removeFromSuperview();
  });
  observers_ += centre.observe(platform::kKeyboardWillHideNotification, [weak](const platform::Notification&) {
    // The superview test keeps a hide with no show before it from adding a panel that is already
    // up.
    if (auto screen = weak.lock(); screen && !screen->voiceImageView->superview())
      screen->view()->addSubview(screen->voiceImageView);
  });
}

void WriteCommentViewController::showText() {
  // Text first: the runs are positions in the new text.
  textView->setText(draft_->text());
  textView->setTextRuns(draft_->styledRuns());
}

void WriteCommentViewController::textViewDidChange(platform::TextView& view) {
  draft_->setText(view.text());
  // The view holds the text already, so just the ranges are set again: changing a letter inside
  // the name takes its style away.
  textView->setTextRuns(draft_->styledRuns());
}

void WriteCommentViewController::speechEndWithResult(const std::string& words) {
  draft_->appendDictation(words);
  showText();
}

void WriteCommentViewController::naviButtonClick(int tag) {
  if (!draft_) return;
  if (tag == kSendTag) {
    view()->endEditing(true);
    (void)draft_->send();  // refused: said so, or a post is running already
    return;
  }
  if (!draft_->asksBeforeLeaving()) return close();
  // Both words are passed as plain buttons, with no cancel title, so Cancel is 0 and OK is 1.
  leaveAlert = platform::AlertView::make(platform::localizedString("Hints"),
                                         platform::localizedString("Give up the editor content?"),
                                         std::weak_ptr<platform::AlertViewDelegate>(self()), std::nullopt,
                                         {platform::localizedString("Cancel"), platform::localizedString("OK")});
  leaveAlert->show();
}

void WriteCommentViewController::clickedButtonAtIndex(platform::AlertView&, int index) {
  leaveAlert.reset();
  if (index == 1) close();
}

void WriteCommentViewController::ended(const CommentDraft::Ending& ending) {
  if (!ending.saved) {
    // After a lost answer the user reads what the server may have done
    // and what the next send does: the alert stays until it is read.
    if (ending.answerLost) {
      platform::AlertView::make(platform::localizedString("AnswerLost"), ending.message, {},
                                platform::localizedString("OK"))
          ->show();
      return;
    }
    if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
    return;
  }
  AlertView::alertHUDWithMessage(ending.message, view(), ending.details);
  std::weak_ptr<WriteCommentViewController> weak = self();
  closeTimer_ = platform::dispatchAfter(kCloseDelay, [weak] {
    auto screen = weak.lock();
    if (!screen) return;
    // The timer has fired, so the destructor has nothing left to cancel.
    screen->closeTimer_ = 0;
    // The opener hears before the pop, while the editor is still on the stack; the locked pointer
    // keeps the screen alive through both.
    if (auto opener = screen->delegate_.lock()) opener->writeCommentSuccess();
    screen->close();
  });
}

void WriteCommentViewController::close() {
  // Both ways of leaving end here, so dictation is stopped before the screen goes.
  if (voiceImageView) voiceImageView->serviceStop();
  if (auto nav = navigationController()) (void)nav->popViewController(true);
}

}  // namespace nimbra::microblog
