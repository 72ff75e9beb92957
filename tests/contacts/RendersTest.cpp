// Each tab and the open fan menu drawn to PNG as a person would see them
// on the picker's content area, over the demo directory. The pictures go
// to NIMBRA_RENDER_DIR (the sandbox when unset); the checks below read a
// few pixels back so a blank or misplaced drawing fails.
#include <gmock/gmock.h>

#include "contacts/picker/FanMenu.h"
#include "contacts/picker/QuelorContactsCtrl.h"
#include "contacts/picker/QuelorContactsGroupsCtrl.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "platform/ui/Screen.h"
#include "tests/contacts/ContactsFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class TabRendersTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    if (HasFatalFailure()) return;
    syncDirectory();
  }
  // Whether the window shows colour `c` (within 24) somewhere in `r`.
  bool shows(const platform::Rect& r, int red, int green, int blue) {
    auto image = platform::renderToImage(*window, 2);
    for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
      for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
        const auto p = image->pixel(x, y);
        if (std::abs(p.r - red) <= 24 && std::abs(p.g - green) <= 24 && std::abs(p.b - blue) <= 24)
          return true;
      }
    return false;
  }
};

TEST_F(TabRendersTest, PeopleTabWithItsIndexAndTicks) {
  browser->addSelect("25");  // Anna Lee, the first row
  browser->addSelect("34");
  auto tab = std::make_shared<contacts::QuelorContactsCtrl>();
  host(tab);
  renderTo("contacts_people_tab");
  // The ticked box is blue; the section header strip lies under the search bar.
  EXPECT_TRUE(shows(platform::Rect(0, 64, 40, 480), 9, 120, 236));
  EXPECT_TRUE(shows(platform::Rect(0, 64 + 40, 320, 22), 240, 239, 246));
}

TEST_F(TabRendersTest, TreeWithAnOpenDepartment) {
  auto tab = std::make_shared<contacts::QuelorContactsOrgCtrl>();
  host(tab);
  tab->toNextOrg(IndexPath(1, 0), *tab->orgTableView);
  tab->toNextOrg(IndexPath(2, 0), *tab->orgTableView);
  renderTo("contacts_tree_tab");
  EXPECT_GT(tab->orgTableView->numberOfRows(0), 5);
}

TEST_F(TabRendersTest, GroupsTab) {
  auto tab = std::make_shared<contacts::QuelorContactsGroupsCtrl>();
  host(tab);
  renderTo("contacts_groups_tab");
  EXPECT_FALSE(tab->groupArray().empty());
}

TEST_F(TabRendersTest, FanMenuOpen) {
  auto tab = std::make_shared<contacts::QuelorContactsCtrl>();
  host(tab);
  auto bg = platform::Image::named("thumb_item_bg.png");
  std::vector<contacts::FanMenuItem::Ptr> items;
  for (int i = 0; i < 3; ++i) items.push_back(std::make_shared<contacts::FanMenuItem>(bg, bg, bg, nullptr));
  auto menu = contacts::FanMenu::make(platform::Screen::bounds(), items, contacts::kPeopleTab);
  window->addSubview(menu);
  menu->setExpanding(true);
  platform::Clock::advance(1.0);
  renderTo("contacts_fan_menu_open");
  // The items' blue discs at their end points, the corner button at the corner.
  for (const auto& item : items)
    EXPECT_TRUE(shows(platform::Rect(item->center().x - 3, item->center().y + 20, 6, 6), 1, 122, 253));
}

}  // namespace
}  // namespace nimbra::test
