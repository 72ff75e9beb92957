/*
 * Puts two kinds of screen over the host: an image picker and the attachment viewer. A photo
 * request runs from serve() through the picker's delegate calls to a background task that prepares
 * the bytes, and the reply posts them as a notification. The host, the service and its stopped
 * state are checked again in the reply, as each may have changed meanwhile.
 */
#include "home/hub/PhotoService.h"

#include <string>

#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::hub {

using platform::Value;

// ---------------------------------------------------------------------------
// Photo for the module conversation

void PhotoService::serve(const PageRequest& request) {
  using Source = platform::ImagePickerSourceType;
  const std::string source = textIn(request.info, "source");
  Source type;
  if (source == "camera") {
    type = Source::Camera;
  } else if (source == "library") {
    type = Source::PhotoLibrary;
  } else {
    // An unknown source, or a missing one, which textIn() reads as "", leaves the state untouched.
    return;
  }
  open_ = true;
  auto host = host_.lock();
  if (!host) return;
  if (!platform::ImagePickerController::isSourceTypeAvailable(type)) {
    // A desktop has a camera only when told: say so and how, at once,
    // rather than leave the conversation's tap unanswered.
    platform::ImagePickerController::showNoCameraAlert();
    return;
  }
  auto picker = std::make_shared<platform::ImagePickerController>(type);
  // The delegate call below reads only the edited image, so editing has to be on.
  picker->allowsEditing = true;
  picker->setDelegate(weak_from_this());
  picker->view()->setTag(kPickerTag);
  picker_ = picker;
  host->presentViewController(picker, true);
}

void PhotoService::didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) {
  // Dismissed before the reset, as picker_ may be the last owner of the object behind this
  // reference.
  picker.dismissViewController(true);
  picker_.reset();
  if (!media.editedImage || !prepare_) return;
  // Scaling and compressing a large photo takes a while: off the main thread.
  std::weak_ptr<PhotoService> weak = weak_from_this();
  // The task captures its inputs by value and touches no member, so the service may go while it
  // runs.
  platform::postTaskAndReply(
      nullptr,
      [image = media.editedImage, screenHeight = platform::Screen::height(), prepare = prepare_] {
        return prepare(image, screenHeight);
      },
      [weak](std::string jpeg) {
        auto me = weak.lock();
        // A null service gives a null host, so the test of host below also guards the reads
        // through me.
        auto host = me ? me->host_.lock() : nullptr;
        if (!host || me->stopped_ || jpeg.empty()) return;
        me->open_ = false;
        Value info = Value::object();
        // Stored as binary because image bytes need not be valid text.
        info["imageData"] = Value::binary(Value::binary_t::container_type(jpeg.begin(), jpeg.end()));
        platform::NotificationCenter::defaultCenter().post(services::notification::kGetImageFromMain, host.get(),
                                                           info);
      });
}

void PhotoService::didCancel(platform::ImagePickerController& picker) {
  picker.dismissViewController(true);
  picker_.reset();
}

// ---------------------------------------------------------------------------
// Attachment viewer

std::vector<std::string> AttachmentService::requests() const {
  return {services::notification::kShowAttachmentByWeb};
}

void AttachmentService::serve(const PageRequest& request) {
  auto host = host_.lock();
  auto viewer = platform::ClassRegistry::shared().create<services::DocumentViewer>(
      services::classname::kDocumentsViewController);
  if (!viewer || !host) return;
  viewer->setDownloadDict(request.info);
  // The viewer becomes the root of a navigation controller of its own, separate from any the host
  // is in.
  host->presentViewController(platform::NavigationController::withRoot(viewer->viewController()), true);
}

}  // namespace nimbra::hub
