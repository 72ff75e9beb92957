// The entry editor's decisions without a window: the picture strip's
// places and limits, the mood, an edit's preset, the position's states and
// the save's parameters for each kind of entry.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/text/WorkCenterUtility.h"
#include "microblog/editor/models/EntryDraft.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Color.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::BlogOperation;
using microblog::EntryDraft;
using microblog::EntryKind;
using microblog::PositionAction;
using microblog::PositionState;
using microblog::SourceAction;
using microblog::Status;
using microblog::StripPlaces;
using microblog::TileAction;
using platform::Point;
using platform::Rect;
using platform::Value;

// Any decoded picture will do, as the draft's rules tested here look only at whether there is one.
platform::Image::Ptr aPicture() { return platform::Image::withColor(platform::Color(0.2, 0.5, 0.8), {30, 20}); }

// Fills only the fields an editor draft starts from. The default id and workdate turn up again in
// the expected save parameters below, so changing them means changing those texts too. The mood is
// left out, which a draft reads as happy.
Status entry(Value contents, std::string id = "55", std::string workdate = "2026-12-11") {
  Status s;
  s.contents = std::move(contents);
  s.Id = std::move(id);
  s.workdate = std::move(workdate);
  return s;
}

// Writes each picture as place:id, parted by spaces. A picture that was added and not yet uploaded
// has no id, so it ends at the colon, as in "2:".
std::string ids(const EntryDraft& draft) {
  std::string out;
  for (const auto& p : draft.pictures()) out += (out.empty() ? "" : " ") + std::to_string(p.place) + ":" + p.imageid;
  return out;
}

class EntryDraftTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // This is the userid=1 in the expected save parameters. It is set by hand so that no request
    // is needed.
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }
};

// ---------------------------------------------------------------------------
// The strip

TEST(StripPlacesTest, FiveTilesToARowThenTheSecondRowAndThePlusButtonAfterTheLast) {
  struct Case {
    size_t place;
    Rect tile;
  };
  // The column is the place modulo 5 and the row is the place divided by 5, each times 64. Place 8
  // is column 3 of the second row, so its tile starts at 192, 64.
  for (const Case& c : std::vector<Case>{{0, Rect(0, 0, 64, 64)},
                                         {4, Rect(256, 0, 64, 64)},
                                         {5, Rect(0, 64, 64, 64)},
                                         {8, Rect(192, 64, 64, 64)}}) {
    SCOPED_TRACE(c.place);
    EXPECT_EQ(StripPlaces::tileFrame(c.place), c.tile);
  }
  struct Plus {
    std::optional<size_t> last;
    Point origin;
  };
  // The button sits 10 points inside the tile that the next picture would get. After place 3 comes
  // place 4 at x 256, so the button is at 266; after place 4 comes place 5, which opens the second
  // row.
  for (const Plus& p : std::vector<Plus>{{std::nullopt, Point(10, 10)},
                                         {0, Point(74, 10)},
                                         {3, Point(266, 10)},
                                         {4, Point(10, 74)},  // the first row is full
                                         {5, Point(74, 74)},
                                         {8, Point(266, 74)}}) {
    SCOPED_TRACE(p.last ? std::to_string(*p.last) : "none");
    EXPECT_EQ(StripPlaces::plusOrigin(p.last), p.origin);
  }
}

TEST_F(EntryDraftTest, AlbumOnAnEmptyStripOpensTheSourceSheetAndTheLimitHoldsAtNine) {
  EntryDraft draft(EntryKind::New);
  // The result says whether the source sheet must open, not whether the strip is visible. That is
  // so only when the strip is being shown and holds no pictures.
  EXPECT_TRUE(draft.toggleStrip()) << "shown empty: the sheet opens at once";
  EXPECT_FALSE(draft.toggleStrip()) << "hidden";
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(draft.addPicture(aPicture()));
  EXPECT_EQ(draft.libraryAllowance(), 1u);
  EXPECT_FALSE(draft.toggleStrip()) << "shown with pictures: no sheet";
  EXPECT_EQ(draft.sourceAnswer(0, true), SourceAction::Library);
  // The first argument is the chosen line of the sheet, 0 for the library and 1 for the camera.
  // The second says whether the device has a camera.
  EXPECT_EQ(draft.sourceAnswer(1, false), SourceAction::NoCamera);
  ASSERT_TRUE(draft.addPicture(aPicture()));
  EXPECT_EQ(draft.libraryAllowance(), 0u);
  // A full strip is checked before the answer itself, so every line gives the limit, even with a
  // camera present.
  for (int answer : {0, 1, 2}) EXPECT_EQ(draft.sourceAnswer(answer, true), SourceAction::LimitReached) << answer;
  // The draft refuses the tenth picture itself, so the limit holds even if a caller never asked
  // for the allowance.
  const auto tenth = draft.addPicture(aPicture());
  ASSERT_FALSE(tenth);
  EXPECT_EQ(draft.count(), 9u);
  EXPECT_EQ(draft.pictures()[5].place, 5u);
}

TEST_F(EntryDraftTest, APictureThatDidNotDecodeIsRefusedWithItsReasonAndTakesNoTile) {
  EntryDraft draft(EntryKind::New);
  // A refusal carries its reason with it, already in the user's language, so the screen can show
  // it as it is.
  const auto refused = draft.addPicture(nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), platform::localizedString("The picture could not be read"));
  EXPECT_EQ(draft.count(), 0u);
}

TEST_F(EntryDraftTest, DeletingLaysTheRestFromTheFirstPlaceKeepingIdsAndBadgesGoOnAndOff) {
  EntryDraft draft(EntryKind::Edit, entry(Value{{"textstr", "t"}, {"imageids", "7,8,9"}}));
  ASSERT_TRUE(draft.addPicture(aPicture()));
  draft.longPress();
  EXPECT_TRUE(draft.badgesShown());
  // The strip was 7, 8, 9 and a new picture at places 0 to 3. Without place 1 the 9 moves up to 1
  // and the new one to 2, each keeping its id, since the save sends ids in this order. Deleting
  // also ends the badge mode.
  draft.removePicture(1);
  EXPECT_FALSE(draft.badgesShown());
  EXPECT_EQ(ids(draft), "0:7 1:9 2:");
  EXPECT_EQ(draft.tapTile(), TileAction::OpenViewer);
  draft.longPress();
  // While the badges show, a tap only puts them away; it takes a second one to open the viewer.
  EXPECT_EQ(draft.tapTile(), TileAction::HideBadges);
  EXPECT_EQ(draft.tapTile(), TileAction::OpenViewer);
}

TEST_F(EntryDraftTest, MoodTwiceIsHappyAgainAndLeavingWithTextAsks) {
  EntryDraft draft(EntryKind::New);
  EXPECT_EQ(draft.moodid(), "1");
  draft.toggleMood();
  EXPECT_EQ(draft.moodid(), "2");
  draft.toggleMood();
  EXPECT_EQ(draft.moodid(), "1");
  EXPECT_FALSE(draft.leavingAsks());
  draft.text = "x";
  EXPECT_TRUE(draft.leavingAsks());
}

TEST_F(EntryDraftTest, LeavingAsksOnlyWhenSomethingWasChanged) {
  // Back from an edit nobody changed loses nothing and asks nothing; any
  // change of the text, the mood or the pictures asks first.
  struct Case {
    const char* name;
    std::function<void(EntryDraft&)> change;
    bool asks;
  };
  // The draft is compared with what it started from, and no flag is set on the first change. That
  // is why text that was changed and then changed back does not ask.
  const std::vector<Case> cases = {
      {"unchanged", [](EntryDraft&) {}, false},
      {"text changed", [](EntryDraft& d) { d.text += "!"; }, true},
      {"text changed and changed back", [](EntryDraft& d) { d.text += "!"; d.text.pop_back(); }, false},
      {"mood changed", [](EntryDraft& d) { d.toggleMood(); }, true},
      {"a picture deleted", [](EntryDraft& d) { d.removePicture(0); }, true},
      {"a picture added", [](EntryDraft& d) { ASSERT_TRUE(d.addPicture(aPicture())); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = entry(Value{{"htmlstr", "昨天的日志"}, {"imageids", "7,9"}});
    // The entry starts unhappy, so a comparison with the default mood instead of the entry's own
    // would make the unchanged case ask.
    s.appItemVo = Value{{"id", "2"}};
    EntryDraft draft(EntryKind::Edit, s);
    c.change(draft);
    EXPECT_EQ(draft.leavingAsks(), c.asks);
  }
  EntryDraft fresh(EntryKind::New);
  ASSERT_TRUE(fresh.addPicture(aPicture()));
  EXPECT_TRUE(fresh.leavingAsks()) << "a chosen picture is work too";
}

TEST_F(EntryDraftTest, AnEditStartsFromTheEntrysContentsWhenTheyAreADictionary) {
  struct Case {
    const char* name;
    Value contents;
    std::string text;
    std::string pictures;
    bool started;
  };
  // Only a dictionary counts as contents to start from. With anything else the text and strip stay
  // empty and startedFromEntry is false, which tells this apart from an entry that really is
  // empty. Skipped ids leave gaps: in ",7,(null),9" the 7 stands at index 1 and the 9 at index 3,
  // and both keep those places.
  const std::vector<Case> cases = {
      {"text and pictures", Value{{"textstr", "日志"}, {"imageids", "7,9"}}, "日志", "0:7 1:9", true},
      {"empty and (null) items skipped, the rest at their list index",
       Value{{"textstr", "a"}, {"imageids", ",7,(null),9"}}, "a", "1:7 3:9", true},
      {"no pictures", Value{{"textstr", "a"}, {"imageids", ""}}, "a", "", true},
      {"contents a text", Value("<p>a</p>"), "", "", false},
      {"contents null", Value(), "", "", false},
      {"contents a list", Value::array({"7"}), "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryDraft draft(EntryKind::Edit, entry(c.contents));
    EXPECT_EQ(draft.text, c.text);
    EXPECT_EQ(ids(draft), c.pictures);
    EXPECT_EQ(draft.startedFromEntry(), c.started);
  }
  // A missed day also receives a status, but only for its workdate; its contents must not reach
  // the text box.
  EntryDraft fresh(EntryKind::MissedDay, entry(Value{{"textstr", "not read"}}));
  EXPECT_EQ(fresh.text, "") << "only an edit reads the entry";
}

TEST_F(EntryDraftTest, AnEditOffersTheEntrysTextItsMoodAndEveryPictureWhateverTheAddingLimit) {
  // What an edit starts from is what saving it sends back unless the user
  // changes it: nothing of the entry may be lost by opening and confirming.
  struct Case {
    const char* name;
    Value contents;
    Value mood;
    std::string text;
    std::string moodid;
    size_t pictures;
  };
  const std::string twelve = "2001,2002,2003,2004,2005,2006,2007,2008,2009,2010,2011,2012";
  // The plain text is preferred, and the markup is read only when there is none. Tags are dropped,
  // a line break tag becomes a newline and the separator at the end goes. Entities are decoded
  // only after the tags are gone: in "a &lt;b&gt; c" the other order would take the user's own
  // "<b>" for a tag and lose it. Without a mood the draft is happy.
  const std::vector<Case> cases = {
      {"twelve pictures, no plain text, unhappy", Value{{"htmlstr", "整理了本周的需求文档，共十二页。"}, {"imageids", twelve}},
       Value{{"id", "2"}}, "整理了本周的需求文档，共十二页。", "2", 12},
      {"markup read as its text, line breaks kept",
       Value{{"htmlstr", "完成了<b>季度计划</b>初稿，<br/>下周评审&amp;汇报。"}, {"imageids", ""}}, Value{{"id", "1"}},
       "完成了季度计划初稿，\n下周评审&汇报。", "1", 0},
      {"the client's own separator never reaches the box", Value{{"htmlstr", "今天写的\n</br>"}, {"imageids", ""}},
       Value{{"id", "1"}}, "今天写的", "1", 0},
      {"a plain text wins over the markup, its separator dropped",
       Value{{"textstr", "今天写的\n</br>"}, {"htmlstr", "<b>今天</b>写的\n</br>"}}, Value(), "今天写的", "1", 0},
      {"escaped markup typed by a user reads as typed", Value{{"htmlstr", "a &lt;b&gt; c"}}, Value{{"id", "2"}},
       "a <b> c", "2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = entry(c.contents);
    s.appItemVo = c.mood;
    EntryDraft draft(EntryKind::Edit, s);
    EXPECT_EQ(draft.text, c.text);
    EXPECT_EQ(draft.moodid(), c.moodid);
    EXPECT_EQ(draft.pictures().size(), c.pictures);
    // Built from the untouched draft, so whatever is lost in reading the entry would show up here
    // as a change the user never made.
    const BlogOperation op = draft.saveOperation();
    EXPECT_EQ(op.fieldValue("moodid"), c.moodid) << "confirmed unchanged, the mood stays";
    if (c.pictures == 12) { EXPECT_EQ(op.fieldValue("imageids"), twelve) << "every picture is sent back"; }
  }
}

TEST_F(EntryDraftTest, AnEditOfMoreThanNinePicturesTakesNoMoreButLosesNone) {
  EntryDraft draft(EntryKind::Edit,
                   entry(Value{{"htmlstr", "x"}, {"imageids", "1,2,3,4,5,6,7,8,9,10,11,12"}}));
  EXPECT_TRUE(draft.isFull());
  // The allowance is unsigned. With twelve pictures, nine minus the count would wrap to a huge
  // number, so it must stop at zero.
  EXPECT_EQ(draft.libraryAllowance(), 0u);
  EXPECT_FALSE(draft.addPicture(aPicture())) << "the limit is for adding";
  draft.removePicture(0);
  // Eleven pictures remain, still more than the adding limit, and the save sends all of them.
  EXPECT_EQ(draft.saveOperation().fieldValue("imageids"), "2,3,4,5,6,7,8,9,10,11,12");
}

// ---------------------------------------------------------------------------
// Position

TEST_F(EntryDraftTest, PositionButtonStatesTable) {
  // What can happen to the position button: a tap with location services on or off, the three
  // results of positioning, and the sheet's two answers, look again and forget.
  enum Event { TapOn, TapOff, Fix, Address, Failure, Retrieve, Clear };
  struct Step {
    Event event;
    PositionState state;
    PositionAction action;
    bool hasLocation;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const auto S = [](Event e, PositionState s, PositionAction a, bool l) { return Step{e, s, a, l}; };
  using PS = PositionState;
  using PA = PositionAction;
  // A fix alone does not end the positioning; only its address leads to Found. Tapping while it
  // runs does nothing, so it is not started twice. An address may still come after a failure and
  // is accepted, but after a clear it is ignored, or the forgotten position would come back.
  // Looking again has a state of its own, in which a tap is ignored as well.
  const std::vector<Case> cases = {
      {"services off", {S(TapOff, PS::Idle, PA::ServicesOff, false)}},
      {"a fix then its address",
       {S(TapOn, PS::Positioning, PA::Start, false), S(TapOn, PS::Positioning, PA::None, false),
        S(Fix, PS::Positioning, PA::None, true), S(Address, PS::Found, PA::None, true),
        S(TapOn, PS::Found, PA::OpenSheet, true)}},
      {"a failure, then looking again",
       {S(TapOn, PS::Positioning, PA::Start, false), S(Failure, PS::Failed, PA::None, false),
        S(TapOn, PS::Failed, PA::OpenSheet, false), S(Retrieve, PS::Repositioning, PA::Start, false),
        S(TapOn, PS::Repositioning, PA::None, false), S(Fix, PS::Repositioning, PA::None, true),
        S(Address, PS::Found, PA::None, true)}},
      {"a later result after a failure",
       {S(TapOn, PS::Positioning, PA::Start, false), S(Fix, PS::Positioning, PA::None, true),
        S(Failure, PS::Failed, PA::None, true), S(Address, PS::Found, PA::None, true)}},
      {"clear forgets the position",
       {S(TapOn, PS::Positioning, PA::Start, false), S(Fix, PS::Positioning, PA::None, true),
        S(Address, PS::Found, PA::None, true), S(Clear, PS::Idle, PA::Stop, false),
        S(Address, PS::Idle, PA::None, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryDraft draft(EntryKind::New);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      // Results and failures ask nothing of the screen, so their steps keep None and are compared
      // with None.
      PositionAction action = PositionAction::None;
      switch (step.event) {
        case TapOn: action = draft.tapPosition(true); break;
        case TapOff: action = draft.tapPosition(false); break;
        case Fix: draft.fix(Coordinate{39.98, 116.31}); break;
        case Address: draft.addressFound("北京市海淀区"); break;
        case Failure: draft.positionFailed(); break;
        case Retrieve: action = draft.sheetAnswer(0); break;
        case Clear: action = draft.sheetAnswer(1); break;
      }
      EXPECT_EQ(draft.positionState(), step.state);
      EXPECT_EQ(action, step.action);
      // The location is filled by the fix and not by the address, so it is there while the state
      // is still Positioning and it survives a failure.
      EXPECT_EQ(!draft.location().empty(), step.hasLocation);
    }
  }
  // The button's words follow the state.
  EntryDraft draft(EntryKind::New);
  EXPECT_EQ(draft.positionWords(), platform::localizedString("Keyin Location"));
  draft.tapPosition(true);
  EXPECT_EQ(draft.positionWords(), platform::localizedString("Positioning"));
  // The address becomes the button's words even though no fix came before it here.
  draft.addressFound("北京市海淀区");
  EXPECT_EQ(draft.positionWords(), "北京市海淀区");
  // An edit and a missed day have no position button.
  for (EntryKind kind : {EntryKind::Edit, EntryKind::MissedDay}) {
    // These kinds have no position button, and a tap that arrives all the same must not start the
    // positioning, not even with services on.
    EntryDraft other(kind, entry(Value::object()));
    EXPECT_FALSE(other.hasPositionButton());
    EXPECT_EQ(other.tapPosition(true), PositionAction::None);
  }
}

TEST_F(EntryDraftTest, AFixIsKeptConvertedForTheSaveAndAskedForItsAddressThere) {
  EntryDraft draft(EntryKind::New);
  draft.tapPosition(true);
  const Coordinate wgs{39.98, 116.31};
  // The converted position is both stored and handed back for the address lookup. Looking up the
  // raw one would name a place some way off the saved coordinates.
  const auto asked = draft.fix(wgs);
  const Coordinate mars = WorkCenterUtility::transformToMars(wgs);
  EXPECT_EQ(asked.latitude, mars.latitude);
  EXPECT_EQ(asked.longitude, mars.longitude);
  char text[64];
  // The save sends the coordinates as text, latitude first, with the six decimals of %f. The
  // comparison is exact, so the draft has to format them the same way.
  std::snprintf(text, sizeof text, "%f,%f", mars.latitude, mars.longitude);
  EXPECT_EQ(draft.location(), text);
  // Without this a conversion that did nothing would pass the checks above.
  EXPECT_NE(mars, wgs) << "a position in China moves";
}

TEST_F(EntryDraftTest, LeavingANewEntryAsksWhileItHoldsAPositionTheSaveWouldSend) {
  // A position is all the user did here: Back without the question would
  // lose it. Only a fix makes one (the save sends it even when its address
  // never came); the sheet's "forget" takes it back.
  struct Case {
    const char* name;
    std::function<void(EntryDraft&)> steps;
    bool asks;
  };
  const Coordinate here{39.98, 116.31};
  const std::vector<Case> cases = {
      {"nothing done", [](EntryDraft&) {}, false},
      {"still positioning", [](EntryDraft& d) { d.tapPosition(true); }, false},
      {"a failure without a fix", [](EntryDraft& d) { d.tapPosition(true); d.positionFailed(); }, false},
      {"a fix with its address",
       [&](EntryDraft& d) { d.tapPosition(true); d.fix(here); d.addressFound("北京市海淀区"); }, true},
      {"a fix whose address failed",
       [&](EntryDraft& d) { d.tapPosition(true); d.fix(here); d.positionFailed(); }, true},
      {"looking again keeps the last fix",
       [&](EntryDraft& d) {
         d.tapPosition(true);
         d.fix(here);
         d.addressFound("北京市海淀区");
         // Looking again starts the positioning anew but leaves the old fix in place until a new
         // one comes, so there is still something to lose.
         d.sheetAnswer(0);
       },
       true},
      {"a position forgotten from the sheet",
       [&](EntryDraft& d) {
         d.tapPosition(true);
         d.fix(here);
         d.addressFound("北京市海淀区");
         // Forgetting empties the location, and with no text or pictures the draft is as it began.
         d.sheetAnswer(1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing but the position is ever set on this draft, so the answer below depends on it alone.
    EntryDraft draft(EntryKind::New);
    c.steps(draft);
    EXPECT_EQ(draft.leavingAsks(), c.asks);
    // What the question guards is what the save would send.
    std::string sent;
    const BlogOperation save = draft.saveOperation();
    // Picks the location out of the fields that would go to the server. Comparing it with the
    // question keeps the two from drifting apart when either rule changes.
    for (const auto& [name, value] : save.fields())
      if (name == "location") sent = value;
    EXPECT_EQ(!sent.empty(), c.asks) << sent;
  }
}

// ---------------------------------------------------------------------------
// The save's parameters

std::string fieldsOf(const BlogOperation& op) {
  // Fields are written in the order the operation holds them, so the expected texts fix their
  // order as well as their values. The values are printed as they are, which keeps separators and
  // line breaks visible.
  std::string out = op.operation();
  for (const auto& [name, value] : op.fields()) out += " " + name + "=" + value;
  return out;
}

TEST_F(EntryDraftTest, SaveParametersByKindPicturesAndPosition) {
  // A new entry is saved under the current work date, while an edit and a missed day keep the
  // workdate of the status they were given.
  const std::string today = WorkCenterUtility::getWorkDate();
  const Coordinate mars = WorkCenterUtility::transformToMars(Coordinate{39.98, 116.31});
  char fix[64];
  std::snprintf(fix, sizeof fix, "%f,%f", mars.latitude, mars.longitude);
  struct Case {
    const char* name;
    std::function<void(EntryDraft&)> prepare;
    EntryKind kind;
    Status status;
    std::string expected;
  };
  // A new entry gets the separator after its content; an edit and a missed day do not. An edit is
  // sent as updateBlog and names its entry twice, as blogid and as discussid. The location is the
  // fix, a comma and the address: the comma stays when there is no address yet, and without a fix
  // the field is there but empty. The mood is happy unless toggled, so one toggle sends 2.
  const std::vector<Case> cases = {
      {"a new entry without pictures or fix", [](EntryDraft&) {}, EntryKind::New, {},
       "saveBlog userid=1 workdate=" + today + " content=a <b>&\n</br> moodid=1 imageids= location="},
      {"a new entry with a fix and its address",
       [](EntryDraft& d) {
         d.tapPosition(true);
         d.fix(Coordinate{39.98, 116.31});
         d.addressFound("北京市海淀区");
       },
       EntryKind::New, {},
       "saveBlog userid=1 workdate=" + today + " content=a <b>&\n</br> moodid=1 imageids= location=" +
           fix + ",北京市海淀区"},
      {"a new entry before the address: an empty name",
       [](EntryDraft& d) {
         d.tapPosition(true);
         d.fix(Coordinate{39.98, 116.31});
       },
       EntryKind::New, {},
       "saveBlog userid=1 workdate=" + today + " content=a <b>&\n</br> moodid=1 imageids= location=" + fix + ","},
      {"an edit keeping two pictures, unhappy", [](EntryDraft& d) { d.toggleMood(); }, EntryKind::Edit,
       entry(Value{{"textstr", ""}, {"imageids", "7,9"}}),
       "updateBlog userid=1 workdate=2026-12-11 content=a <b>& moodid=2 imageids=7,9 location= "
       "blogid=55 discussid=55"},
      {"an edit that deleted every picture and has a new one registered",
       [](EntryDraft& d) {
         // Always place 0: after the first deletion the second picture has moved up to it.
         d.removePicture(0);
         d.removePicture(0);
       },
       EntryKind::Edit, entry(Value{{"textstr", ""}, {"imageids", "7,9"}}),
       "updateBlog userid=1 workdate=2026-12-11 content=a <b>& moodid=1 imageids= location= blogid=55 discussid=55"},
      {"a missed day", [](EntryDraft&) {}, EntryKind::MissedDay, entry(Value(), "", "2026-12-08"),
       "saveBlog userid=1 workdate=2026-12-08 content=a <b>& moodid=1 imageids= location="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryDraft draft(c.kind, c.status);
    // Set before the steps run, and it replaces whatever text an edit took from its entry, so one
    // typed text serves all cases.
    draft.text = "a <b>&";
    c.prepare(draft);
    std::string expected = c.expected;
    // The typed markup goes as text.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"a <b>&", "a &lt;b&gt;&amp;"}}) {
      const auto at = expected.find(from);
      if (at != std::string::npos) expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(fieldsOf(draft.saveOperation()), expected);
    // Escaping works on a copy. If it changed the draft, a second save after a failed one would
    // escape the text twice.
    EXPECT_EQ(draft.text, "a <b>&") << "the text stays as typed";
    // Holds for each kind of entry, and asks for the operation a second time from the same draft.
    EXPECT_TRUE(draft.saveOperation().sendsSessionKey());
  }
}

}  // namespace
}  // namespace nimbra::test
