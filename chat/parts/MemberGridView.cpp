#include "chat/parts/MemberGridView.h"

#include "contacts/parts/PersonCells.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::chat {

using platform::Rect;

std::shared_ptr<MemberGridView> MemberGridView::make(const Rect& frame, Style style) {
  return std::make_shared<MemberGridView>(frame, style);
}

void MemberGridView::build(const MemberGrid& grid, const std::vector<platform::Value>& records, const Rect& panelFrame) {
  const auto children = subviews();
  for (const auto& child : children) child->removeFromSuperview();
  buttons_.clear();
  badges_.clear();
  taps_ = {};
  if (grid.pages() == 0) return;

  panel_ = std::make_shared<platform::View>(panelFrame);
  panel_->setBackgroundColor(style_.panel);
  panel_->layer().cornerRadius = 8;
  addSubview(panel_);
  const double width = panelFrame.width(), height = panelFrame.height();

  scroller_ = std::make_shared<platform::ScrollView>(Rect(0, 0, width, height));
  scroller_->pagingEnabled = true;
  scroller_->showsHorizontalScrollIndicator = false;
  scroller_->setClipsToBounds(true);
  scroller_->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(
      std::static_pointer_cast<MemberGridView>(shared_from_this())));
  scroller_->setContentSize({grid.pages() * width, height});
  panel_->addSubview(scroller_);

  std::weak_ptr<MemberGridView> weak = std::static_pointer_cast<MemberGridView>(shared_from_this());
  for (int p = 0; p < grid.pages(); ++p) {
    auto page = std::make_shared<platform::View>(Rect(p * width, 0, width, height - MemberGrid::kIndicatorHeight));
    for (const GridTile& tile : grid.page(p)) {
      const bool person = tile.kind == TileKind::Person;
      auto avatar = std::make_shared<platform::ImageView>(tile.frame);
      avatar->layer().cornerRadius = tile.frame.width() / 2;
      avatar->setClipsToBounds(true);
      avatar->setImage(platform::Image::named("main_user_avatar.png"));
      avatar->setHidden(!person);
      page->addSubview(avatar);

      auto button = std::make_shared<platform::Button>(tile.frame);
      button->layer().cornerRadius = 8;
      button->setTag(tile.tag);
      if (tile.kind == TileKind::Add) button->setBackgroundImage(platform::Image::named(style_.addImage));
      if (tile.kind == TileKind::Delete) button->setBackgroundImage(platform::Image::named(style_.deleteImage));
      taps_ += button->addTarget(
          [weak, tag = tile.tag](platform::Control&) {
            if (auto me = weak.lock(); me && me->onTile) me->onTile(tag);
          },
          platform::ControlEvent::TouchUpInside);
      page->addSubview(button);
      buttons_.push_back(button);

      auto badge = std::make_shared<platform::Button>(tile.badgeFrame);
      badge->setTag(tile.badgeTag);
      badge->setBackgroundImage(platform::Image::named("AlbumRedDelete.png"));
      badge->setHidden(true);
      if (person)
        taps_ += badge->addTarget(
            [weak, record = tile.record](platform::Control&) {
              if (auto me = weak.lock(); me && me->onBadge) me->onBadge(record);
            },
            platform::ControlEvent::TouchUpInside);
      page->addSubview(badge);
      badges_.push_back(badge);

      auto name = std::make_shared<platform::Label>(tile.labelFrame);
      name->setBackgroundColor(platform::Color::clear());
      name->setTextAlignment(platform::TextAlignment::Center);
      name->setTextColor(style_.names);
      name->setFont(platform::Font::systemFont(12));
      name->setHidden(!person);
      page->addSubview(name);

      if (person && tile.record < static_cast<int>(records.size())) {
        const platform::Value& record = records[tile.record];
        name->setText(platform::stringOf(record, "Name"));
        const std::string header = platform::stringOf(record, "HeaderURL");
        // Without a picture of his own a member keeps the placeholder.
        if (!header.empty()) contacts::loadAvatar(avatar, header, true);
      }
    }
    scroller_->addSubview(page);
  }

  indicator_ = std::make_shared<platform::PageControl>(
      Rect(0, height - MemberGrid::kIndicatorHeight, width, MemberGrid::kIndicatorHeight));
  indicator_->setNumberOfPages(grid.pages());
  indicator_->setHidden(!grid.indicatorShown());
  panel_->addSubview(indicator_);
}

void MemberGridView::showBadges(const std::function<bool(int)>& shown) {
  for (const auto& badge : badges_) badge->setHidden(!shown(static_cast<int>(badge->tag())));
}

std::shared_ptr<platform::Button> MemberGridView::button(int tag) const {
  for (const auto& b : buttons_)
    if (b->tag() == tag) return b;
  return nullptr;
}

std::shared_ptr<platform::Button> MemberGridView::badge(int tag) const {
  for (const auto& b : badges_)
    if (b->tag() == tag) return b;
  return nullptr;
}

void MemberGridView::scrollViewDidScroll(platform::ScrollView& s) {
  if (!indicator_) return;
  indicator_->setCurrentPage(MemberGrid::pageAt(s.contentOffset().x, s.bounds().width()));
}

}  // namespace nimbra::chat
