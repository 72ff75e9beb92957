#pragma once
// The sliding layer in which a chat screen hosts another screen over
// itself: the person picker (forwarding a text, adding people, choosing a
// broadcast's recipients) or a screen the picker leads to. The layer is a
// clipping view that waits just beyond the right edge of its screen, 20
// points higher than the screen's view (under the status bar as well);
// it holds at most one hosted screen, as a child view controller, and
// slides in and out in 0.3 s on the platform clock. Whenever a hosted
// screen goes, the person selection that every picker shares is cleared,
// so the next picker starts with nobody ticked.
//
// The hosting screen hears when the layer starts and stops covering it
// (it hides its input bar meanwhile).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nimbra::chat {

class PickerLayer {
 public:
  static constexpr double kSlideSeconds = 0.3;
  static constexpr double kAbove = 20;

  // `covering` hears true when a screen is hosted, false when it is gone.
  PickerLayer(platform::ViewController& owner, std::function<void(bool covering)> covering);

  // Makes the container in `parent` (the owner's view), outside its right
  // edge and above everything there.
  void install(const platform::View::Ptr& parent);
  // The owner's view changed its size: the container keeps its side.
  void resized();

  // Hosts `screen`, dropping one hosted before at once, and slides in.
  void addPopover(const std::shared_ptr<platform::ViewController>& screen);
  // Slides out (or jumps, not `animated`) and drops the hosted screen.
  void removePopoveController(bool animated);

  const platform::View::Ptr& container() const { return container_; }
  const std::shared_ptr<platform::ViewController>& hosted() const { return hosted_; }

 private:
  platform::Rect frame(bool in) const;
  void drop();

  platform::ViewController& owner_;
  std::function<void(bool)> covering_;
  platform::View::Ptr container_;
  std::shared_ptr<platform::ViewController> hosted_;
  // Which hosting a slide-out ends: a screen hosted during the slide stays.
  uint64_t hosting_ = 0;
};

}  // namespace nimbra::chat
