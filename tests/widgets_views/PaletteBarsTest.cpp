// The tool strip's bars and pickers (marks 0 to 4): every button at its
// place with its tag, title and pictures; the shared tag 2 of the top bar's
// title and confirm button, of which only the button reports; a press that
// goes to the nearest holder taking that kind and changes no selection of
// its own. Each panel is kept as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/MyBackButton.h"
#include "core/PenTables.h"

namespace {

using nimbra::DYPaletteToolView;
using nimbra::DYPaletteToolViewDelegate;
using platform::Button;
namespace ControlState = platform::ControlState;
using platform::Rect;
using Operation = DYPaletteToolViewDelegate::Operation;

// Tests compare against the localized string for a key and not a literal, so the expected titles
// follow whatever language the test run uses.
std::string tr(const char* key) { return platform::localizedString(key); }

// Walks the direct subviews only, and the cast is part of the match: a subview with the right tag
// that is no Button is skipped and the search goes on. That is how tag 2 on the top bar gives the
// confirm button and not the title label. Returns null when nothing fits, so assert the result
// before using it where a missing button should fail cleanly.
std::shared_ptr<Button> buttonOf(const DYPaletteToolView::Ptr& strip, int tag) {
  for (const auto& sub : strip->subviews())
    if (sub->tag() == tag)
      if (auto button = std::dynamic_pointer_cast<Button>(sub)) return button;
  return nullptr;
}

// Writes the panel at scale 2 into NIMBRA_RENDER_DIR, or into the sandbox when that variable is
// unset. The expectation covers only the writing of the file; the picture is not compared with an
// earlier one.
void keep(platform::View& view, const std::string& name) {
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(view, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), name + ".png"), 2));
}

// Colour components are fractions of 1, so they are multiplied by 255 before being compared with
// the 8-bit pixel. Each channel may differ by tol: a component of 0.2 becomes 51 and accepts 45 to
// 57. Alpha is not compared.
bool near(platform::RGBA8 p, platform::Color c, int tol = 6) {
  return std::abs(p.r - c.r * 255) <= tol && std::abs(p.g - c.g * 255) <= tol && std::abs(p.b - c.b * 255) <= tol;
}

TEST(PaletteBarsTest, TheTopBarHasBackTitleAndConfirm) {
  auto bar = DYPaletteToolView::initWithFrame(Rect(0, 20, 320, 44), DYPaletteToolView::kTopBar);
  EXPECT_EQ(bar->backgroundColor(), platform::Color::rgb255(1, 122, 253));
  auto back = std::dynamic_pointer_cast<nimbra::MyBackButton>(bar->viewWithTag(1));
  ASSERT_TRUE(back);
  // Frames of the parts are in the bar's own coordinates, so y is 0 here although the bar itself
  // sits at y 20.
  EXPECT_EQ(back->frame(), Rect(0, 0, 54, 44));

  ASSERT_TRUE(bar->titleLable);
  EXPECT_EQ(bar->titleLable->tag(), 2);
  EXPECT_EQ(bar->titleLable->frame(), Rect(60, 7, 200, 30));
  EXPECT_EQ(bar->titleLable->text(), tr("Handwriting"));
  EXPECT_EQ(bar->titleLable->font().pointSize(), 19);
  EXPECT_EQ(bar->titleLable->textColor(), platform::Color::white());

  // Fetched by tag and type together, since the title label carries tag 2 as well and a lookup by
  // tag alone could return either.
  auto confirm = buttonOf(bar, 2);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->frame(), Rect(266, 0, 54, 44));
  const auto normal = confirm->imageForState(ControlState::Normal);
  const auto pressed = confirm->imageForState(ControlState::Highlighted);
  ASSERT_TRUE(normal && pressed);
  EXPECT_NE(normal, pressed);
  // The button holds a scaled copy, not the named picture itself, so the widths are compared and
  // not the pointers.
  const auto full = platform::Image::named("sure_normal");
  EXPECT_EQ(normal->size().width, full->size().width / 2) << "the picture at half its size";

  // A wider screen: the title and the confirm button follow it.
  auto wide = DYPaletteToolView::initWithFrame(Rect(0, 0, 375, 44), DYPaletteToolView::kTopBar);
  // At 320 points the title runs from 60 to 260 and the button from 266 to 320. At 375 the title
  // is 375 - 120 = 255 wide and the button starts at 375 - 54 = 321, so the gap of 6 between them
  // stays the same.
  EXPECT_EQ(wide->titleLable->frame(), Rect(60, 7, 255, 30));
  EXPECT_EQ(buttonOf(wide, 2)->frame(), Rect(321, 0, 54, 44));
  keep(*bar, "palette-mark-0-top-bar");
}

TEST(PaletteBarsTest, TheBottomBarHasSixToolsInTheirOrder) {
  auto bar = DYPaletteToolView::initWithFrame(Rect(0, 513, 320, 55), DYPaletteToolView::kBottomBar);
  struct Row {
    double x;
    int tag;
    const char* normal;
    const char* highlighted;
    const char* title;
  };
  // The places step by 53, a button of 50 and a gap of 3, from 3 up to 3 + 5 * 53 = 268. The tags
  // do not rise with the places: tag 12 stands fourth, after 13 and 14. Code that handles presses
  // must go by tag, not by position.
  const Row rows[] = {
      {3, 11, "btn_icon_shouxie_n", "btn_icon_shouxie_h", "Handwriting"},
      {56, 13, "btn_icon_width_n", "btn_icon_width_h", "Pen"},
      {109, 14, "btn_icon_color_n", "btn_icon_color_h", "Color"},
      {162, 12, "btn_icon_nextRow_n", "btn_icon_nextRow_h", "Wrap"},
      {215, 15, "btn_icon_undo_n", "btn_icon_undo_h", "Revoke"},
      {268, 16, "btn_icon_clear_n", "btn_icon_clear_h", "Clear"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    auto button = buttonOf(bar, row.tag);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(row.x, 8, 50, 44));
    // Checked before the comparisons below, because two null pictures would compare equal and a
    // missing file would pass unnoticed.
    ASSERT_TRUE(platform::Image::named(row.normal)) << "bundled: " << row.normal;
    EXPECT_EQ(button->imageForState(ControlState::Normal), platform::Image::named(row.normal));
    EXPECT_EQ(button->imageForState(ControlState::Highlighted), platform::Image::named(row.highlighted));
    EXPECT_EQ(button->titleForState(ControlState::Normal), tr(row.title));
    EXPECT_EQ(button->titleColorForState(ControlState::Highlighted), platform::Color::rgb255(0, 109, 255));
    EXPECT_EQ(button->titleColorForState(ControlState::Disabled), platform::Color::rgb255(153, 153, 153));
    // The icon in the upper part, the title under it.
    bar->layoutIfNeeded();
    // Icon and title frames are read after layout. The icon is centred across the button: (50 -
    // 20) / 2 = 15.
    EXPECT_EQ(button->imageView()->frame(), Rect(15, 4, 20, 20));
    const Rect title = button->titleLabel()->frame();
    EXPECT_GE(title.minY(), 20);
    EXPECT_EQ(title.midX(), 25) << "centred under the icon";
  }
  // These fields point at the same objects as the subviews, since comparing shared pointers
  // compares identity. Their names count places and not tags: the fourth button is the one tagged
  // 12.
  EXPECT_EQ(bar->firstBtn, buttonOf(bar, 11));
  EXPECT_EQ(bar->secondBtn, buttonOf(bar, 13));
  EXPECT_EQ(bar->fourthBtn, buttonOf(bar, 12));
  EXPECT_EQ(bar->fifthBtn, buttonOf(bar, 15));
  keep(*bar, "palette-mark-1-bottom-bar");
}

TEST(PaletteBarsTest, TheColourGridOffersTheSixColoursOfTheTable) {
  auto grid = DYPaletteToolView::initWithFrame(Rect(0, 0, 320, 35), DYPaletteToolView::kColors);
  int buttons = 0;
  // Each subview that casts to Button adds 1, others add 0, so a seventh square would be noticed
  // even if its tag lay outside 101 to 106.
  for (const auto& sub : grid->subviews()) buttons += std::dynamic_pointer_cast<Button>(sub) ? 1 : 0;
  EXPECT_EQ(buttons, 6) << "no square for the rubber";
  for (int index = 1; index <= 6; ++index) {
    SCOPED_TRACE(index);
    auto button = buttonOf(grid, 100 + index);
    ASSERT_TRUE(button) << "a direct subview";
    // A square of 25 and a gap of 16 make the step of 41, so the squares start at 64, 105, 146,
    // 187, 228 and 269, and the last ends at 294 of 320.
    EXPECT_EQ(button->frame(), Rect(64 + 41 * (index - 1), 5, 25, 25));
    const auto normal = button->imageForState(ControlState::Normal);
    const auto chosen = button->imageForState(ControlState::Selected);
    ASSERT_TRUE(normal && chosen);
    const auto colour = nimbra::pen::colorOf(index);
    // Two samples tell the pictures apart: the corner pixel lies where a frame would be, and pixel
    // (12, 12) lies well inside. The normal picture has the table's colour at both, the chosen one
    // only at the second.
    EXPECT_TRUE(near(normal->pixel(0, 0), colour)) << "a solid square";
    EXPECT_TRUE(near(normal->pixel(12, 12), colour));
    EXPECT_TRUE(near(chosen->pixel(0, 0), platform::Color::white())) << "the chosen one framed in white";
    EXPECT_TRUE(near(chosen->pixel(12, 12), colour));
    EXPECT_TRUE(button->showsTouchWhenHighlighted());
  }
  // Selected by hand so that the kept PNG shows a framed square next to plain ones; a fresh grid
  // is not asked to choose one.
  buttonOf(grid, 103)->setSelected(true);
  keep(*grid, "palette-mark-2-colours");
}

TEST(PaletteBarsTest, ThePenPickerOffersSixDotsOfGrowingSize) {
  auto picker = DYPaletteToolView::initWithFrame(Rect(0, 0, 320, 35), DYPaletteToolView::kWidths);
  for (int index = 1; index <= 6; ++index) {
    SCOPED_TRACE(index);
    auto button = buttonOf(picker, 200 + index);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(64 + 41 * (index - 1), 5, 25, 25));
    EXPECT_EQ(button->titleForState(ControlState::Normal), std::string("•"));
    // The dot is a text character, so its size is the font size: 12 points for index 1, 24 for
    // index 3 and 42 for index 6.
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 6.0 + 6 * index);
    EXPECT_EQ(button->titleColorForState(ControlState::Normal), platform::Color::rgb255(51, 102, 153));
    EXPECT_EQ(button->titleColorForState(ControlState::Selected), platform::Color::black());
  }
  buttonOf(picker, 203)->setSelected(true);
  keep(*picker, "palette-mark-3-pens");
}

TEST(PaletteBarsTest, TheFontSizePickerOffersThreeSizesTheSmallMarked) {
  auto picker = DYPaletteToolView::initWithFrame(Rect(0, 0, 320, 35), DYPaletteToolView::kSizes);
  struct Row {
    int tag;
    double x;
    const char* title;
    double font;
  };
  // The buttons are 82 apart, at 80, 162 and 244, and the title grows with the size it stands for:
  // 9, 14 and 20 points.
  for (const Row& row : {Row{401, 80, "Small", 9}, Row{402, 162, "Medium", 14}, Row{403, 244, "Large", 20}}) {
    SCOPED_TRACE(row.tag);
    auto button = buttonOf(picker, row.tag);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(row.x, 1, 32, 32));
    EXPECT_EQ(button->titleForState(ControlState::Normal), tr(row.title));
    EXPECT_EQ(button->titleLabel()->font().pointSize(), row.font);
    EXPECT_EQ(button->layer().cornerRadius, 3);
    // The mark at the start is a border of 1 on tag 401; the other two have a width of 0. Unlike
    // the colour and pen pickers, the test looks at the layer here and not at the selected state.
    EXPECT_EQ(button->layer().borderWidth, row.tag == 401 ? 1 : 0);
  }
  keep(*picker, "palette-mark-4-sizes");
}

// A screen holding the strips, taking the kinds of presses it is told to.
class Holder : public platform::ViewController, public DYPaletteToolViewDelegate {
 public:
  // The list fixes for the holder's lifetime which kinds it accepts; an empty list makes a holder
  // that lets every press pass.
  explicit Holder(std::vector<Operation> takes) : takes_(std::move(takes)) {}
  bool answersToolOperation(Operation operation) const override {
    return std::find(takes_.begin(), takes_.end(), operation) != takes_.end();
  }
  // Each handler records its own kind next to the tag, so a press delivered through the wrong
  // method shows up as a wrong pair even when the tag is right.
  void buttonClick(Button& b) override { presses.emplace_back(Operation::Button, b.tag()); }
  void colorBtnClick(Button& b) override { presses.emplace_back(Operation::Color, b.tag()); }
  void widthBtnClick(Button& b) override { presses.emplace_back(Operation::Width, b.tag()); }
  void sizeBtnClick(Button& b) override { presses.emplace_back(Operation::Size, b.tag()); }
  std::vector<std::pair<Operation, int64_t>> presses;

 private:
  std::vector<Operation> takes_;
};

// A view between a strip and its screen that takes colour presses.
class ColourTaker : public platform::View, public DYPaletteToolViewDelegate {
 public:
  using View::View;
  // Answering for one kind only lets the tests tell a press that stops here from one that has to
  // travel further.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Color; }
  void colorBtnClick(Button& b) override { tags.push_back(b.tag()); }
  std::vector<int64_t> tags;
};

class PaletteBarsPressTest : public ::testing::Test {
 protected:
  // The driver is bound to the window it is given, so the window has to be made first. Each test
  // gets a new pair.
  void SetUp() override {
    window = platform::Window::make();
    window->makeKeyAndVisible();
    driver = platform::TouchDriver(window);
  }
  // Installs the holder as root controller and hangs three strips under its view, which puts the
  // holder on the responder chain of their buttons. The strips cover y 20 to 64, 100 to 135 and
  // 478 to 513, so no tap meant for one can land on another. The strips stay reachable through the
  // fixture's fields.
  std::shared_ptr<Holder> hold(std::vector<Operation> takes) {
    auto holder = std::make_shared<Holder>(std::move(takes));
    window->setRootViewController(holder);
    top = DYPaletteToolView::initWithFrame(Rect(0, 20, 320, 44), DYPaletteToolView::kTopBar);
    colours = DYPaletteToolView::initWithFrame(Rect(0, 478, 320, 35), DYPaletteToolView::kColors);
    sizes = DYPaletteToolView::initWithFrame(Rect(0, 100, 320, 35), DYPaletteToolView::kSizes);
    holder->view()->addSubview(top);
    holder->view()->addSubview(colours);
    holder->view()->addSubview(sizes);
    return holder;
  }
  platform::Window::Ptr window;
  platform::TouchDriver driver;
  DYPaletteToolView::Ptr top, colours, sizes;
};

TEST_F(PaletteBarsPressTest, OfTheTwoPartsTaggedTwoOnlyTheConfirmButtonReports) {
  auto holder = hold({Operation::Button});
  driver.tap(top->titleLable);
  EXPECT_TRUE(holder->presses.empty()) << "the title is no button";
  driver.tap(buttonOf(top, 2));
  driver.tap(top->viewWithTag(1));
  // The tap on the title left no entry, so the list holds just the two button presses, in the
  // order of the taps.
  EXPECT_EQ(holder->presses, (std::vector<std::pair<Operation, int64_t>>{{Operation::Button, 2}, {Operation::Button, 1}}));
}

TEST_F(PaletteBarsPressTest, AColourPressGoesToTheNearestTakerAndSelectsNothing) {
  auto holder = hold({Operation::Color, Operation::Size});
  auto between = std::make_shared<ColourTaker>(Rect(0, 470, 320, 43));
  holder->view()->addSubview(between);
  colours->setFrame(Rect(0, 4, 320, 35));
  // Adding the strip to another view takes it out of the holder's view. Its frame, y 4 to 39, lies
  // within the 43 points of the new parent, so touches on it still fall inside that parent.
  between->addSubview(colours);

  driver.tap(buttonOf(colours, 104));
  EXPECT_EQ(between->tags, std::vector<int64_t>{104});
  EXPECT_TRUE(holder->presses.empty());
  EXPECT_FALSE(buttonOf(colours, 104)->isSelected()) << "the holder marks the chosen one";

  // Kinds the nearer view does not take go on to the screen.
  driver.tap(buttonOf(sizes, 403));
  EXPECT_EQ(holder->presses, (std::vector<std::pair<Operation, int64_t>>{{Operation::Size, 403}}));
}

TEST_F(PaletteBarsPressTest, AHolderThatTakesNothingLeavesThePressUnanswered) {
  auto holder = hold({});
  auto button = buttonOf(colours, 101);
  // Called directly first, because a tap gives no return value: route reports false when no object
  // on the chain accepts the kind. The taps after it confirm that real presses end just as
  // quietly.
  EXPECT_FALSE(DYPaletteToolView::route(*button, Operation::Color));
  driver.tap(button);
  driver.tap(buttonOf(top, 2));
  EXPECT_TRUE(holder->presses.empty());
}

}  // namespace
