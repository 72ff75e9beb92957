// Handlers of the notifications by which pages and the shell ask the hub
// for services this client does not offer yet: the palette, voice clips,
// the position, maps, QR scanning and attachments, the item of a push, and
// logout. Each is reached on the main thread and does nothing more, so the
// asking page finds the feature absent.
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

void MainView::showGetQRCode(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::showGetQRCode, userInfo)) return;
}

// Also posted by the directory cache from its own threads.
void MainView::hideLoading() {
  if (!runsOnMainThread(&MainView::hideLoading)) return;
  if (loadingView_) loadingView_->setHidden(true);
  if (processView_) processView_->setHidden(true);
}

void MainView::processSpeech(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::processSpeech, userInfo)) return;
}

void MainView::hideSpeech(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::hideSpeech, userInfo)) return;
}

// ---- Observed directly: already on the main thread ----

void MainView::paletteVCForOld(const Value&) {}
void MainView::showAttachmentByWeb(const Value&) {}
void MainView::showLoading(const Value&) {}
void MainView::showPalette(const Value&) {}
void MainView::processPalette(const Value&) {}
void MainView::showSpeech(const Value&) {}
void MainView::playSpeech(const Value&) {}
void MainView::showGetGps(const Value&) {}
void MainView::showMapView(const Value&) {}

void MainView::gotoMessage() {}

}  // namespace nimbra
