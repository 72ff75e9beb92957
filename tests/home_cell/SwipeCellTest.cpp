// The swipe-to-reveal people cell, driven by touches as a finger would:
// which drags open a row and which close it, one open row per list,
// vertical drags left to the list, the action bars for colleagues and the
// attention button of the micro-blog list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "tests/home_cell/CellFixture.h"

namespace celltest {
namespace {

using platform::Clock;
using platform::TouchDispatcher;

// A finger along `points`, `step` seconds between them, lifted at the last.
void stroke(const std::vector<Point>& points, double step = 0.02) {
  // The clock does not advance between the last move and the lift, so the release carries the
  // speed of the last segment: points 10 apart at the default 0.02 seconds make 500 points a
  // second. `points` must not be empty, as front() and back() are read unconditionally.
  TouchDispatcher::touchDown(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    Clock::advance(step);
    TouchDispatcher::touchMove(points[i]);
  }
  TouchDispatcher::touchUp(points.back());
}

// Returns steps + 1 points, both ends included: 250 to 190 in 10 steps gives 250, 244 and so on to
// exactly 190, which the 60-point boundary case relies on. `steps` must be at least 1, since it is
// the divisor.
std::vector<Point> line(Point from, Point to, int steps = 10) {
  std::vector<Point> out;
  for (int i = 0; i <= steps; ++i)
    out.emplace_back(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  return out;
}

// Starts each test with twenty colleagues on screen and the rows at rest. They have no mail
// address, so a test that needs the mail button has to add one.
class SwipeCellTest : public CellFixture {
 protected:
  void SetUp() override {
    CellFixture::SetUp();
    modules({"1", "4"});
    // Row i holds person i + 1, so row 0 is person 1 with the number 13800000000. Taking i % 10
    // keeps the number at eleven digits, which gives rows 0 and 10 the same one.
    for (int i = 0; i < 20; ++i)
      list->rows.push_back({MyTableViewCell::kPersonRow,
                            colleague(std::to_string(i + 1), "同事" + std::to_string(i + 1), "1380000000" + std::to_string(i % 10), ""),
                            nullptr});
    showList();
  }
};

// Runs each drag on the same row 0: move, check whether the row follows, lift, then step the clock
// through the animation. A case must leave the row at rest, because the next one begins by
// asserting that. The centre is at 160 at rest; cellStatus is 1 for a closed row and 0 for an open
// one.
TEST_F(SwipeCellTest, WhichReleasesOpenTheRowAndWhichCloseIt) {
  struct Case {
    const char* name;
    double from, to;              // x of the finger along row 0
    std::optional<double> flick;  // after a rest, a last move right before the lift
    double pauseBeforeLift;       // the finger rests, so the lift has no speed
    bool moves;                   // the row follows the finger
    bool opens;
  };
  // The limit itself does not open a row: 250 to 190 is exactly 60 points and closes again, while
  // 250 to 150 is 100 and opens. Distance alone does not decide either: the third case lifts at
  // 170, still 80 points left of its start, and closes because the finger is going right.
  const Case cases[] = {
      {"left beyond 60 points", 250, 150, std::nullopt, 0, true, true},
      {"left by exactly 60 points", 250, 190, std::nullopt, 0, true, false},
      {"left beyond 60 points, then moving right at the lift", 250, 130, 170, 0, true, false},
      {"rightwards", 100, 200, std::nullopt, 0, false, false},
      // The row never moved, yet a resting release past 60 points to the
      // right still opens it, as these rows always did.
      {"rightwards, resting before the lift", 100, 200, std::nullopt, 0.2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(centerX(cell), 160);
    ASSERT_EQ(cell->cellStatus, 1);
    auto points = line(rowPoint(0, c.from), rowPoint(0, c.to));
    // The stroke is spelled out instead of calling stroke(), because a check and the extra moves
    // below come between the last move and the lift.
    TouchDispatcher::touchDown(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
      Clock::advance(0.02);
      TouchDispatcher::touchMove(points[i]);
    }
    // Checked with the finger still down, so that it is the drag and not the release animation
    // that has moved the row.
    EXPECT_EQ(centerX(cell) != 160, c.moves);
    if (c.flick) {
      // Still more than 60 points left of the start, but going right.
      Clock::advance(0.15);
      // From 130 the finger goes to 150 and then to 170. The 0.02 seconds between these two moves
      // make a speed of 1000 points a second to the right. The points are appended so that the
      // lift below happens at 170.
      for (double x : {*c.flick - 20, *c.flick}) {
        points.push_back(rowPoint(0, x));
        TouchDispatcher::touchMove(points.back());
        Clock::advance(0.02);
      }
    }
    if (c.pauseBeforeLift > 0) Clock::advance(c.pauseBeforeLift);
    TouchDispatcher::touchUp(points.back());
    // The status changes at the lift itself: the clock has not moved since, so the slide has yet
    // to run.
    EXPECT_EQ(cell->cellStatus, c.opens ? 0 : 1);
    if (c.opens) {
      // Out to -90 (70 points of the row stay), 5 points right and back.
      Clock::advance(0.1);
      // The centre goes from 160 to -90, a shift of 250, so a row 320 wide then spans -250 to 70.
      // The checks 0.1 seconds apart follow the legs of the animation one by one and depend on its
      // timing.
      EXPECT_EQ(centerX(cell), -90);
      Clock::advance(0.1);
      EXPECT_EQ(centerX(cell), -85);
      Clock::advance(0.1);
      EXPECT_EQ(centerX(cell), -90);
      // Closes the row from code, so that the next case finds it at rest.
      cell->_slideInContentViewFromDirection(MyTableViewCell::kLeft);
    } else if (c.moves) {
      // Back to rest with a 5-point bounce to the left.
      Clock::advance(0.1);
      EXPECT_EQ(centerX(cell), 160);
      Clock::advance(0.1);
      EXPECT_EQ(centerX(cell), 155);
    }
    // Long enough for either closing animation to finish. For a row that never moved it shows that
    // nothing starts late.
    Clock::advance(0.5);
    EXPECT_EQ(centerX(cell), 160);
    EXPECT_EQ(cell->cellStatus, 1);
  }
  // A drag must not be taken for a tap: no case may have recorded an action.
  EXPECT_TRUE(calls->empty());
}

TEST_F(SwipeCellTest, OpeningASecondRowClosesTheFirst) {
  stroke(line(rowPoint(0, 250), rowPoint(0, 150)));
  Clock::advance(0.5);
  auto first = cellAt(0), second = cellAt(1);
  ASSERT_EQ(first->cellStatus, 0);
  stroke(line(rowPoint(1, 250), rowPoint(1, 150)));
  // Read before the clock moves again: the first row gives up its open status as soon as the
  // second one opens, and its slide back to 160 takes place during the next half second.
  EXPECT_EQ(first->cellStatus, 1);
  EXPECT_EQ(second->cellStatus, 0);
  Clock::advance(0.5);
  EXPECT_EQ(centerX(first), 160);
  EXPECT_EQ(centerX(second), -90);
  // Closing a row does not take it out of the shared set, so membership says nothing about being
  // open. That is why the loop below looks at cellStatus.
  EXPECT_TRUE(list->cellSet->contains(first.get()));
  EXPECT_TRUE(list->cellSet->contains(second.get()));
  // The list closes its open rows when it goes, as the address book does.
  for (const auto& cell : list->cellSet->cells())
    if (cell->cellStatus == 0) cell->_slideInContentViewFromDirection(MyTableViewCell::kLeft);
  Clock::advance(0.5);
  EXPECT_EQ(centerX(second), 160);
}

TEST_F(SwipeCellTest, AMostlyVerticalDragScrollsTheListAndMovesNoRow) {
  // The finger moves just 10 points sideways, from 200 to 190, while it climbs to y 100, so the
  // vertical part decides who gets the drag.
  stroke(line(rowPoint(5, 200), Point(190, 100)));
  Clock::advance(0.5);
  // Proves that the table took the drag. Without this check the loop below would also pass if the
  // touches had reached nothing.
  EXPECT_GT(table->contentOffset().y, 100);
  for (const auto& cell : table->visibleCells()) {
    auto people = std::dynamic_pointer_cast<MyTableViewCell>(cell);
    EXPECT_EQ(centerX(people), 160);
    EXPECT_EQ(people->cellStatus, 1);
  }
}

TEST_F(SwipeCellTest, AnOpenRowKeepsItsPlaceThroughLayout) {
  stroke(line(rowPoint(0, 250), rowPoint(0, 150)));
  Clock::advance(0.5);
  auto cell = cellAt(0);
  // Asks for layout both from the cell and through a reload of the table, either of which could
  // put the content back at 160. `cell` is fetched before that, so the check is on the very cell
  // that was opened.
  cell->setNeedsLayout();
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(centerX(cell), -90);
}

TEST_F(SwipeCellTest, TheBarsButtonsRunThePersonActions) {
  // The fixture's rows have no mail address and its modules lack "12". With both added the bar has
  // all five buttons, as in the "all five" case of PersonBarsByFieldsAndModules. The reload comes
  // before the drag so that the row is filled from the new data.
  list->rows[0].person->setEmail("zhang@example.com");
  modules({"1", "4", "12"});
  table->reloadData();
  table->layoutIfNeeded();
  stroke(line(rowPoint(0, 250), rowPoint(0, 150)));
  Clock::advance(0.5);
  auto cell = cellAt(0);
  struct Case {
    int tag;
    std::vector<std::string> calls;
  };
  // Each list is the complete record of one tap, in order: first the entry for person 1, who is in
  // row 0, then the action, whose last number from 1 to 5 tells the five apart.
  const Case cases[] = {
      {MyTableViewCell::kCallTag, {"person 1", "13800000000 1"}},
      {MyTableViewCell::kSMSTag, {"person 1", "13800000000 2"}},
      {MyTableViewCell::kChatTag, {"person 1", "controller", "user1 3"}},
      {MyTableViewCell::kMailTag, {"person 1", "zhang@example.com 4"}},
      {MyTableViewCell::kScheduleTag, {"person 1", "同事1 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Emptied before each tap so that the comparison covers that tap alone. The row is opened once
    // and has to stay open through all five.
    calls->clear();
    auto button = cell->bottomRightView->viewWithTag(c.tag);
    ASSERT_TRUE(button);
    EXPECT_EQ(driver.tap(button), button);  // the row uncovers it
    EXPECT_EQ(*calls, c.calls);
  }
}

// ---- Bars ------------------------------------------------------------------

struct ButtonPlace {
  int tag;
  Rect frame;
  // In the button's own coordinates; an empty Rect() if the button has no subview.
  Rect picture;
};

// Lists the bar's buttons in subview order, the order in which the bar test compares them. Views
// of other types, such as the separator, are passed over, and a button's last subview is taken as
// its picture.
std::vector<ButtonPlace> placesOf(const MyTableViewCell& cell) {
  std::vector<ButtonPlace> out;
  for (const auto& v : cell.bottomRightView->subviews()) {
    if (!std::dynamic_pointer_cast<platform::Button>(v)) continue;
    Rect picture = v->subviews().empty() ? Rect() : v->subviews().back()->frame();
    out.push_back({static_cast<int>(v->tag()), v->frame(), picture});
  }
  return out;
}

TEST_F(CellFixture, PersonBarsByFieldsAndModules) {
  struct Case {
    const char* name;
    std::string mobile, email;
    std::vector<std::string> modules;
    int type;
    Rect bar;
    std::vector<ButtonPlace> buttons;
  };
  // From x 80, three buttons of 76 end at 308 and five of 46 at 310. Pictures are centred with the
  // half point dropped: (76 - 32) / 2 = 22, (46 - 32) / 2 = 7, and (59 - 32) / 2 = 13.5 is
  // expected as 13. In layout 2, (120 - 25) / 2 = 47.5 is expected as 47.
  const Case cases[] = {
      {"nothing to offer: the separator only", "", "", {"1", "2"}, 1, Rect(0, 0, 320, 58), {}},
      {"three buttons in layout 1", "13800000000", "", {"4"}, 1, Rect(0, 0, 320, 58),
       {{21, Rect(80, 0, 76, 59), Rect(22, 13, 32, 32)},
        {22, Rect(156, 0, 76, 59), Rect(22, 13, 32, 32)},
        {113, Rect(232, 0, 76, 59), Rect(22, 13, 32, 32)}}},
      {"all five in layout 1", "13800000000", "a@b.c", {"4", "12"}, 1, Rect(0, 0, 320, 58),
       {{21, Rect(80, 0, 46, 59), Rect(7, 13, 32, 32)},
        {22, Rect(126, 0, 46, 59), Rect(7, 13, 32, 32)},
        {114, Rect(172, 0, 46, 59), Rect(7, 13, 32, 32)},
        {115, Rect(218, 0, 46, 59), Rect(7, 13, 32, 32)},
        {113, Rect(264, 0, 46, 59), Rect(7, 13, 32, 32)}}},
      {"mail and chat in layout 2", "", "a@b.c", {"12"}, 2, Rect(70, 0, 320, 41),
       {{114, Rect(5, 0, 120, 41), Rect(47, 8, 25, 25)}, {115, Rect(125, 0, 120, 41), Rect(47, 8, 25, 25)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modules(c.modules);
    auto cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "people");
    cell->person = colleague("7", "王五", c.mobile, c.email);
    // The buttons depend on the person's fields and the modules, so both have to be set before
    // this call.
    cell->addcontentWithType(c.type);
    EXPECT_EQ(cell->bottomRightView->frame(), c.bar);
    auto places = placesOf(*cell);
    // A wrong count must stop the test here, because the loop indexes both lists with the same i.
    ASSERT_EQ(places.size(), c.buttons.size());
    for (size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].tag, c.buttons[i].tag) << i;
      EXPECT_EQ(places[i].frame, c.buttons[i].frame) << i;
      EXPECT_EQ(places[i].picture, c.buttons[i].picture) << i;
    }
    // The separator comes last.
    auto last = std::dynamic_pointer_cast<platform::ImageView>(cell->bottomRightView->subviews().back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->image(), platform::Image::named("kongtiao"));
    // Both layouts put the separator at the same x once the bar's own origin is added: 0 + 70 in
    // layout 1 and 70 + 0 in layout 2. That is also where the visible remainder of an open person
    // row ends.
    EXPECT_EQ(last->frame(), c.type == 1 ? Rect(70, 0, 6.5, 59) : Rect(0, 0, 6.5, 41));
  }
}

TEST_F(CellFixture, RowsShowThePersonsFields) {
  modules({});
  auto full = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "people");
  full->person = colleague("3", "李四", "", "");
  full->person->setTitle(std::nullopt);  // an empty field is an empty label
  full->addcontentWithType(MyTableViewCell::kPersonRow);
  EXPECT_EQ(full->nameLael->text(), "李四");
  EXPECT_EQ(full->titleLael->text(), "");
  EXPECT_EQ(full->subCompanyNameLael->text(), "总部");
  EXPECT_EQ(full->departmnetNameLael->text(), "研发部");
  EXPECT_EQ(full->avatarView->frame(), Rect(15, 10, 38, 38));
  EXPECT_EQ(full->avatarView->tag(), MyTableViewCell::kAvatarTag);
  EXPECT_EQ(full->avatarView->superview().get(), full.get());  // stays while the content slides
  EXPECT_EQ(full->line->frame(), Rect(15, 58, 320, 0.5));
  // The centre of a 320-point row at rest, the position that the slide tests see it return to.
  EXPECT_EQ(full->originalCenter, 160);

  auto compact = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "compact");
  compact->person = colleague("4", "欧阳明月", "13900000000", "");
  compact->addcontentWithType(MyTableViewCell::kCompactPersonRow);
  EXPECT_TRUE(compact->subCompanyNameLael->isHidden());
  EXPECT_TRUE(compact->departmnetNameLael->isHidden());
  EXPECT_EQ(compact->avatarView->frame(), Rect(15, 5, 30, 30));
  // Half of the 30-point side, which makes the avatar a circle.
  EXPECT_EQ(compact->avatarView->layer().cornerRadius, 15);
  // Measured instead of written as a number, because it depends on the glyphs of the font in use.
  // The name starts at 15 + 30 + 10 = 55, and the title follows 10 points after the name ends.
  const double width = platform::boundingSize("欧阳明月", platform::Font::named("MicrosoftYaHei", 14), 1000).width;
  EXPECT_EQ(compact->nameLael->frame(), Rect(55, 8, width, 25));
  EXPECT_EQ(compact->titleLael->frame(), Rect(55 + width + 10, 8, 160, 25));
  EXPECT_EQ(compact->line->frame(), Rect(10, 40, 320, 0.5));
}

// ---- Attention -------------------------------------------------------------

TEST_F(CellFixture, TheAttentionButtonFlipsOnlyOnAStatusOfOne) {
  // The id must come back as `userid` in the request. The key is set so that its absence from the
  // parameters, checked below, means something.
  data().login().setResultServerCurrentId("1");
  data().login().setResultServerSessionKey("KEY");
  struct Case {
    const char* name;
    // "1" makes the button offer to add attention and "0" to cancel it; the model and the button
    // must agree on this after the answer too.
    std::string focus;  // before
    std::function<void(nimbra::test::RecordingMicroBlogRequests::Request&)> answer;
    bool flips;
  };
  // Builds an answer that succeeds with `reply`. The reply is captured by value, because the
  // answer runs later, when this call's argument is gone.
  auto status = [](platform::Value reply) {
    return [reply](nimbra::test::RecordingMicroBlogRequests::Request& r) { r.success(reply); };
  };
  // Only the text "1" counts as done. The number 1, a missing status and a failed request each
  // leave the button as it was.
  const Case cases[] = {
      {"add, status 1", "1", status({{"status", "1"}}), true},
      {"cancel, status 1", "0", status({{"status", "1"}}), true},
      {"status 0", "1", status({{"status", "0"}}), false},
      {"status as a number", "1", status({{"status", 1}}), false},
      {"no status", "0", status(platform::Value::object()), false},
      {"failure", "1",
       [](nimbra::test::RecordingMicroBlogRequests::Request& r) {
         r.failure(platform::Error(platform::Error::Code::Network, "down"));
       },
       false},
      {"status 1 from another thread", "1",
       [](nimbra::test::RecordingMicroBlogRequests::Request& r) {
         // The thread is joined before the answer returns, so the reference to `r` stays valid and
         // the reply has been given by the time the main loop is drained.
         std::thread t([&] { r.success(platform::Value{{"status", "1"}}); });
         t.join();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves this case's request as the only one, so that requests[0] belongs to it.
    blog->requests.clear();
    auto model = std::make_shared<Followed>("88", "赵六", c.focus);
    auto cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "attention");
    cell->attentionModel = model;
    cell->addcontentWithType(MyTableViewCell::kAttentionRow);
    auto button = std::dynamic_pointer_cast<platform::Button>(cell->bottomRightView->subviews().at(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(180, 0, 140, 59));
    // The label and the picture are fetched once and checked again after the answer, so the button
    // has to update these same views and not replace them.
    auto label = std::dynamic_pointer_cast<platform::Label>(button->viewWithTag(MyTableViewCell::kAttentionLabelTag));
    auto picture = std::dynamic_pointer_cast<platform::ImageView>(button->viewWithTag(MyTableViewCell::kAttentionImageTag));
    ASSERT_TRUE(label && picture);
    const bool adding = c.focus == "1";
    EXPECT_EQ(label->text(), tr(adding ? "Add attention" : "Cancel attention"));
    EXPECT_EQ(picture->image(), platform::Image::named(adding ? "blog_add.png" : "blog_cancel.png"));

    button->simulateTap();
    ASSERT_EQ(blog->requests.size(), 1u);
    const platform::Value& params = blog->requests[0].params;
    EXPECT_EQ(params["userid"], "1");
    EXPECT_EQ(params["blogid"], "88");
    EXPECT_EQ(params["operation"], adding ? "addAttention" : "cancelAttention");
    EXPECT_FALSE(params.contains("sessionkey")) << "the helper sends the key as its marked field";
    c.answer(blog->requests[0]);
    // Runs whatever the answer has queued for the main loop, so that the checks below see its
    // effect even when the reply came from another thread.
    platform::MainLoop::shared().drainMain();

    // With focus "1" and a status of "1" the model goes to "0" and the button to "Cancel
    // attention". Without a flip the model, the text and the picture all keep their first state.
    const bool nowAdding = c.flips ? !adding : adding;
    EXPECT_EQ(model->isFoucus(), nowAdding ? "1" : "0");
    EXPECT_EQ(label->text(), tr(nowAdding ? "Add attention" : "Cancel attention"));
    EXPECT_EQ(picture->image(), platform::Image::named(nowAdding ? "blog_add.png" : "blog_cancel.png"));
  }
}

TEST_F(CellFixture, AnAttentionRowOpensFurtherAndItsButtonIsTappedThroughTheRow) {
  list->rows.push_back({MyTableViewCell::kAttentionRow, nullptr, std::make_shared<Followed>("88", "赵六", "1")});
  showList();
  auto cell = cellAt(0);
  // Shortens the slide: a person row stops at -90, this one at -90 + 110 = 20. That is a shift of
  // 140, which uncovers x 180 to 320, the frame of the attention button.
  EXPECT_EQ(cell->offSetX, 110);
  stroke(line(rowPoint(0, 250), rowPoint(0, 150)));
  Clock::advance(0.5);
  EXPECT_EQ(centerX(cell), 20);  // the button's 140 points uncovered
  auto button = cell->bottomRightView->subviews().at(0);
  EXPECT_EQ(driver.tap(button), button);
  ASSERT_EQ(blog->requests.size(), 1u);
  EXPECT_EQ(blog->requests[0].params["operation"], "addAttention");
}

// ---- End to end ------------------------------------------------------------

TEST_F(CellFixture, PeopleRowsWithAvatarsFromTheServerAndAnSmsFromAnOpenRow) {
  loginToDemo();
  modules({"1", "4", "12"});
  list->rows = {
      {MyTableViewCell::kPersonRow, colleague("1", "张三", "13800000001", "zhang@example.com", "/avatars/1.png"), nullptr},
      {MyTableViewCell::kPersonRow, colleague("2", "李四", "13800000002", "", "/avatars/2.png"), nullptr},
      {MyTableViewCell::kCompactPersonRow, colleague("3", "王五", "13800000003", "", "/avatars/3.png"), nullptr},
      {MyTableViewCell::kCompactPersonRow, colleague("4", "赵六", "", "zhao@example.com", "/avatars/4.png"), nullptr},
      {MyTableViewCell::kAttentionRow, nullptr, std::make_shared<Followed>("88", "钱七", "1")},
      {MyTableViewCell::kAttentionRow, nullptr, std::make_shared<Followed>("89", "孙八", "0")},
  };
  // The two followed accounts reuse the pictures of persons 4 and 2, so the six rows need four
  // different avatars.
  std::static_pointer_cast<Followed>(list->rows[4].followed)->image = "/avatars/4.png";
  std::static_pointer_cast<Followed>(list->rows[5].followed)->image = "/avatars/2.png";
  showList();
  auto placeholder = platform::Image::named("main_user_avatar.png");
  // The pictures arrive while the test waits, so the cells are looked up anew at each poll until
  // no row shows the placeholder.
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    for (int row = 0; row < 6; ++row)
      if (cellAt(row)->avatarView->image() == placeholder) return false;
    return true;
  }));
  for (int i = 1; i <= 4; ++i) {
    bool asked = false;
    // Looks for at least one request per picture and does not count them, since two of the
    // pictures are shared by two rows.
    for (const auto& r : server.requestsTo("downloadpic.do"))
      asked = asked || r.paramOr("url") == "/avatars/" + std::to_string(i) + ".png";
    EXPECT_TRUE(asked) << i;
  }
  auto demo = platform::Image::fromFile(platform::fs::join(nimbra::server::defaultDataDir(), "images/avatar2.png"));
  ASSERT_TRUE(demo);
  // Row 1 is person 2, whose picture has to match avatar2.png from the server's data. Only the
  // widths are compared.
  EXPECT_EQ(cellAt(1)->avatarView->image()->pixelWidth(), demo->pixelWidth());

  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string out = dir ? dir : nimbra::test::sandboxRoot();
  EXPECT_TRUE(platform::render(*window, platform::fs::join(out, "cells-closed.png"), 2));
  // Each drag closes the row opened before it, so after the loop row 5 alone is open.
  for (int row : {1, 3, 5}) {
    stroke(line(rowPoint(row, 250), rowPoint(row, 150)));
    Clock::advance(0.5);
  }
  EXPECT_EQ(cellAt(5)->cellStatus, 0);
  EXPECT_EQ(cellAt(1)->cellStatus, 1);  // one open row per list
  // To show every kind opened at once, each row becomes a list of its own.
  for (int row : {1, 3, 5}) {
    // Opening a row closes the open one in its set. Without a set of its own, row 1 would close
    // again as soon as row 3 slides out.
    cellAt(row)->cellSet = std::make_shared<MyTableViewCell::CellSet>();
    cellAt(row)->_slideOutContentViewInDirection();
  }
  Clock::advance(0.5);
  EXPECT_TRUE(platform::render(*window, platform::fs::join(out, "cells-open.png"), 2));

  // Drops earlier records, so that the comparison below holds just the tap on row 1, which is
  // person 2.
  calls->clear();
  auto sms = cellAt(1)->bottomRightView->viewWithTag(MyTableViewCell::kSMSTag);
  ASSERT_TRUE(sms);
  EXPECT_EQ(driver.tap(sms), sms);
  EXPECT_EQ(*calls, (std::vector<std::string>{"person 2", "13800000002 2"}));
}

}  // namespace
}  // namespace celltest
