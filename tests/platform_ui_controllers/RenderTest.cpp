// A sample screen of this layer rendered to pixels: a navigation bar, a
// grouped table with titled sections and an alert over it. Set
// NIMBRA_RENDER_DIR to keep the PNG for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;

namespace {

class Contacts : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::pair<std::string, std::vector<std::string>>> sections{
      {"Colleagues", {"Chen Jing", "Li Wei", "王芳"}},
      {"Groups", {"Finance", "Office"}},
  };
  TableView::Ptr table;

  void viewDidLoad() override {
    setTitle("Contacts");
    navigationItem().rightBarButtonItem = BarButtonItem::withTitle("Edit");
    table = std::make_shared<TableView>(view()->bounds(), TableViewStyle::Grouped);
    table->setContentInset(EdgeInsets(64, 0, 0, 0));
    table->setContentOffset(Point(0, -64));
    auto self = std::static_pointer_cast<Contacts>(shared_from_this());
    table->setDataSource(std::shared_ptr<TableViewDataSource>(self, self.get()));
    table->setDelegate(std::shared_ptr<TableViewDelegate>(self, self.get()));
    view()->addSubview(table);
  }
  int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
  int numberOfRows(TableView&, int s) override { return static_cast<int>(sections[static_cast<size_t>(s)].second.size()); }
  TableViewCell::Ptr cellForRow(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCell("c");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "c");
    cell->textLabel()->setText(sections[static_cast<size_t>(p.section)].second[static_cast<size_t>(p.row)]);
    cell->accessoryType = TableViewCellAccessoryType::DisclosureIndicator;
    return cell;
  }
  std::optional<std::string> titleForHeader(TableView&, int s) override {
    return sections[static_cast<size_t>(s)].first;
  }
};

}  // namespace

TEST(RenderTest, NavigationBarTableAndAlertReachThePixels) {
  auto window = Window::make();
  window->setBackgroundColor(Color::black());
  auto contacts = std::make_shared<Contacts>();
  auto nav = NavigationController::withRoot(contacts);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto alert = AlertView::make("Delete contact?", "Li Wei will be removed from this phone.", {}, "Cancel", {"Delete"});
  alert->show();
  window->layoutIfNeeded();

  const char* keep = std::getenv("NIMBRA_RENDER_DIR");
  std::string path = std::string(keep ? keep : nimbra::test::sandboxRoot().c_str()) + "/controllers-sample.png";
  ASSERT_TRUE(render(*window, path));
  auto image = renderToImage(*window, 1);
  ASSERT_TRUE(image);
  // Under the dimming layer: the bar (light grey, darkened), the grouped
  // background and a white cell; the alert box stays near white.
  auto near = [](RGBA8 p, int r, int g, int b, int tol = 24) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
  };
  RGBA8 bar = image->pixel(10, 30);
  EXPECT_TRUE(near(bar, int(247 * 0.6), int(247 * 0.6), int(247 * 0.6))) << int(bar.r);
  Rect cell = contacts->table->convertRect(contacts->table->rectForRow(IndexPath(0, 0)), nullptr);
  RGBA8 row = image->pixel(int(cell.maxX()) - 5, int(cell.midY()));
  EXPECT_TRUE(near(row, 153, 153, 153)) << int(row.r);
  RGBA8 box = image->pixel(160, 284);
  EXPECT_GT(box.r, 230);
  // Text was drawn: the title of the bar darkens some pixels in its middle.
  bool ink = false;
  for (int x = 120; x < 200 && !ink; ++x) {
    for (int y = 30; y < 56 && !ink; ++y) ink = image->pixel(x, y).r < 60;
  }
  EXPECT_TRUE(ink);
}

// A confirmation whose OK is a Custom button: the OK half of the button row
// is filled with the alert's colour, the cancel half stays the box's white.
TEST(RenderTest, AConfirmationsCustomButtonIsFilledWithItsColour) {
  auto window = Window::make();
  window->setBackgroundColor(Color::white());
  window->makeKeyAndVisible();
  auto alert = AlertView::make("\nDelete the entry?\n\n", "", {}, "Cancel", {});
  alert->addButtonWithTitle("OK", AlertButtonStyle::Custom);
  alert->customButtonColor = Color::rgb255(230, 80, 40);
  alert->show();
  window->layoutIfNeeded();

  const char* keep = std::getenv("NIMBRA_RENDER_DIR");
  std::string path = std::string(keep ? keep : nimbra::test::sandboxRoot().c_str()) + "/alert-custom-button.png";
  ASSERT_TRUE(render(*window, path));
  auto image = renderToImage(*window, 1);
  ASSERT_TRUE(image);
  auto frameOf = [&](int index) {
    auto b = alert->viewWithTag(index + 1);
    return b->convertRect(b->bounds(), nullptr);
  };
  Rect ok = frameOf(1), cancel = frameOf(0);
  EXPECT_EQ(ok.minY(), cancel.minY());
  EXPECT_GT(ok.minX(), cancel.minX());
  // Off the title's ink, near the buttons' outer edges.
  RGBA8 okFace = image->pixel(int(ok.maxX()) - 12, int(ok.minY()) + 6);
  EXPECT_NEAR(okFace.r, 230, 8);
  EXPECT_NEAR(okFace.g, 80, 8);
  EXPECT_NEAR(okFace.b, 40, 8);
  RGBA8 cancelFace = image->pixel(int(cancel.minX()) + 12, int(cancel.minY()) + 6);
  EXPECT_GT(cancelFace.r, 230);
  EXPECT_GT(cancelFace.b, 230);
  // The OK title is drawn in white over the colour: some of its pixels are light.
  bool white = false;
  for (int x = int(ok.minX()); x < int(ok.maxX()) && !white; ++x) {
    RGBA8 p = image->pixel(x, int(ok.midY()));
    white = p.r > 240 && p.g > 240 && p.b > 240;
  }
  EXPECT_TRUE(white);
}
