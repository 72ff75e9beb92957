// The plus panel's "Drawing board": the handwriting palette opened on its
// free-drawing board; the drawing it hands back is sent as a picture.
#include "chat/MessageView.h"
#include "home/services/Home.h"
#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/UserDefaults.h"

namespace nimbra::chat {

void MessageView::showPintPan() {
  // The palette comes with the handwriting subsystem; without it the item
  // does nothing.
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return;
  auto controller = palette->viewController();
  if (!controller) return;
  palette->setDelegate(std::weak_ptr<services::PaletteDelegate>(self()));
  palette->setIsShowPaletteView(true);
  // The palette reads it when it opens: "1" is a conversation's board.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString("1", services::kStyleDefaultsKey);
  defaults.synchronize();
  palette_ = palette;
  (void)presentViewController(controller, true);
}

}  // namespace nimbra::chat
