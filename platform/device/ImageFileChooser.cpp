#include "platform/device/ImageFileChooser.h"

#include "platform/base/RunLoop.h"

namespace platform {

namespace {
ImageFileChooser::Handler& handler() {
  static ImageFileChooser::Handler h;
  return h;
}
}  // namespace

void ImageFileChooser::install(Handler h) {
  assertMainThread("ImageFileChooser::install");
  handler() = std::move(h);
}

bool ImageFileChooser::isInstalled() { return static_cast<bool>(handler()); }

bool ImageFileChooser::choose(Done done) {
  assertMainThread("ImageFileChooser::choose");
  if (!handler()) return false;
  // A copy runs: the chooser may be replaced while it is open.
  Handler h = handler();
  h(std::move(done));
  return true;
}

}  // namespace platform
