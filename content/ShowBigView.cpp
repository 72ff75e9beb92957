#include "content/ShowBigView.h"

#include "platform/base/Strings.h"
#include "platform/graphics/Image.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Rect;
using platform::Value;

void ShowBigView::build() {
  auto v = view();
  v->setBackgroundColor(platform::Color::black());
  const double w = v->bounds().width(), h = v->bounds().height();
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
  if (!data.is_object()) return;
  // A picture handed over wins over its address.
  if (auto it = data.find("image"); it != data.end() && it->is_binary()) {
    const auto& bytes = it->get_binary();
    if (auto image = platform::Image::fromData(std::string(bytes.begin(), bytes.end()))) {
      imageView_->setImage(image);
      return;
    }
  }
  const std::string url = platform::stringOf(data, "imageurl");
  if (!url.empty()) imageLoad_ = loadImageWithURL(imageView_, url, nullptr, true);
}

void ShowBigView::backPressed() {
  if (auto host = delegate_.lock()) host->goBack(data_);
}

}  // namespace nimbra
