/*
 * Shows the catalogue button and the thumbnail strip, and reports presses and drags through the
 * callbacks given at construction. Building the views comes first, since the other methods do
 * nothing useful without them. A rebuild fills the strip with blank tiles; the thumbnails are then
 * rendered on a worker queue and matched to their tiles by tag back on the main thread. Handlers
 * hold the catalogue weakly, so one that fires after its end is ignored, and two counters let a
 * late completion see that something newer has begun.
 */
#include "handwriting/PdfCatalogue.h"

#include "handwriting/PdfPages.h"
#include "handwriting/PdfQueues.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pdf.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr double kSlideSeconds = 0.3;
// Thumbnails are shown 40 × 50: drawn at twice that, never at the page's
// size, so a group of large pages costs ten small pictures.
const Size kThumbnailPixels(80, 100);

Color border(bool shown) { return (shown ? Color::red() : Color::black()).withAlpha(0.3); }

}  // namespace

// The handlers rely on weak_from_this, which gives a live pointer only when a shared_ptr owns the
// object. A catalogue made any other way would show its views but ignore each press.
std::shared_ptr<PdfCatalogue> PdfCatalogue::make(Actions actions) {
  return std::make_shared<PdfCatalogue>(std::move(actions));
}

PdfCatalogue::PdfCatalogue(Actions actions) : actions_(std::move(actions)) {}

void PdfCatalogue::build(platform::View& parent, const ReviewModel& model) {
  std::weak_ptr<PdfCatalogue> weak = weak_from_this();
  // The strip is kept from one build to the next together with its tiles. It starts hidden; show
  // reveals it.
  if (!previewView_) {
    previewView_ = std::make_shared<platform::ScrollView>(model.catalogFrame());
    previewView_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth |
                                      platform::Autoresizing::FlexibleTopMargin);
    previewView_->setBackgroundColor(Color::rgb255(210, 210, 210, 0.65));
    previewView_->setHidden(true);
  }
  parent.addSubview(previewView_);

  // The old button leaves its parent and its subscriptions are cancelled before a new one is made,
  // so repeated builds leave no second button and controls_ does not grow.
  if (catalogView_) catalogView_->removeFromSuperview();
  controls_.cancelAll();
  catalogView_ = std::make_shared<platform::View>(model.catalogButtonFrame());
  catalogView_->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin |
                                    platform::Autoresizing::FlexibleTopMargin);
  catalogImage_ = std::make_shared<platform::ImageView>(Rect(6, 6, 36, 36));
  catalogImage_->setContentMode(platform::ContentMode::ScaleAspectFill);
  catalogImage_->setTag(1);
  catalogView_->addSubview(catalogImage_);
  // The button covers exactly the picture's frame: the picture gives the look, which show changes,
  // and the button takes the touches.
  catalogButton_ = std::make_shared<platform::Button>(Rect(6, 6, 36, 36));
  catalogButton_->setTag(2);
  catalogButton_->setShowsTouchWhenHighlighted(true);
  controls_ += catalogButton_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock(); s && s->actions_.pressed) s->actions_.pressed();
      },
      platform::ControlEvent::TouchUpInside);
  catalogView_->addSubview(catalogButton_);
  auto pan = platform::PanGestureRecognizer::make();
  controls_ += pan->addTarget([weak](platform::GestureRecognizer& r) {
    if (auto s = weak.lock(); s && s->actions_.dragged) s->actions_.dragged(r);
  });
  platform::addGestureRecognizer(catalogView_, pan);
  parent.addSubview(catalogView_);
}

void PdfCatalogue::show(const ReviewModel& model, bool animated) {
  // This one test covers the strip too, because build makes the strip before the button.
  if (!catalogView_) return;
  catalogView_->setFrame(model.catalogButtonFrame());
  catalogView_->setHidden(!model.catalogButtonShown());
  catalogImage_->setImage(Image::named(model.catalogButtonImage()));
  const Rect frame = model.catalogFrame();
  const bool shown = model.catalogShown();
  // Nothing to move or reveal, so no slide is started and slides_ stays as it is.
  if (previewView_->frame() == frame && previewView_->isHidden() == !shown) return;
  // Revealed before the slide so that it is seen coming in; a strip going out stays visible until
  // the slide ends.
  if (shown) previewView_->setHidden(false);
  std::weak_ptr<platform::ScrollView> strip = previewView_;
  auto slide = [strip, frame] {
    if (auto s = strip.lock()) s->setFrame(frame);
  };
  // Hidden once it has slid out of sight, unless shown again meanwhile.
  const uint64_t serial = ++slides_;
  // If a hide takes serial 4 and a show takes 5 before the hide ends, the hide's completion finds
  // 5 in slides_ and leaves the strip visible.
  auto done = [strip, shown, serial, weak = weak_from_this()](bool) {
    auto self = weak.lock();
    if (self && !shown && self->slides_ == serial)
      if (auto s = strip.lock()) s->setHidden(true);
  };
  if (animated) platform::Animation::animate(kSlideSeconds, slide, done);
  else {
    // The serial was raised on this path as well, so an earlier animated hide that ends later
    // cannot hide the strip again.
    slide();
    previewView_->setHidden(!shown);
  }
}

void PdfCatalogue::rebuild(const PdfPager& pager) {
  if (!previewView_) return;
  tileControls_.cancelAll();
  const auto old = previewView_->subviews();  // a copy: removing changes the list
  for (const auto& sub : old) sub->removeFromSuperview();
  previewView_->setContentSize(Size(pager.stripContentWidth(), PdfPager::kStripHeight));
  std::weak_ptr<PdfCatalogue> weak = weak_from_this();
  for (const PdfPager::Tile& tile : pager.tiles()) {
    auto picture = std::make_shared<platform::ImageView>(tile.imageFrame);
    // tileOf finds the picture by this tag. A page's tag is its number, while the tiles of the
    // neighbouring groups have negative ones.
    picture->setTag(tile.imageTag);
    picture->setBackgroundColor(Color::white());
    picture->setContentMode(platform::ContentMode::ScaleAspectFit);
    picture->layer().borderWidth = 1;
    picture->layer().borderColor = border(tile.shown);
    previewView_->addSubview(picture);
    auto label = std::make_shared<platform::Label>(tile.labelFrame);
    label->setText(tile.label);
    label->setFont(platform::Font::named("MicrosoftYaHei", tile.fontSize));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::black().withAlpha(0.5));
    previewView_->addSubview(label);
    auto button = std::make_shared<platform::Button>(tile.buttonFrame);
    button->setTag(tile.buttonTag);
    button->setShowsTouchWhenHighlighted(true);
    // Copied out for the handler, because the tile belongs to a temporary list that is gone once
    // the loop ends.
    const int tag = tile.buttonTag;
    tileControls_ += button->addTarget(
        [weak, tag](platform::Control&) {
          if (auto s = weak.lock(); s && s->actions_.tile) s->actions_.tile(tag);
        },
        platform::ControlEvent::TouchUpInside);
    previewView_->addSubview(button);
  }
  previewView_->scrollRectToVisible(Rect(0, 0, 1, 1), true);
}

// Only border colours change, so thumbnails already on their tiles stay. It fits a switch within
// one group; another group needs rebuild.
void PdfCatalogue::markShown(const PdfPager& pager) {
  for (int page : pager.groupPages())
    if (auto tile = tileOf(page)) tile->layer().borderColor = border(page == pager.pdfCurrentFrame());
}

std::shared_ptr<platform::ImageView> PdfCatalogue::tileOf(int page) const {
  // Numbers below 1 are refused so that the group tiles' tags −1 and −3 are not taken for pages.
  if (!previewView_ || page < 1) return nullptr;
  // Tags alone are not unique: with pages 1 to 10 in the strip, a search for page 1001 meets the
  // button of page 1, which has tag 1 + 1000. The cast to ImageView passes over it and the answer
  // is null.
  for (const auto& sub : previewView_->subviews())
    if (sub->tag() == page)
      if (auto picture = std::dynamic_pointer_cast<platform::ImageView>(sub)) return picture;
  return nullptr;
}

// Works in two ways: the flag makes the worker break off before its next page, and the new
// generation makes the reply discard pictures already drawn. The worker shares ownership of the
// flag, so dropping it here is harmless to a drawing still running.
void PdfCatalogue::stopThumbnails() {
  if (stop_) stop_->store(true);
  stop_.reset();
  ++generation_;
}

void PdfCatalogue::drawThumbnails(std::shared_ptr<const std::string> document, std::vector<int> pages) {
  // Comes before the early return, so asking for no pages still ends the drawing under way. It
  // also raises generation_, which must happen before the value is copied below.
  stopThumbnails();
  if (!document || pages.empty()) return;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_ = stop;
  const uint64_t generation = generation_;
  ++drawing_;
  using Pictures = std::vector<std::pair<int, Image::Ptr>>;
  std::weak_ptr<PdfCatalogue> weak = weak_from_this();
  platform::postTaskAndReply(
      &thumbnailQueue(),
      [document, pages, stop] {
        Pictures pictures;
        auto reading = platform::PdfDocument::fromData(*document);
        // An unreadable document gives an empty list; the reply still runs and counts the drawing
        // down.
        if (!reading) return pictures;
        for (int page : pages) {
          if (stop->load() || pdfQueuesExiting()) break;
          // Pages count from 1 here and from 0 in pageThumbnail. A page that yields no picture is
          // left out, and its tile stays white.
          if (auto picture = pageThumbnail(*reading, page - 1, kThumbnailPixels)) pictures.emplace_back(page, picture);
        }
        return pictures;
      },
      [weak, generation](Pictures pictures) {
        auto self = weak.lock();
        if (!self) return;
        // Counted down before the generation test, so a stopped drawing also leaves the count.
        // Until its reply arrives it is still counted.
        --self->drawing_;
        if (generation != self->generation_) return;  // another group was asked for since
        // Tiles are looked up only now, since the strip may have been rebuilt while the worker
        // drew; a page without a tile is skipped.
        for (const auto& [page, picture] : pictures)
          if (auto tile = self->tileOf(page)) tile->setImage(picture);
      });
}

}  // namespace nimbra::handwriting
