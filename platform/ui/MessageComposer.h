#pragma once
// The phone's text-message composer: a screen that shows the recipients and
// the body, lets the user send or cancel, and reports how it ended.
//
// The desktop host shows one through its device services (installPresenter).
// Headless there is none unless a test says the device can compose
// (setAvailable): compositions are then recorded, and a test ends the one
// shown with finish(). Where none can compose, canSendText() answers false
// and callers fall back to the "sms:" link.
//
// Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MessageComposition {
  std::vector<std::string> recipients;
  std::string body;
  friend bool operator==(const MessageComposition&, const MessageComposition&) = default;
};

// As the composer reports it: 0 cancelled, 1 sent, 2 failed; where the
// composer does not send itself (the desktop), 3 handed over to the program
// that sends text messages there, 4 not possible here (no such program).
enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2, HandedOver = 3, NotPossible = 4 };

class MessageComposer {
 public:
  using Done = std::function<void(MessageComposeResult)>;
  using Presenter = std::function<void(const MessageComposition&, Done done)>;

  static bool canSendText();
  // Shows the composer; `done` is called once, on the main thread. Where
  // none can compose, `done` is never called and false is answered.
  static bool compose(MessageComposition composition, Done done);

  // The desktop host's composer (null: none).
  static void installPresenter(Presenter presenter);
  // Headless: whether the device composes (compositions are recorded).
  static void setAvailable(bool available);
  static const std::vector<MessageComposition>& composed();
  // Headless: the composer shown ends with `result`; false when none is shown.
  static bool finish(MessageComposeResult result);
  static void reset();
};

}  // namespace platform
