/*
 * Ties one handler to a fixed list of notification names: the constructor walks the list and keeps
 * one main-thread observation per name in the object's set.
 */
#include "home/hub/LoginNotifications.h"

#include <utility>

#include "core/Services.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "platform/base/NotificationCenter.h"

namespace nimbra::hub {

const std::vector<std::string>& LoginNotifications::names() {
  namespace n = services::notification;
  // Built on the first call and kept for the whole run, so the returned reference stays valid. A
  // name listed twice would be registered twice.
  static const std::vector<std::string> names = {
      n::kPaletteVCForOld, n::kRefreshViewByList, n::kShowAttachmentByWeb, n::kRefreshListByWeb,
      n::kRefreshViewByDetail, n::kRefreshTitleBtnByDetail, n::kShowLoading, n::kHideLoading,
      n::kShowPalette, n::kProcessPalette, n::kShowSpeech, n::kPlaySpeech,
      n::kProcessSpeech, n::kHideSpeech, n::kShowGetGps, n::kShowMapView,
      n::kShowGetQRCode, n::kLeftBtnCall, n::kShowPushMessage, n::kLogout,
  };
  return names;
}

// Each observation keeps its own copy of the handler: a handler that ends
// the observations (the logout) finishes its call.
LoginNotifications::LoginNotifications(Handler handler) {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const std::string& name : names()) {
    // The posted name travels with its userInfo, since the one handler serves all twenty names and
    // tells them apart by it.
    observations_ += center.observeOnMainThread(
        name, [handler](const platform::Notification& note) { handler(note.name, note.userInfo); });
  }
}

}  // namespace nimbra::hub
