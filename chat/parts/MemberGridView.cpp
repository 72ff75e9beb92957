/*
 * Turns a grid model into paged views and keeps a window of pages alive around the scroll
 * position. build tears the old views down, sets up panel, scroller and indicator, and fills the
 * window for the page shown; after that scrollViewDidScroll drives buildNear, which drops pages
 * outside the window and asks makePage for the missing ones. The map pages_ is the shared state:
 * lookups and badge changes reach just what it holds at that moment. Without a build there is no
 * scroller, and the scroll and window steps return at once.
 */
#include "chat/parts/MemberGridView.h"

#include <algorithm>
#include <cmath>

#include "contacts/parts/PersonCells.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::chat {

using platform::Rect;

namespace {

// Pages kept with views on each side of the one shown: the next page is
// there before a swipe shows it.
constexpr int kPagesBeside = 1;

}  // namespace

// build and makePage call shared_from_this, so the view has to be owned by a shared_ptr; a plain
// local object would fail there.
std::shared_ptr<MemberGridView> MemberGridView::make(const Rect& frame, Style style) {
  return std::make_shared<MemberGridView>(frame, style);
}

void MemberGridView::build(const MemberGrid& grid, const std::vector<platform::Value>& records,
                           const Rect& panelFrame) {
  // The copy lives inside the closure, which recordOf_ holds until the next build, so the pointers
  // handed out stay good after the caller's vector is gone. An index below 0 or past the end gives
  // null.
  auto kept = std::make_shared<const std::vector<platform::Value>>(records);
  build(grid,
        [kept](int record) -> const platform::Value* {
          return record >= 0 && record < static_cast<int>(kept->size()) ? &(*kept)[record] : nullptr;
        },
        panelFrame);
}

void MemberGridView::build(const MemberGrid& grid, RecordOf recordOf, const Rect& panelFrame) {
  // The page shown stays shown (a layout comes with every change of the
  // people, also while they are still being read).
  const int shown = scroller_ && pageWidth_ > 0 ? MemberGrid::pageAt(scroller_->contentOffset().x, pageWidth_) : 0;
  const auto children = subviews();
  for (const auto& child : children) child->removeFromSuperview();
  pages_.clear();
  panel_.reset();
  scroller_.reset();
  indicator_.reset();
  grid_ = grid;
  recordOf_ = std::move(recordOf);
  // An empty grid leaves no panel, scroller or indicator; later lookups find nothing, and the next
  // build starts at page 0 because scroller_ is null.
  if (grid.pages() == 0) return;

  panel_ = std::make_shared<platform::View>(panelFrame);
  panel_->setBackgroundColor(style_.panel);
  panel_->layer().cornerRadius = 8;
  addSubview(panel_);
  const double width = panelFrame.width(), height = panelFrame.height();
  pageWidth_ = width;
  pageHeight_ = height - MemberGrid::kIndicatorHeight;

  scroller_ = std::make_shared<platform::ScrollView>(Rect(0, 0, width, height));
  scroller_->pagingEnabled = true;
  scroller_->showsHorizontalScrollIndicator = false;
  scroller_->setClipsToBounds(true);
  scroller_->setContentSize({grid.pages() * width, height});
  panel_->addSubview(scroller_);
  // The new grid may be shorter: with page 4 shown and 3 pages now, clamp(4, 0, 2) gives page 2,
  // the last one.
  const int page = std::clamp(shown, 0, grid.pages() - 1);
  if (page > 0) scroller_->setContentOffset({page * width, 0});

  indicator_ = std::make_shared<platform::PageControl>(
      Rect(0, height - MemberGrid::kIndicatorHeight, width, MemberGrid::kIndicatorHeight));
  indicator_->setNumberOfPages(grid.pages());
  indicator_->setCurrentPage(page);
  indicator_->setHidden(!grid.indicatorShown());
  panel_->addSubview(indicator_);
  buildNear(page, page);
  // Told of scrolls once the pages are in place.
  scroller_->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(
      std::static_pointer_cast<MemberGridView>(shared_from_this())));
}

void MemberGridView::buildNear(int left, int right) {
  if (!scroller_) return;
  // The window is cut at both ends of the grid. On page 0 of 3, first is max(0, -1) = 0 and last
  // is min(2, 1) = 1, so two pages have views.
  const int first = std::max(0, left - kPagesBeside);
  const int last = std::min(grid_.pages() - 1, right + kPagesBeside);
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    it->second.view->removeFromSuperview();
    it = pages_.erase(it);
  }
  for (int p = first; p <= last; ++p) {
    if (pages_.count(p)) continue;
    Page page = makePage(p);
    scroller_->addSubview(page.view);
    pages_.emplace(p, std::move(page));
  }
}

MemberGridView::Page MemberGridView::makePage(int p) const {
  Page made;
  // The page sits at its own slot in the scroller: page 2 at a width of 300 starts at x = 600. Its
  // height leaves out the indicator's strip.
  made.view = std::make_shared<platform::View>(Rect(p * pageWidth_, 0, pageWidth_, pageHeight_));
  // The view owns the pages and these own the closures, so a strong pointer here would be a cycle
  // that keeps the grid alive for good.
  std::weak_ptr<const MemberGridView> weak = std::static_pointer_cast<const MemberGridView>(shared_from_this());
  for (const GridTile& tile : grid_.page(p)) {
    const bool person = tile.kind == TileKind::Person;
    auto avatar = std::make_shared<platform::ImageView>(tile.frame);
    avatar->layer().cornerRadius = tile.frame.width() / 2;
    avatar->setClipsToBounds(true);
    avatar->setImage(platform::Image::named("main_user_avatar.png"));
    avatar->setHidden(!person);
    made.view->addSubview(avatar);

    // The button goes over the avatar in the same frame and takes the taps; the badge is added
    // after it and so lies above both.
    auto button = std::make_shared<platform::Button>(tile.frame);
    button->layer().cornerRadius = 8;
    button->setTag(tile.tag);
    if (tile.kind == TileKind::Add) button->setBackgroundImage(platform::Image::named(style_.addImage));
    if (tile.kind == TileKind::Delete) button->setBackgroundImage(platform::Image::named(style_.deleteImage));
    made.taps += button->addTarget(
        [weak, tag = tile.tag](platform::Control&) {
          if (auto me = weak.lock(); me && me->onTile) me->onTile(tag);
        },
        platform::ControlEvent::TouchUpInside);
    made.view->addSubview(button);
    made.buttons.push_back(button);

    auto badge = std::make_shared<platform::Button>(tile.badgeFrame);
    badge->setTag(tile.badgeTag);
    badge->setBackgroundImage(platform::Image::named("AlbumRedDelete.png"));
    // A page made later asks the stored predicate here, so it agrees with the pages showBadges has
    // already gone through.
    badge->setHidden(!(badgeShown_ && badgeShown_(tile.badgeTag)));
    if (person)
      made.taps += badge->addTarget(
          [weak, record = tile.record](platform::Control&) {
            if (auto me = weak.lock(); me && me->onBadge) me->onBadge(record);
          },
          platform::ControlEvent::TouchUpInside);
    made.view->addSubview(badge);
    made.badges.push_back(badge);

    auto name = std::make_shared<platform::Label>(tile.labelFrame);
    name->setBackgroundColor(platform::Color::clear());
    name->setTextAlignment(platform::TextAlignment::Center);
    name->setTextColor(style_.names);
    name->setFont(platform::Font::systemFont(12));
    name->setHidden(!person);
    made.view->addSubview(name);

    if (const platform::Value* record = person && recordOf_ ? recordOf_(tile.record) : nullptr) {
      name->setText(platform::stringOf(*record, "Name"));
      const std::string header = platform::stringOf(*record, "HeaderURL");
      // Without a picture of his own a member keeps the placeholder.
      if (!header.empty()) contacts::loadAvatar(avatar, header, true);
    }
  }
  return made;
}

void MemberGridView::showBadges(std::function<bool(int)> shown) {
  badgeShown_ = std::move(shown);
  for (const auto& [number, page] : pages_)
    for (const auto& badge : page.badges)
      badge->setHidden(!(badgeShown_ && badgeShown_(static_cast<int>(badge->tag()))));
}

// Null also means that the tile's page has no views now, not just that the tag is unknown.
std::shared_ptr<platform::Button> MemberGridView::button(int tag) const {
  for (const auto& [number, page] : pages_)
    for (const auto& b : page.buttons)
      if (b->tag() == tag) return b;
  return nullptr;
}

std::shared_ptr<platform::Button> MemberGridView::badge(int tag) const {
  for (const auto& [number, page] : pages_)
    for (const auto& b : page.badges)
      if (b->tag() == tag) return b;
  return nullptr;
}

std::vector<std::shared_ptr<platform::Button>> MemberGridView::badges() const {
  std::vector<std::shared_ptr<platform::Button>> all;
  for (const auto& [number, page] : pages_) all.insert(all.end(), page.badges.begin(), page.badges.end());
  return all;
}

std::vector<int> MemberGridView::builtPages() const {
  std::vector<int> built;
  for (const auto& [number, page] : pages_) built.push_back(number);
  return built;
}

void MemberGridView::scrollViewDidScroll(platform::ScrollView& s) {
  if (!indicator_) return;
  indicator_->setCurrentPage(MemberGrid::pageAt(s.contentOffset().x, s.bounds().width()));
  if (&s != scroller_.get() || pageWidth_ <= 0) return;
  // The pages in view (two while one slides over the other) and those
  // beside them.
  const double x = std::max(0.0, s.contentOffset().x);
  // With a width of 300 and x = 450, floor(1.5) = 1 and ceil(2.5) - 1 = 2, so pages 1 and 2 are in
  // view and 0 to 3 are kept if the grid has them. Exactly at x = 300 both ends give 1. A pull
  // past the left edge counts as x = 0.
  buildNear(static_cast<int>(std::floor(x / pageWidth_)),
            static_cast<int>(std::ceil((x + pageWidth_) / pageWidth_)) - 1);
}

}  // namespace nimbra::chat
