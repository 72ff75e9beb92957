// The native services the router calls for module pages: the voice-clip
// panel before item pages and the position for micro-blog item pages. This
// client does not offer them yet; the router's calls find nothing to do.
#include "home/MainView.h"

namespace nimbra {

void MainView::prepareSpeechPanel() {}
void MainView::startLocationManager() {}
void MainView::stopLocationManager() {}

}  // namespace nimbra
