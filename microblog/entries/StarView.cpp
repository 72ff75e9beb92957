/*
 * Shows a score by narrowing a clipped row of five coloured stars that lies over five grey ones.
 * Both setStar forms end in starWidth, which turns the score into the width of starLayer; the
 * stars themselves never move. setUp makes that layer, so views are built through initWithFrame
 * before any score is set.
 */
#include "microblog/entries/StarView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/graphics/Color.h"
#include "platform/ui/ImageView.h"

namespace nimbra::microblog {

using platform::Rect;

std::shared_ptr<starView> starView::initWithFrame(const Rect& frame) {
  auto view = std::make_shared<starView>(frame);
  view->setUp();
  return view;
}

starView::starView(const Rect& frame) : View(frame) {}

void starView::setUp() {
  const Rect all(0, 0, kWidth, kHeight);
  backView_ = std::make_shared<platform::View>(all);
  starLayer = std::make_shared<platform::View>(all);
  starLayer->setClipsToBounds(true);
  touchView_ = std::make_shared<platform::View>(all);
  // Added back to front, so the coloured stars cover the grey ones.
  for (const auto& layer : {backView_, starLayer, touchView_}) {
    layer->setBackgroundColor(platform::Color::clear());
    // The touches are the view's own.
    layer->setUserInteractionEnabled(false);
    addSubview(layer);
  }
  for (int i = 0; i < 5; ++i) {
    const Rect place(i * kStar, 0, kStar, kStar);
    auto grey = std::make_shared<platform::ImageView>(place);
    grey->setImage(platform::Image::named("blog_grey_rating.png"));
    backView_->addSubview(grey);
    auto coloured = std::make_shared<platform::ImageView>(place);
    coloured->setImage(platform::Image::named("blog_rating_show.png"));
    starLayer->addSubview(coloured);
  }
}

double starView::starWidth(double score) {
  // Infinities and NaN stop here, as clamp would let NaN through into the frame. A score of 3.5
  // gives 3.5 / 5 * 70 = 49, three whole stars and half the fourth.
  if (!std::isfinite(score)) return 0;
  return std::clamp(score, 0.0, 5.0) / 5 * kWidth;
}

void starView::setStar(double score) { starLayer->setFrame(Rect(0, 0, starWidth(score), kHeight)); }

void starView::setStar(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  double score = 0;
  // Reads a leading number and ignores what follows it, so "3.5 p" counts as 3.5.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), score);
  setStar(error == std::errc() ? score : 0.0);
  (void)end;
}

void starView::touchesBegan(const platform::Touches& touches) {
  if (touches.empty()) return;
  touchPoint = touches.front().locationIn(this);
  auto holder = delegate_.lock();
  if (auto listener = std::dynamic_pointer_cast<judgeScoreDelegate>(holder))
    listener->judgeScoreAction(*this);
}

}  // namespace nimbra::microblog
