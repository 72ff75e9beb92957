// The entry form's pickers and choosers without a window: where the date
// wheel opens and what a turn stores, the lead times split onto the wheels
// and joined back, the three choosers' marks and what OK and Back apply,
// and the reminder section's fold with its rows and arrow.
#include <gtest/gtest.h>

#include "platform/base/Dates.h"
#include "schedule/ScheduleForm.h"

namespace nimbra::test {
namespace {

namespace dates = platform::dates;
using Chooser = ScheduleForm::Chooser;
using Lead = ScheduleForm::Lead;

// Stands in for the localised unit names that leadLabel asks for by key. Copying the key into a
// string makes the comparisons go by content, not by pointer; a key other than "day" or "hour"
// reads as minutes.
std::string unit(const char* key) {
  const std::string k = key;
  return k == "day" ? "天" : k == "hour" ? "小时" : "分钟";
}

class FormChoosersTest : public ::testing::Test {
 protected:
  // The expected times below are built with makeDate and compared with stored text, so both must
  // be read in one fixed zone whatever the machine's own is.
  void SetUp() override { dates::setTimeZone("Asia/Shanghai"); }
  void TearDown() override { dates::setTimeZone(""); }
  // Takes the entry by value, so setting canedit leaves the caller's copy alone. The type ids 0, 9
  // and 12 differ from their rows 0, 1 and 2, which shows whether a chooser stores the id or the
  // row.
  static ScheduleForm formFor(ScheduleData e) {
    ScheduleForm form;
    e.canedit = "1";
    form.setEntry(e);
    form.loadData({{"0", "日常", ""}, {"9", "会议", ""}, {"12", "出差", ""}});
    return form;
  }
};

TEST_F(FormChoosersTest, TheDateWheelOpensOnTheFieldWithinItsRangeAndTurnsStoreAtOnce) {
  ScheduleData e;
  e.startdate = "2016-08-09 07:45:00";
  e.enddate = "2016-08-09 09:00:00";
  ScheduleForm form = formFor(e);
  const double start = dates::makeDate(2016, 8, 9, 7, 45);
  const auto opening = form.dateOpening(ScheduleForm::DateField::Start, 0);
  EXPECT_TRUE(opening.parsed);
  EXPECT_EQ(opening.date, start);
  // The range is centred on the field's own date, 712 days each way, and not on the time passed as
  // the second argument.
  EXPECT_EQ(*opening.minimum, start - 712 * 86400.0);
  EXPECT_EQ(*opening.maximum, start + 712 * 86400.0);

  form.pickDate(ScheduleForm::DateField::Start, dates::makeDate(2016, 8, 9, 8, 30));
  EXPECT_EQ(form.entry().startdate, "2016-08-09 08:30:00");
  EXPECT_EQ(ScheduleForm::dayText(form.entry().startdate), "08月09日星期二");
  EXPECT_EQ(ScheduleForm::timeText(form.entry().startdate), "08:30");
  // An end before the start is taken; only saving refuses it.
  form.pickDate(ScheduleForm::DateField::End, dates::makeDate(2016, 8, 8, 8, 0));
  EXPECT_EQ(form.entry().enddate, "2016-08-08 08:00:00");
  // The end, 8 August 08:00, now lies before the start, 9 August 08:30. pickDate compares nothing;
  // the order is checked in checkForSave.
  EXPECT_EQ(form.checkForSave("周会", ""), ScheduleForm::kStartAfterEnd);

  // A field that does not parse: the wheel at now, no range, nothing written.
  for (const char* bad : {"", "2016-08-09", "next week"}) {
    // "2016-08-09" is among the bad values because a day without a time does not parse either.
    SCOPED_TRACE(bad);
    form.entry().enddate = bad;
    // 1234 is the caller's "now"; it comes back as the date only because the field gave none.
    const auto o = form.dateOpening(ScheduleForm::DateField::End, 1234);
    EXPECT_FALSE(o.parsed);
    EXPECT_EQ(o.date, 1234);
    EXPECT_FALSE(o.minimum);
    EXPECT_FALSE(o.maximum);
    EXPECT_EQ(form.entry().enddate, bad);
  }
}

TEST_F(FormChoosersTest, LeadTimesSplitOntoTheWheelsAndJoinBack) {
  struct Split {
    const char* stored;
    Lead preset;
  };
  // Stored leads are whole minutes, split into days, hours and minutes: 1441 is 1440 + 1, so {1,
  // 0, 1}. Negative or non-numeric text gives all zeros. The limit applies to the whole lead and
  // not to each wheel: 20000 is 13 days 21 hours 20 minutes, yet it gives {10, 23, 59} and not
  // {10, 21, 20}.
  const Split splits[] = {
      {"75", {0, 1, 15}}, {"2880", {2, 0, 0}}, {"1441", {1, 0, 1}}, {"90", {0, 1, 30}},
      {"-5", {0, 0, 0}},  {"x", {0, 0, 0}},    {"", {0, 0, 0}},     {"15839", {10, 23, 59}},
      // Past the wheels' reach they stand on their last rows.
      {"20000", {10, 23, 59}},
  };
  for (const Split& c : splits) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ScheduleForm::splitLead(c.stored), c.preset);
  }

  struct Join {
    Lead wheels;
    const char* stored;
    const char* label;
  };
  // Joining is days * 1440 + hours * 60 + minutes, so {2, 3, 0} is 2880 + 180 = 3060. The label
  // leaves out zero parts, which makes it empty for a lead of 0.
  const Join joins[] = {
      {{2, 3, 0}, "3060", "2天3小时"},
      {{0, 0, 20}, "20", "20分钟"},
      {{1, 0, 5}, "1445", "1天5分钟"},
      {{0, 0, 0}, "0", ""},
      {{10, 23, 59}, "15839", "10天23小时59分钟"},
  };
  for (const Join& c : joins) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ScheduleForm::joinedLead(c.wheels), c.stored);
    EXPECT_EQ(ScheduleForm::leadLabel(c.wheels, unit), c.label);
    ScheduleForm form = formFor({});
    EXPECT_TRUE(form.closeLead(ScheduleForm::LeadField::End, c.wheels, true));
    EXPECT_EQ(form.entry().alarmend, c.stored);
  }
}

TEST_F(FormChoosersTest, ALeadTheWheelsCannotShowIsKeptUnlessTheyAreTurned) {
  ScheduleData e;
  e.alarmstart = "20000";
  e.alarmend = "75";
  ScheduleForm form = formFor(e);
  const Lead preset = ScheduleForm::splitLead(form.entry().alarmstart);
  // The last argument says whether the wheels were turned. Storing the untouched preset would
  // silently cut 20000 down to 15839, so closeLead writes nothing and returns false.
  EXPECT_FALSE(form.closeLead(ScheduleForm::LeadField::Start, preset, false));
  EXPECT_EQ(form.entry().alarmstart, "20000");
  EXPECT_TRUE(form.closeLead(ScheduleForm::LeadField::Start, preset, true));
  EXPECT_EQ(form.entry().alarmstart, "15839");
  // Within the wheels' reach an untouched close stores the same time again.
  EXPECT_TRUE(form.closeLead(ScheduleForm::LeadField::End, ScheduleForm::splitLead("75"), false));
  EXPECT_EQ(form.entry().alarmend, "75");
}

TEST_F(FormChoosersTest, ChoosersMarkTheValueAndOnlyOkWithAMarkedRowApplies) {
  enum Button { Ok, Back };
  struct Case {
    const char* name;
    ScheduleData entry;
    Chooser chooser;
    std::vector<int> taps;
    Button button;
    bool slidIn;
    // Empty when the stored value matches no row; OK then has nothing to apply and the odd value
    // survives.
    std::optional<int> markedAtOpening;
    const char* stored;  // the chooser's field afterwards
    int index;
  };
  ScheduleData fresh;
  ScheduleData odd;
  odd.scheduletype = "5";  // not offered
  odd.urgentlevel = "2";
  odd.alarmway = "2";
  // What a row stores depends on the chooser: a type row its id (row 2 gives "12"), an urgency row
  // its number plus one (row 2 gives "3"), a reminder row its own number. The Back case on a fresh
  // entry ends with "1", so that default is there without any OK.
  const Case cases[] = {
      {"new: the first type", fresh, Chooser::Type, {}, Ok, true, 0, "0", 0},
      {"new: 一般", fresh, Chooser::Urgency, {}, Ok, true, 0, "1", 0},
      {"new: 不提醒", fresh, Chooser::AlarmWay, {}, Ok, true, 1, "1", 1},
      {"紧急 then OK", fresh, Chooser::Urgency, {2}, Ok, true, 0, "3", 2},
      {"重要 then OK", fresh, Chooser::Urgency, {1}, Ok, true, 0, "2", 1},
      {"a tap then Back", fresh, Chooser::Urgency, {2}, Back, true, 0, "1", 0},
      {"a type not listed, OK", odd, Chooser::Type, {}, Ok, true, std::nullopt, "5", 0},
      {"a type not listed, Back", odd, Chooser::Type, {}, Back, true, std::nullopt, "5", 0},
      {"a type not listed, tapped, OK", odd, Chooser::Type, {2}, Ok, true, std::nullopt, "12", 2},
      {"OK before the slide in ended", odd, Chooser::AlarmWay, {0}, Ok, false, 2, "2", 2},
      {"two taps, the last counts", odd, Chooser::AlarmWay, {3, 0}, Ok, true, 2, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleForm form = formFor(c.entry);
    form.openChooser(c.chooser);
    EXPECT_EQ(form.chooser(c.chooser).marked, c.markedAtOpening);
    // Left out in one case: the tap on row 0 followed by OK must then change nothing, and the way
    // stays "2".
    if (c.slidIn) form.chooserSlidIn(c.chooser);
    for (int row : c.taps) form.tapChooserRow(c.chooser, row);
    if (c.button == Ok)
      form.chooserOk(c.chooser);
    else
      form.chooserBack(c.chooser);
    form.chooserSlidOut(c.chooser);
    // Whichever button closed the chooser, no pending choice may remain once it has slid out, or
    // it could leak into the next opening.
    EXPECT_FALSE(form.chooser(c.chooser).pending);
    const ScheduleData& e = form.entry();
    const std::string& field = c.chooser == Chooser::Type      ? e.scheduletype
                               : c.chooser == Chooser::Urgency ? e.urgentlevel
                                                               : e.alarmway;
    EXPECT_EQ(field, c.stored);
    EXPECT_EQ(form.chooser(c.chooser).index, c.index);
  }

  // What the urgency row shows after "紧急".
  ScheduleForm form = formFor({});
  form.openChooser(Chooser::Urgency);
  form.chooserSlidIn(Chooser::Urgency);
  form.tapChooserRow(Chooser::Urgency, 2);
  ASSERT_TRUE(form.chooserOk(Chooser::Urgency));
  EXPECT_EQ(form.urgencyText(), "紧急");
  EXPECT_EQ(form.urgencyColour(), platform::Color::rgb255(203, 130, 255));
  // A reminder way chosen moves the rows' index with it.
  form.openChooser(Chooser::AlarmWay);
  // The urgency chooser has not reported its slide out yet; each chooser keeps its own state, so
  // this one works regardless.
  form.chooserSlidIn(Chooser::AlarmWay);
  form.tapChooserRow(Chooser::AlarmWay, 2);
  ASSERT_TRUE(form.chooserOk(Chooser::AlarmWay));
  EXPECT_EQ(form.currAlarmSelectedIndex(), 2);
  EXPECT_EQ(form.chooserTexts(Chooser::AlarmWay)[2], "短信");
}

TEST_F(FormChoosersTest, TheReminderSectionFoldsItsRowsByTheWay) {
  ScheduleData e;
  e.alarmway = "0";
  ScheduleForm form = formFor(e);
  EXPECT_EQ(form.currAlarmSelectedIndex(), 0);
  // Folded, the layout equals a default-constructed one, even though way 0 has a start row to show
  // once open.
  EXPECT_EQ(form.reminderLayout(), ScheduleForm::ReminderLayout{});
  EXPECT_EQ(form.reminderHeaderText(), "手机");

  form.toggleAlarm();
  EXPECT_TRUE(form.alarmShow());
  EXPECT_EQ(form.arrowQuarterTurns(), 1);
  EXPECT_EQ(form.reminderHeaderText(), "");
  struct Case {
    int way;
    double notesY;
    bool startShown, endShown;
  };
  // Each lead row shown pushes the notes down by 38: 324 with none, 362 with the start row, 400
  // with both. The rows themselves stand 37 apart, at 269, 306 and 343.
  const Case cases[] = {{1, 324, false, false}, {0, 362, true, false}, {2, 400, true, true}, {3, 400, true, true}};
  // The same form runs through all the ways, so rows must also appear and vanish correctly from
  // the previous layout. The last way, 3, is the one the folded header names afterwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    form.openChooser(Chooser::AlarmWay);
    form.chooserSlidIn(Chooser::AlarmWay);
    form.tapChooserRow(Chooser::AlarmWay, c.way);
    form.chooserOk(Chooser::AlarmWay);
    form.chooserSlidOut(Chooser::AlarmWay);
    const auto layout = form.reminderLayout();
    EXPECT_EQ(layout.notesY, c.notesY);
    EXPECT_TRUE(layout.wayShown);
    EXPECT_EQ(layout.wayY, 269);
    EXPECT_EQ(layout.startShown, c.startShown);
    EXPECT_EQ(layout.endShown, c.endShown);
    if (c.startShown) { EXPECT_EQ(layout.startY, 306); }
    if (c.endShown) { EXPECT_EQ(layout.endY, 343); }
    // The header keeps quiet while open.
    EXPECT_EQ(form.reminderHeaderText(), "");
  }
  form.toggleAlarm();
  EXPECT_EQ(form.arrowQuarterTurns(), 0);
  EXPECT_EQ(form.reminderHeaderText(), "邮件");
  EXPECT_EQ(form.reminderLayout(), ScheduleForm::ReminderLayout{});

  // A way the list lacks keeps the index the form had.
  ScheduleData odd;
  odd.alarmway = "7";
  ScheduleForm other = formFor(odd);
  EXPECT_EQ(other.currAlarmSelectedIndex(), 0);
  // No value at all, unlike the empty text of an open section: an unknown way has no name to show.
  EXPECT_FALSE(other.reminderHeaderText());
}

}  // namespace
}  // namespace nimbra::test
