/*
 * Builds the composer's views in code and turns its two buttons into a single outcome for the
 * caller. Control runs from present() to viewDidLoad(), and then a tap leads to send() or
 * cancel(). Each path that reports an outcome through done_ first swaps it for null, so an empty
 * done_ means there is nothing left to report. The button handlers and the hand-over answer hold
 * the screen weakly, so a late call on a screen that is gone does nothing.
 */
#include "host/MessageComposeScreen.h"

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Window.h"

namespace host {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kBarHeight = 44;

std::shared_ptr<platform::Button> barButton(const std::string& title, Rect frame, Color colour) {
  auto b = platform::Button::create(platform::ButtonType::Custom);
  b->setFrame(frame);
  b->setTitle(title);
  b->setTitleColor(colour);
  b->setTitleColor(Color::lightGray(), platform::ControlState::Disabled);
  b->titleLabel()->setFont(Font::systemFont(16));
  return b;
}

}  // namespace

MessageComposeScreen::MessageComposeScreen(platform::MessageComposition message, platform::MessageComposer::Done done,
                                           HandOver handOver)
    : message_(std::move(message)), done_(std::move(done)), handOver_(std::move(handOver)) {}

MessageComposeScreen::~MessageComposeScreen() {
  // Gone without an end (its window went): cancelled.
  if (done_) std::exchange(done_, nullptr)(platform::MessageComposeResult::Cancelled);
}

bool MessageComposeScreen::present(platform::MessageComposition message, platform::MessageComposer::Done done,
                                   HandOver handOver) {
  auto window = platform::Window::keyWindow();
  auto top = window ? window->topViewController() : nullptr;
  // No screen exists yet to report through, so done is called right here, before present()
  // returns.
  if (!top) {
    if (done) done(platform::MessageComposeResult::NotPossible);
    return false;
  }
  // Must be owned by a shared_ptr: viewDidLoad() and send() call shared_from_this().
  auto screen = std::make_shared<MessageComposeScreen>(std::move(message), std::move(done), std::move(handOver));
  return top->presentViewController(screen, true);
}

void MessageComposeScreen::viewDidLoad() {
  const Rect bounds = view()->bounds();
  const double w = bounds.width();
  view()->setBackgroundColor(Color::white());
  // The screen owns the buttons, so a strong pointer in their handlers could keep the screen alive
  // through itself.
  std::weak_ptr<MessageComposeScreen> weak = std::static_pointer_cast<MessageComposeScreen>(shared_from_this());

  auto bar = std::make_shared<platform::View>(Rect(0, 0, w, kBarHeight));
  bar->setBackgroundColor(Color::rgb255(245, 245, 245));
  // 80 points stay free on each side for the buttons: at a width of 320 the title spans 80 to 240,
  // Cancel 4 to 80 and Send 240 to 316.
  auto title = std::make_shared<platform::Label>(Rect(80, 0, w - 160, kBarHeight));
  title->setText(platform::localizedString("New text message"));
  title->setFont(Font::systemFont(17));
  title->setTextAlignment(platform::TextAlignment::Center);
  bar->addSubview(title);
  const Color blue = Color::rgb255(0, 122, 255);
  cancel_ = barButton(platform::localizedString("Cancel"), Rect(4, 0, 76, kBarHeight), blue);
  send_ = barButton(platform::localizedString("Send"), Rect(w - 80, 0, 76, kBarHeight), blue);
  actions_.push_back(cancel_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->cancel();
      },
      platform::ControlEvent::TouchUpInside));
  actions_.push_back(send_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->send();
      },
      platform::ControlEvent::TouchUpInside));
  bar->addSubview(cancel_);
  bar->addSubview(send_);
  auto line = std::make_shared<platform::View>(Rect(0, kBarHeight - 0.5, w, 0.5));
  line->setBackgroundColor(Color::lightGray());
  bar->addSubview(line);
  view()->addSubview(bar);

  std::string recipients;
  for (const auto& r : message_.recipients) recipients += (recipients.empty() ? "" : ", ") + r;
  std::string to = platform::localizedString("MessageRecipients");
  // Only the first placeholder is filled; a translation without one is shown as it is, with no
  // recipients.
  if (const auto at = to.find("%@"); at != std::string::npos) to.replace(at, 2, recipients);
  auto toLabel = std::make_shared<platform::Label>(Rect(12, kBarHeight + 8, w - 24, 24));
  toLabel->setText(to);
  toLabel->setFont(Font::systemFont(14));
  view()->addSubview(toLabel);

  body_ = std::make_shared<platform::TextView>(Rect(8, kBarHeight + 40, w - 16, 180));
  body_->setFont(Font::systemFont(15));
  body_->setText(message_.body);
  body_->layer().borderWidth = 0.5;
  body_->layer().borderColor = Color::lightGray();
  view()->addSubview(body_);

  // The text view ends at 44 + 40 + 180 = 264, so the notice starts 8 points below it, at 272.
  notice_ = std::make_shared<platform::Label>(Rect(12, kBarHeight + 228, w - 24, 80));
  notice_->setNumberOfLines(0);
  notice_->setFont(Font::systemFont(14));
  notice_->setTextColor(Color::rgb255(200, 40, 40));
  notice_->setHidden(true);
  view()->addSubview(notice_);
}

void MessageComposeScreen::send() {
  // handing_ stops a second hand-over while the first awaits its answer; an empty done_ stops one
  // after the outcome is reported.
  if (handing_ || !done_) return;
  handing_ = true;
  send_->setEnabled(false);
  platform::MessageComposition message = message_;
  message.body = body_->text();
  std::weak_ptr<MessageComposeScreen> weak = std::static_pointer_cast<MessageComposeScreen>(shared_from_this());
  handOver_(message, [weak](bool handed) {
    auto self = weak.lock();
    if (!self || !self->done_) return;  // cancelled meanwhile
    self->handing_ = false;
    if (handed) return self->end(platform::MessageComposeResult::HandedOver);
    // Nothing here sends it: said, and the text stays to be copied.
    if (auto done = std::exchange(self->done_, nullptr)) done(platform::MessageComposeResult::NotPossible);
    // done_ is empty by now, so a tap on Close goes through cancel() and end() without a second
    // report and just dismisses.
    self->notice_->setText(platform::localizedString("MessageNotPossibleHere"));
    self->notice_->setHidden(false);
    self->cancel_->setTitle(platform::localizedString("Close"));
  });
}

void MessageComposeScreen::cancel() { end(platform::MessageComposeResult::Cancelled); }

void MessageComposeScreen::end(platform::MessageComposeResult result) {
  // done_ is emptied before the call, so if done leads back into this method nothing is reported
  // twice.
  if (auto done = std::exchange(done_, nullptr)) done(result);
  dismissViewController(true);
}

}  // namespace host
