#pragma once
// How the chat engine tells the user of a message received while the
// application is in the background: the host provides it (registered in
// the services registry as services::Registry::set<im::MessageNotifier>);
// the engine decides whether and what to tell, the host presents it. An
// empty slot means no notifications.
#include <string>

namespace nimbra::im {

// A notification presented at once.
struct LocalNotice {
  std::string alertAction;  // the button that opens the application
  std::string alertBody;    // "You got a message from" and the sender or room
  std::string soundName;    // "alert.wav"
  bool operator==(const LocalNotice&) const = default;
};

class MessageNotifier {
 public:
  virtual ~MessageNotifier() = default;
  // Whether the application runs in the background (the user is away):
  // only then is a received message notified.
  virtual bool inBackground() const = 0;
  virtual void present(const LocalNotice& notice) = 0;
};

}  // namespace nimbra::im
