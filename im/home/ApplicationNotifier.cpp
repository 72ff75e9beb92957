/*
 * Asks the shared application object whether it is in the background, and copies a notice's
 * action, body and sound name into a platform notification that is presented at once.
 */
#include "im/home/ApplicationNotifier.h"

#include "platform/ui/Application.h"

namespace nimbra::im {

bool ApplicationNotifier::inBackground() const {
  return platform::Application::shared().state() == platform::ApplicationState::Background;
}

void ApplicationNotifier::present(const LocalNotice& notice) {
  platform::LocalNotification note;
  note.alertAction = notice.alertAction;
  note.alertBody = notice.alertBody;
  note.soundName = notice.soundName;
  platform::Application::shared().presentLocalNotificationNow(note);
}

}  // namespace nimbra::im
