/*
 * Builds its views on the first showView, then fills the picture from a background decode or an
 * address load. The decode's reply checks shown_ before it touches the view, and falls back to
 * loadAddress when there is no picture. data_ keeps the last dictionary for backPressed.
 */
#include "content/ShowBigView.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBudget.h"
#include "platform/ui/Screen.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Rect;
using platform::Value;

namespace {

platform::SerialQueue& pictureQueue() {
  static auto* queue = new platform::SerialQueue("big picture");
  return *queue;
}

}  // namespace

void ShowBigView::build() {
  auto v = view();
  v->setBackgroundColor(platform::Color::black());
  const double w = v->bounds().width(), h = v->bounds().height();
  // The bar belongs to this controller, so a strong pointer in its handler would keep both alive
  // in a cycle.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithBackBarTitle(
      "",
      [weak](platform::Control&) {
        if (auto me = std::static_pointer_cast<ShowBigView>(weak.lock())) me->backPressed();
      },
      false);
  navBar_->setFrame(Rect(0, 0, w, navBar_->frame().height()));
  const double top = navBar_->frame().height();
  imageView_ = std::make_shared<platform::ImageView>(Rect(0, top, w, h - top));
  imageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
  imageView_->setBackgroundColor(platform::Color::black());
  v->addSubview(imageView_);
  v->addSubview(navBar_);
}

void ShowBigView::showView(int, const Value& data) {
  if (!imageView_) build();
  data_ = data;
  imageLoad_.cancel();
  imageView_->setImage(nullptr);
  // Counted before the early return below, so even a call without a dictionary outdates a running
  // decode: a reply holding 1 finds shown_ at 2 and drops its picture.
  const uint64_t serial = ++shown_;
  if (!data.is_object()) return;
  const std::string url = platform::stringOf(data, "imageurl");
  // A picture handed over wins over its address; one that does not decode
  // leaves the address to load.
  auto it = data.find("image");
  if (it == data.end() || !it->is_binary()) {
    loadAddress(url);
    return;
  }
  const auto& bytes = it->get_binary();
  platform::DecodeLimits limits;
  limits.fit = platform::Size(platform::Screen::width() * 2, platform::Screen::height() * 2);
  limits.shared = &platform::PixelBudget::pictures();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  // The task owns a copy of the bytes, since a later showView may replace data_ while the worker
  // still decodes.
  platform::postTaskAndReply(
      &pictureQueue(),
      [bytes = std::string(bytes.begin(), bytes.end()), limits]() -> platform::Image::Ptr {
        auto decoded = platform::Image::decode(bytes, limits);
        return decoded.ok() ? *decoded : nullptr;
      },
      [weak, serial, url](platform::Image::Ptr picture) {
        auto me = std::static_pointer_cast<ShowBigView>(weak.lock());
        if (!me || me->shown_ != serial) return;  // shown again since
        if (picture) me->imageView_->setImage(picture);
        else me->loadAddress(url);
      });
}

void ShowBigView::loadAddress(const std::string& url) {
  if (!url.empty()) imageLoad_ = loadImageWithURL(imageView_, url, nullptr, true);
}

// One queue serves all instances, so this waits for the decodes of every page.
bool ShowBigView::waitForPictures(double timeout) { return pictureQueue().waitIdle(timeout); }

void ShowBigView::backPressed() {
  if (auto host = delegate_.lock()) host->goBack(data_);
}

}  // namespace nimbra
