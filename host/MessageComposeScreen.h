#pragma once
// The desktop's text-message composer, drawn inside the phone's screen (a
// screen presented over whatever is shown, as the phone's own composer is):
// the recipients, the text to edit, Cancel and Send.
//
// A desktop sends no text messages itself. Send hands the message to the
// program the desktop keeps for "sms:" links (HandOver) and reports it
// handed over; where there is none, it reports that, stays open with the
// words that say the message was not sent, and keeps the text to copy
// (Send is then off; Cancel, now Close, closes it). `done` is called once,
// on the main thread: Cancelled, HandedOver or NotPossible, never Sent.
//
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace host {

class MessageComposeScreen : public platform::ViewController {
 public:
  // Gives the message to the desktop's program for "sms:" links; `handed`
  // (once, on the main thread) says whether a program took it.
  using HandOver = std::function<void(const platform::MessageComposition&, std::function<void(bool handed)>)>;

  MessageComposeScreen(platform::MessageComposition message, platform::MessageComposer::Done done, HandOver handOver);
  ~MessageComposeScreen() override;
  std::string className() const override { return "MessageComposeScreen"; }

  // Presents a composer over the key window's top screen; false when there
  // is no window to show it in (`done` is then called with NotPossible).
  static bool present(platform::MessageComposition message, platform::MessageComposer::Done done, HandOver handOver);

  void viewDidLoad() override;

  const std::shared_ptr<platform::Button>& sendButton() const { return send_; }
  const std::shared_ptr<platform::Button>& cancelButton() const { return cancel_; }
  const std::shared_ptr<platform::TextView>& bodyView() const { return body_; }
  const std::shared_ptr<platform::Label>& notice() const { return notice_; }

 private:
  void send();
  void cancel();
  void end(platform::MessageComposeResult result);

  platform::MessageComposition message_;
  platform::MessageComposer::Done done_;
  HandOver handOver_;
  bool handing_ = false;
  std::shared_ptr<platform::Button> send_, cancel_;
  std::shared_ptr<platform::TextView> body_;
  std::shared_ptr<platform::Label> notice_;
  std::vector<platform::Subscription> actions_;
};

}  // namespace host
