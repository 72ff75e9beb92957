#include "workflow/parts/ProcessHost.h"

#include "platform/ui/Screen.h"

namespace nimbra::workflow {

platform::Rect ProcessHost::tabFrameIn(const ProcessHost* host) {
  if (host) return host->tabFrame();
  // Between the title bar and the operation strip.
  return platform::Rect(0, 44, platform::Screen::width(), platform::Screen::height() - 115.5);
}

}  // namespace nimbra::workflow
