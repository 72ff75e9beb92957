// The entry form's decisions without a window: its faces, the types and
// defaults, the row texts, the recipients and what a save needs.
#include <gtest/gtest.h>

#include <map>

#include "schedule/ScheduleForm.h"

namespace nimbra::test {
namespace {

// Builds an entry in memory only; nothing is written to a store. The non-empty ID is what makes
// the form take it for an existing entry, so the rights are left as the only thing the cases vary.
ScheduleData stored(const std::string& canedit, const std::string& canfinish) {
  ScheduleData e;
  e.ID = "4";
  e.canedit = canedit;
  e.canfinish = canfinish;
  return e;
}

TEST(ScheduleFormTest, FacesFollowTheEntrysIdAndRights) {
  struct Case {
    const char* name;
    ScheduleData entry;
    const char* title;
    ScheduleForm::Look look;
  };
  // No ID, but the same rights as the second case below, so the differences between those two
  // faces (title, delete, end shown) come from the ID alone.
  ScheduleData fresh;
  fresh.canedit = "1";
  fresh.canfinish = "0";
  // Empty rights count as not granted: the last case is read-only like the one before it, and
  // differs only in that its end control is disabled.
  const Case cases[] = {
      // save, delete, end shown, end enabled, end across, controls
      {"new", fresh, "New Shedule", {true, false, false, false, false, true}},
      {"stored, editable, not finishable", stored("1", "0"), "Modify", {true, true, true, false, false, true}},
      {"stored, editable, finishable", stored("1", "1"), "Modify", {true, true, true, true, false, true}},
      {"stored, read-only, finishable", stored("0", "1"), "Check", {false, false, true, true, true, false}},
      {"stored, no rights given", stored("", ""), "Check", {false, false, true, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleForm form;
    form.setEntry(c.entry);
    EXPECT_EQ(form.titleKey(), c.title);
    EXPECT_EQ(form.look(), c.look);
  }
}

TEST(ScheduleFormTest, TypesOfferZeroAndFromSevenAndDefaultsFillOnlyWhatIsEmpty) {
  ScheduleForm form;
  ScheduleData e;
  e.canedit = "1";
  form.setEntry(e);
  // Of the ids 5, 0, 9, -2 and 7, the 5 and the -2 are dropped. The rest keep the order they came
  // in, so 9 stays ahead of 7, and names and values must stay parallel for an index into one to
  // fit the other.
  form.loadData({{"5", "五", ""}, {"0", "一般", ""}, {"9", "会议", ""}, {"-2", "负", ""}, {"7", "出差", ""}});
  EXPECT_EQ(form.typeValues(), (std::vector<std::string>{"0", "9", "7"}));
  EXPECT_EQ(form.typeNames(), (std::vector<std::string>{"一般", "会议", "出差"}));
  EXPECT_EQ(form.entry().scheduletype, "0");
  EXPECT_EQ(form.entry().urgentlevel, "1");
  EXPECT_EQ(form.entry().alarmway, "1");
  // The type's name comes from the list just loaded. The urgency's text has the same wording here
  // but belongs to urgentlevel "1", which that list does not supply.
  EXPECT_EQ(form.typeName(), "一般");
  EXPECT_EQ(form.urgencyText(), "一般");
  EXPECT_EQ(form.alarmWayText(), "不提醒");
  EXPECT_EQ(form.alarmWayIndex(), 1);

  // An entry's own values stay; a type not offered names nothing.
  ScheduleForm other;
  e.scheduletype = "3";
  e.urgentlevel = "3";
  e.alarmway = "2";
  other.setEntry(e);
  // The entry's type 3 is neither in this list nor in the range that is offered, yet loading must
  // not replace it with a default.
  other.loadData({{"8", "八", ""}});
  EXPECT_EQ(other.entry().scheduletype, "3");
  EXPECT_EQ(other.typeName(), std::nullopt);
  EXPECT_EQ(other.urgencyText(), "紧急");
  EXPECT_EQ(other.urgencyColour(), platform::Color::rgb255(203, 130, 255));
  EXPECT_EQ(other.alarmWayText(), "短信");

  // No types at all: the type stays empty; values outside the tables show
  // nothing (the labels keep their texts).
  ScheduleForm none;
  ScheduleData odd;
  odd.urgentlevel = "7";
  odd.alarmway = "9";
  none.setEntry(odd);
  none.loadData({});
  EXPECT_EQ(none.entry().scheduletype, "");
  EXPECT_EQ(none.urgencyText(), std::nullopt);
  // Unlike the two texts, the colour has no empty answer: an unknown urgency gets this grey.
  EXPECT_EQ(none.urgencyColour(), platform::Color::rgb255(191, 190, 191));
  EXPECT_EQ(none.alarmWayText(), std::nullopt);
}

TEST(ScheduleFormTest, ReminderTimesCountDaysThenHoursThenMinutes) {
  // Returns the key itself as the unit's word, so the expected texts do not depend on a language.
  auto unit = [](const char* key) { return std::string(key); };
  // 1570 minutes are 1440 + 120 + 10, hence one day, two hours and ten minutes. A unit that comes
  // to zero is left out, as the minutes are in 1500 = 1440 + 60. Zero, negative, empty and
  // non-numeric input give no text at all.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"1570", "1day2hour10minute"}, {"60", "1hour"}, {"90", "1hour30minute"}, {"1440", "1day"},
      {"1500", "1day1hour"},         {"2880", "2day"}, {"0", std::nullopt},    {"-5", std::nullopt},
      {"", std::nullopt},            {"x", std::nullopt},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(ScheduleForm::reminderText(minutes, unit), text) << minutes;
  EXPECT_EQ(ScheduleForm::timeText("2026-03-03 09:05:00"), "09:05");
  EXPECT_EQ(ScheduleForm::dayText("2026-03-03 09:05:00"), "03月03日星期二");
  EXPECT_EQ(ScheduleForm::dayText("tomorrow"), std::nullopt);
}

TEST(ScheduleFormTest, RecipientsAreNamedByIdAndThePresetGoesToOneNewEntryOnly) {
  // Ids 14 and 15 share one name on purpose: a lookup by name could not tell them apart.
  const std::map<std::string, std::string> directory = {{"5", "王伟"}, {"9", "李娜"}, {"14", "张伟"}, {"15", "张伟"}};
  ScheduleForm::NameOf nameOf = [&](const std::string& id) -> std::optional<std::string> {
    auto it = directory.find(id);
    if (it == directory.end()) return std::nullopt;
    return it->second;
  };
  ScheduleForm form;
  ScheduleData e;
  e.touser = "5,9,14";
  form.setEntry(e);
  // False means the preset was not taken. The entry already has recipients, so they win over it.
  EXPECT_FALSE(form.refreshRecipients(nameOf, ScheduleForm::Person{"15", "张伟"}));
  EXPECT_EQ(form.recipientText(), "王伟,李娜,张伟");
  EXPECT_EQ(form.pickerLink(), "nimbra:Browser:HRMRESOURCE:1:5,9,14");

  // An id the directory does not know shows nothing but stays.
  e.touser = "5,99";
  form.setEntry(e);
  EXPECT_FALSE(form.refreshRecipients(nameOf, ScheduleForm::Person{"15", "张伟"}));
  EXPECT_EQ(form.recipientText(), "王伟");
  EXPECT_EQ(form.entry().touser, "5,99");
  e.touser = "99";
  form.setEntry(e);
  // No name can be shown here, but the preset is still refused: what decides is whether touser is
  // empty, not whether the recipient text is.
  EXPECT_FALSE(form.refreshRecipients(nameOf, ScheduleForm::Person{"15", "张伟"}));
  EXPECT_EQ(form.entry().touser, "99");
  EXPECT_EQ(form.recipientText(), "");

  // A new entry takes the preset by its id: of two people called 张伟 the
  // one the card was for.
  e.touser = "";
  form.setEntry(e);
  EXPECT_TRUE(form.refreshRecipients(nameOf, ScheduleForm::Person{"15", "张伟"}));
  EXPECT_EQ(form.entry().touser, "15");
  EXPECT_EQ(form.recipientText(), "张伟");
  // Without a preset (the caller forgot it once taken) the next one has none.
  ScheduleForm next;
  next.setEntry(ScheduleData{});
  EXPECT_FALSE(next.refreshRecipients(nameOf, std::nullopt));
  EXPECT_EQ(next.entry().touser, "");
  EXPECT_EQ(next.recipientText(), "");
}

TEST(ScheduleFormTest, ThePickersOkChoosesAndItsBackOrAnEmptyAnswerChangeNothing) {
  ScheduleForm form;
  ScheduleData e;
  e.touser = "5";
  form.setEntry(e);
  // Gives the form a recipient text first, so that the checks below can see it left unchanged.
  form.refreshRecipients([](const std::string&) { return std::string("王伟"); }, std::nullopt);
  const std::vector<services::PickedPerson> three = {{"5", "王伟"}, {"9", "李娜"}, {"12", "刘洋"}};
  // Back with people chosen: unchanged.
  EXPECT_FALSE(form.selectedPerson(three, 2));
  EXPECT_EQ(form.entry().touser, "5");
  EXPECT_EQ(form.recipientText(), "王伟");
  // An empty answer: unchanged.
  EXPECT_FALSE(form.selectedPerson({}, 0));
  EXPECT_EQ(form.entry().touser, "5");
  // OK.
  EXPECT_TRUE(form.selectedPerson(three, 0));
  EXPECT_EQ(form.entry().touser, "5,9,12");
  EXPECT_EQ(form.recipientText(), "王伟,李娜,刘洋");
  // A choice replaces the recipients instead of adding to them: "5,9,12" becomes "9".
  EXPECT_TRUE(form.selectedPerson({{"9", "李娜"}}, 0));
  EXPECT_EQ(form.entry().touser, "9");
  EXPECT_EQ(form.recipientText(), "李娜");
}

TEST(ScheduleFormTest, ASaveNeedsATitleAndAStartNotAfterTheEnd) {
  struct Case {
    const char* title;
    const char* start;
    const char* end;
    std::optional<std::string> problem;
  };
  // Equal start and end are allowed. A start that is no date and an empty end are both reported as
  // start after end, so a caller has only two problems to handle.
  const Case cases[] = {
      {"", "2026-03-03 09:00:00", "2026-03-03 10:00:00", ScheduleForm::kTitleMissing},
      {"周会", "2026-03-03 11:00:00", "2026-03-03 10:00:00", ScheduleForm::kStartAfterEnd},
      {"周会", "2026-03-03 10:00:00", "2026-03-03 10:00:00", std::nullopt},
      {"周会", "2026-03-03 09:00:00", "2026-03-04 10:00:00", std::nullopt},
      {"周会", "soon", "2026-03-03 10:00:00", ScheduleForm::kStartAfterEnd},
      {"周会", "2026-03-03 09:00:00", "", ScheduleForm::kStartAfterEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.start + " " + c.end);
    ScheduleForm form;
    ScheduleData e;
    e.startdate = c.start;
    e.enddate = c.end;
    form.setEntry(e);
    EXPECT_EQ(form.checkForSave(c.title, "notes"), c.problem);
    // Title and notes are put into the entry even when the check reports a problem, so a refused
    // save does not lose what was typed.
    EXPECT_EQ(form.entry().title, c.title);
    EXPECT_EQ(form.entry().notes, "notes");
  }
  // A form that was never given an entry counts as new; the operation changes to edit once an
  // entry with an ID is set.
  ScheduleForm form;
  EXPECT_EQ(form.saveOperation(), "create");
  form.setEntry(stored("1", "0"));
  EXPECT_EQ(form.saveOperation(), "edit");
}

}  // namespace
}  // namespace nimbra::test
