// The about screen: the four rows and their values, the block's
// backgrounds by place, the inset cells and the back button.
#include "shell/AboutView.h"
#include "tests/shell_settings/SettingsFixture.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// A table of one section with `rows` rows of MyCell.
class Rows : public platform::TableViewDataSource {
 public:
  explicit Rows(int rows) : rows_(rows) {}
  int numberOfRows(platform::TableView&, int) override { return rows_; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const IndexPath& path) override {
    auto cell = std::make_shared<MyCell>(platform::TableViewCellStyle::Default, "c");
    // The cell finds its place from the table and the path together, so it needs both before it is
    // returned. shared_from_this requires that the table is owned by a shared_ptr, as it is in the
    // test below.
    cell->setMyTableView(std::static_pointer_cast<platform::TableView>(table.shared_from_this()));
    cell->setIndexPath(path);
    return cell;
  }

 private:
  int rows_;
};

// Puts the about screen on a navigation stack with a plain controller under it, so that the back
// button has something to return to.
class AboutViewTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The session's values are set before the screen is built, and the tests expect exactly these
    // texts in the rows.
    auto& data = Session::current();
    data.identity().setClientVersion("2.3");
    data.config().setResultServerVersion("4.60");
    data.identity().setClientUDID("5F0E6A3C-1B2D-4C5E-8F90-A1B2C3D4E5F6");
    nav = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true, false);
    window->setRootViewController(nav);
    screen = std::make_shared<AboutView>();
    nav->pushViewController(screen, false);
    // Runs what the push has queued on the main loop, so the tests start with a settled screen.
    platform::MainLoop::shared().drainMain();
  }

  platform::NavigationController::Ptr nav;
  std::shared_ptr<AboutView> screen;
};

TEST(MyCellTest, BackgroundFollowsThePlaceInTheSection) {
  struct Case {
    int rows;
    std::vector<const char*> backgrounds;
  };
  // A single row is first and last at once, and the top background wins. With four rows, the two
  // in between share the middle one.
  const Case cases[] = {
      {1, {MyCell::kTopBackground}},
      {2, {MyCell::kTopBackground, MyCell::kBottomBackground}},
      {4, {MyCell::kTopBackground, MyCell::kMiddleBackground, MyCell::kMiddleBackground, MyCell::kBottomBackground}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // Held in a local variable so that the data source lives for as long as the table is asked for
    // cells.
    auto source = std::make_shared<Rows>(c.rows);
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 400));
    table->setDataSource(source);
    table->reloadData();
    table->layoutIfNeeded();
    for (int row = 0; row < c.rows; ++row) {
      auto cell = std::dynamic_pointer_cast<MyCell>(table->cellForRow(IndexPath(row, 0)));
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->backgroundName(), c.backgrounds[row]) << "row " << row;
      auto back = std::dynamic_pointer_cast<platform::ImageView>(cell->backgroundView());
      ASSERT_TRUE(back);
      // The name alone would match even if the picture could not be loaded, so the image itself is
      // checked too.
      ASSERT_TRUE(back->image());
    }
  }
}

TEST_F(AboutViewTest, FourRowsOfTheDataObjectsValuesInOneInsetBlock) {
  auto table = screen->tableView();
  // Centred in the 320 point width: (320 - 182) / 2 = 69 points on the left.
  EXPECT_EQ(screen->logo()->frame(), platform::Rect((320 - 182) / 2.0, 94, 182, 60));
  // The logo ends at 94 + 60 = 154, and the table follows 60 points below it, at 214.
  EXPECT_EQ(table->frame().minY(), 94 + 60 + 60);
  EXPECT_EQ(screen->navBar()->titleLabel->text(), tr("About"));

  // Title and value of each row, in the order shown. The platform's value is a translated text,
  // while the other three come from SetUp.
  const std::pair<std::string, std::string> rows[] = {
      {tr("Client Version:"), "2.3"},
      {tr("Service Version:"), "4.60"},
      {tr("Application Platform:"), tr("Support content")},
      {tr("Code:"), "5F0E6A3C-1B2D-4C5E-8F90-A1B2C3D4E5F6"},
  };
  ASSERT_EQ(table->numberOfRows(0), 4);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    auto cell = std::dynamic_pointer_cast<MyCell>(table->cellForRow(IndexPath(row, 0)));
    ASSERT_TRUE(cell);
    // The table is 320 wide; the block stands 4 points in on each side.
    EXPECT_EQ(cell->frame(), platform::Rect(4, row * 40.0, 312, 40));
    EXPECT_TRUE(findLabel(cell, rows[row].first));
    EXPECT_TRUE(findLabel(cell, rows[row].second));
  }
  EXPECT_EQ(std::dynamic_pointer_cast<MyCell>(table->cellForRow(IndexPath(3, 0)))->backgroundName(),
            MyCell::kBottomBackground);
  // The platform is the one this client runs on, in either language.
  for (const char* language : {"en", "zh-Hans"}) {
    // The language is a setting of the whole process, and tr looks the text up anew after it has
    // changed. It is set once more behind the loop, before the picture is taken.
    platform::setPreferredLanguage(language);
    EXPECT_NE(tr("Support content").find("Linux"), std::string::npos) << language;
  }
  platform::setPreferredLanguage("");

  keepPng(*window, "about");
}

TEST_F(AboutViewTest, BackPopsAndATapOnARowDoesNothing) {
  auto table = screen->tableView();
  driver.tap(table->cellForRow(IndexPath(1, 0)));
  EXPECT_EQ(nav->topViewController(), screen);
  // The tap must neither open a screen nor leave the row marked.
  EXPECT_FALSE(table->cellForRow(IndexPath(1, 0))->isSelected());
  driver.tap(screen->navBar()->leftControl);
  // Gives the pop time to finish before the controllers are counted. Just the root is then left.
  driver.wait(1.0);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace nimbra::test
