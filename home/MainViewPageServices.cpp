// Handlers of the notifications by which pages and the shell ask the hub
// for services this client does not offer yet: the item of a push and
// logout. Each is reached on the main thread and does nothing more, so the
// asking page finds the feature absent. The native services of pages are in
// MainViewNativeServices.cpp, the title buttons in MainViewTitleBar.cpp.
#include "home/MainView.h"

namespace nimbra {

using platform::Value;

// ---- services::MainScreen: called on the posting thread ----

void MainView::logout() {
  if (!runsOnMainThread(&MainView::logout)) return;
}

void MainView::showPushMessage(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::showPushMessage, userInfo)) return;
}

// ---- Observed directly: already on the main thread ----

void MainView::gotoMessage() {}

}  // namespace nimbra
