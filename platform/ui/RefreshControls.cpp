/*
 * Runs the three-state cycle of a pull control from scroll events its owner passes in. Scrolling
 * during a drag switches between Normal and Pulling, the end of the drag either enters Loading or
 * falls back, and finishLoading returns to Normal. Entering Loading widens one edge of the scroll
 * view's content inset by the control's height and remembers the old value, which finishLoading
 * puts back, so the two work as a pair.
 */
#include "platform/ui/RefreshControls.h"

#include <algorithm>
#include <utility>

#include "platform/ui/ControllerParts.h"
#include "platform/ui/ScrollView.h"

namespace platform {

RefreshControl::RefreshControl(bool footer, double width)
    : View(Rect(0, 0, width, kHeight)), isFooter_(footer) {
  setBackgroundColor(Color::clear());
  setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void RefreshControl::attach(const std::shared_ptr<ScrollView>& scroll) {
  if (!scroll) return;
  // The labels are built on the first attach only; a later attach moves the same ones to the new
  // scroll view.
  if (!status_) {
    double w = bounds().width();
    status_ = parts::label(Rect(0, lastUpdatedText.empty() ? 20 : 12, w, 20), normalText, Font::boldSystemFont(13),
                           Color::rgb255(87, 108, 137));
    updated_ = parts::label(Rect(0, 34, w, 18), lastUpdatedText, Font::systemFont(12), Color::rgb255(87, 108, 137));
    arrow_ = parts::label(Rect(25, 10, 30, 40), isFooter_ ? "\u2191" : "\u2193", Font::systemFont(24),
                          Color::rgb255(87, 108, 137));
    addSubview(status_);
    addSubview(updated_);
    addSubview(arrow_);
  }
  scroll_ = scroll;
  scroll->addSubview(shared_from_this());
  place(*scroll);
  setState(RefreshState::Normal);
}

void RefreshControl::place(ScrollView& scroll) {
  double w = scroll.bounds().width();
  if (isFooter_) {
    // Content shorter than the view still puts the footer at the view's bottom edge: content 300
    // in a view 480 high gives y = 480, content 900 gives 900.
    double y = std::max(scroll.contentSize().height, scroll.bounds().height());
    setFrame(Rect(0, y, w, kHeight));
  } else {
    setFrame(Rect(0, -kHeight, w, kHeight));
  }
}

void RefreshControl::setState(RefreshState s) {
  state_ = s;
  // Before attach there are no labels, so only the state is recorded.
  if (!status_) return;
  status_->setText(s == RefreshState::Normal ? normalText : s == RefreshState::Pulling ? pullingText : loadingText);
  updated_->setText(lastUpdatedText);
  updated_->setHidden(lastUpdatedText.empty());
  // The arrow turns round once a release would trigger, and goes while loading.
  arrow_->setHidden(s == RefreshState::Loading);
  arrow_->setTransform(s == RefreshState::Pulling ? AffineTransform::rotation(3.14159265358979) : AffineTransform());
}

namespace {
// How far past its edge the content was pulled.
double pulled(ScrollView& s, bool footer) {
  // At rest the offset is minus the top inset, which gives 0. With an inset of 20, an offset of
  // -90 gives 70, past the default trigger of 65.
  if (!footer) return -(s.contentOffset().y + s.contentInset().top);
  double bottom = s.contentOffset().y + s.bounds().height();
  double end = std::max(s.contentSize().height, s.bounds().height()) + s.contentInset().bottom;
  return bottom - end;
}
}  // namespace

void RefreshControl::scrollViewDidScroll(ScrollView& scroll) {
  // The content may have grown or shrunk since the last call, so the footer is moved to its end
  // again.
  if (isFooter_) place(scroll);
  if (state_ == RefreshState::Loading || !scroll.isDragging()) return;
  double d = pulled(scroll, isFooter_);
  if (state_ == RefreshState::Normal && d > triggerDistance) setState(RefreshState::Pulling);
  else if (state_ == RefreshState::Pulling && d <= triggerDistance) setState(RefreshState::Normal);
}

void RefreshControl::scrollViewDidEndDragging(ScrollView& scroll) {
  if (state_ == RefreshState::Loading) return;
  // The distance is measured afresh rather than read from the state, so a release past the trigger
  // loads even if no scroll call had armed it.
  if (pulled(scroll, isFooter_) > triggerDistance) beginLoading();
  else if (state_ == RefreshState::Pulling) setState(RefreshState::Normal);
}

void RefreshControl::beginLoading() {
  if (state_ == RefreshState::Loading) return;
  auto scroll = scroll_.lock();
  // Set before the inset and offset change, so that a did-scroll call they cause finds Loading and
  // leaves the state alone.
  setState(RefreshState::Loading);
  if (scroll) {
    // The inset keeps the control in view while loading.
    EdgeInsets in = scroll->contentInset();
    if (isFooter_) {
      savedInset_ = in.bottom;
      in.bottom = savedInset_ + kHeight;
    } else {
      savedInset_ = in.top;
      in.top = savedInset_ + kHeight;
    }
    scroll->setContentInset(in);
    if (!isFooter_ && !scroll->isDragging()) {
      scroll->setContentOffset(Point(0, -in.top), true);
      revealing_ = true;
    }
  }
  if (onRefresh) {
    // The callback may drop the last other reference to this control; this one keeps it alive
    // until the call returns.
    auto keep = shared_from_this();
    onRefresh();
  }
}

void RefreshControl::finishLoading(ScrollView& scroll) {
  // Without a load under way savedInset_ holds no current value, and restoring it would overwrite
  // the inset.
  if (state_ != RefreshState::Loading) return;
  EdgeInsets in = scroll.contentInset();
  if (isFooter_) in.bottom = savedInset_;
  else in.top = savedInset_;
  scroll.setContentInset(in);
  // A load may end before the scroll that brought the header into view has
  // landed: that scroll is replaced, or it would leave the content pulled
  // down past the top that no longer makes room for the header.
  const bool revealPending = std::exchange(revealing_, false) && scroll.isScrollAnimating();
  // With the top inset back from 80 to 20, an offset of -80 scrolls to -20; a user already further
  // down at 200, with no reveal running, is left there.
  if (!isFooter_ && (revealPending || scroll.contentOffset().y < -in.top))
    scroll.setContentOffset(Point(0, std::max(scroll.contentOffset().y, -in.top)), true);
  setState(RefreshState::Normal);
  place(scroll);
}

}  // namespace platform
