#pragma once
// The catalogue of a reviewed document: the floating button that opens and
// closes it, and the strip of page thumbnails in groups of ten with a tile
// for the group before and the group after. It lays out what PdfPager and
// ReviewModel say and hands presses back through its actions.
//
// Thumbnails are drawn on the "pdf thumbnails" queue and put on their
// tiles on the main thread. Each group's drawing reads the document from
// bytes of its own (so no document the review releases is ever read from
// another thread), stops between pages when another group is asked for,
// and its pictures only land on the group that asked for them.
//
// Main thread only (but for the drawing it starts).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "handwriting/PdfPager.h"
#include "handwriting/ReviewModel.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace nimbra::handwriting {

class PdfCatalogue : public std::enable_shared_from_this<PdfCatalogue> {
 public:
  struct Actions {
    std::function<void()> pressed;                                // the catalogue button
    std::function<void(platform::GestureRecognizer&)> dragged;    // a pan on it
    std::function<void(int buttonTag)> tile;                      // a button of the strip
  };
  static std::shared_ptr<PdfCatalogue> make(Actions actions);
  explicit PdfCatalogue(Actions actions);  // use make

  // Puts the button (each build) and the strip (created once) into `parent`.
  void build(platform::View& parent, const ReviewModel& model);
  // The button's frame, picture and visibility and the strip's place.
  void show(const ReviewModel& model, bool animated);
  // The strip for the pager's group: every tile made anew, scrolled back to
  // its start.
  void rebuild(const PdfPager& pager);
  // The shown page's tile framed red, the others black.
  void markShown(const PdfPager& pager);
  // Draws the thumbnails of `pages` from `document` (the file's bytes).
  void drawThumbnails(std::shared_ptr<const std::string> document, std::vector<int> pages);
  // Stops the drawing under way; its pictures go nowhere.
  void stopThumbnails();

  // ---- Parts, for tests ----
  const std::shared_ptr<platform::View>& catalogView() const { return catalogView_; }
  const std::shared_ptr<platform::Button>& catalogButton() const { return catalogButton_; }
  const std::shared_ptr<platform::ScrollView>& previewView() const { return previewView_; }
  // The picture tile of `page` (null when the strip has none).
  std::shared_ptr<platform::ImageView> tileOf(int page) const;
  // Groups whose thumbnails are being drawn.
  int thumbnailsDrawing() const { return drawing_; }

 private:
  Actions actions_;
  std::shared_ptr<platform::View> catalogView_;
  std::shared_ptr<platform::ImageView> catalogImage_;
  std::shared_ptr<platform::Button> catalogButton_;
  std::shared_ptr<platform::ScrollView> previewView_;
  platform::SubscriptionSet controls_;
  platform::SubscriptionSet tileControls_;
  std::shared_ptr<std::atomic<bool>> stop_;
  uint64_t generation_ = 0;
  uint64_t slides_ = 0;
  int drawing_ = 0;
};

}  // namespace nimbra::handwriting
