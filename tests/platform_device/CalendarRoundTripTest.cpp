// A calendar file another program wrote, saved into by the client: every
// part the client does not own comes back byte for byte (the calendar's own
// properties, its zone, to-dos, journals, unknown components, their line
// folding and line ends), and an event the client edits keeps what it does
// not own (other programs' properties and parameters, an alarm it did not
// change).
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"

namespace platform {
namespace {

// Written with bare line feeds, long lines folded, parts the client knows
// nothing of, and two events: "theirs" (never touched here) and "mine".
const std::string kTheirFile =
    "BEGIN:VCALENDAR\n"
    "PRODID:-//Elsewhere Corp//Planner 9.1//EN\n"
    "VERSION:2.0\n"
    "CALSCALE:GREGORIAN\n"
    "X-WR-CALNAME:团队\n"
    "X-ELSEWHERE-COLOR;X-SPACE=rgb:#3366ff\n"
    "BEGIN:VTIMEZONE\n"
    "TZID:Asia/Shanghai\n"
    "BEGIN:STANDARD\n"
    "DTSTART:19700101T000000\n"
    "TZOFFSETFROM:+0800\n"
    "TZOFFSETTO:+0800\n"
    "TZNAME:CST\n"
    "END:STANDARD\n"
    "END:VTIMEZONE\n"
    "BEGIN:VTODO\n"
    "UID:todo-1\n"
    "DTSTAMP:20260301T000000Z\n"
    "SUMMARY:买咖啡豆\n"
    "X-ELSEWHERE-PRIORITY:3\n"
    "END:VTODO\n"
    "BEGIN:VEVENT\n"
    "UID:theirs\n"
    "DTSTAMP:20260301T000000Z\n"
    "DTSTART;TZID=Asia/Shanghai:20260310T140000\n"
    "DTEND;TZID=Asia/Shanghai:20260310T150000\n"
    "SUMMARY;LANGUAGE=zh-CN:他们的会\n"
    "ORGANIZER;CN=\"Li Si\":mailto:lisi@example.com\n"
    "ATTENDEE;CN=Wang;PARTSTAT=ACCEPTED:mailto:wang@example.com\n"
    "DESCRIPTION:A long line that another program folded at seventy-five octet\n"
    " s, as the format asks, and that must come back folded the same way.\n"
    "X-ELSEWHERE-TAG;X-KIND=a:keep\n"
    "BEGIN:VALARM\n"
    "ACTION:AUDIO\n"
    "TRIGGER:-PT5M\n"
    "ATTACH;FMTTYPE=audio/basic:http://example.com/ding.au\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:mine\n"
    "DTSTAMP:20260301T000000Z\n"
    "DTSTART:20260311T010000Z\n"
    "DTEND:20260311T020000Z\n"
    "SUMMARY;LANGUAGE=zh-CN:周会\n"
    "LOCATION:三楼\n"
    "X-ELSEWHERE-TAG:also kept\n"
    "CATEGORIES:工作,会议\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "DESCRIPTION:周会\n"
    "TRIGGER;RELATED=START:-PT15M\n"
    "X-ELSEWHERE-SNOOZE:PT5M\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VJOURNAL\n"
    "UID:journal-1\n"
    "DTSTAMP:20260301T000000Z\n"
    "SUMMARY:日记\n"
    "END:VJOURNAL\n"
    "BEGIN:X-ELSEWHERE-LAYOUT\n"
    "X-COLUMNS:3\n"
    "END:X-ELSEWHERE-LAYOUT\n"
    "X-ELSEWHERE-TRAILER:at the end\n"
    "END:VCALENDAR\n";

// The text of kTheirFile from the line starting `from` through the line
// starting `to`.
std::string block(const std::string& from, const std::string& to) {
  const size_t start = kTheirFile.find(from);
  const size_t end = kTheirFile.find('\n', kTheirFile.find(to, start));
  return kTheirFile.substr(start, end + 1 - start);
}

class CalendarRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    CalendarAccess::setAnswer(CalendarAnswer::Grant);
    ASSERT_TRUE(fs::writeFileAtomic(CalendarStore::pathOf("team"), kTheirFile));
  }
  static std::string file() { return fs::readFile(CalendarStore::pathOf("team")).value_or(""); }

  // Each part the client does not own is in the file as it was, in order.
  static void expectTheirPartsKept(const std::string& text, bool theirsKept = true) {
    std::vector<std::string> parts = {block("BEGIN:VCALENDAR", "X-ELSEWHERE-COLOR"),
                                      block("BEGIN:VTIMEZONE", "END:VTIMEZONE"), block("BEGIN:VTODO", "END:VTODO")};
    if (theirsKept) parts.push_back(block("BEGIN:VEVENT\nUID:theirs", "END:VEVENT"));
    parts.push_back(block("BEGIN:VJOURNAL", "END:VJOURNAL"));
    parts.push_back(block("BEGIN:X-ELSEWHERE-LAYOUT", "X-ELSEWHERE-TRAILER"));
    size_t at = 0;
    for (const std::string& part : parts) {
      const size_t found = text.find(part, at);
      EXPECT_NE(found, std::string::npos) << "missing or moved:\n" << part << "\nin:\n" << text;
      if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_TRUE(text.ends_with("END:VCALENDAR\n")) << text;
  }

  // The VEVENT of `uid` in the file, as libical reads it (freed by the caller
  // through the returned root).
  struct Parsed {
    icalcomponent* root = nullptr;
    icalcomponent* event = nullptr;
    ~Parsed() {
      if (root) icalcomponent_free(root);
    }
  };
  static void parse(const std::string& text, const std::string& uid, Parsed& out) {
    out.root = icalparser_parse_string(text.c_str());
    ASSERT_TRUE(out.root);
    for (icalcomponent* c = icalcomponent_get_first_component(out.root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(out.root, ICAL_VEVENT_COMPONENT))
      if (std::string(icalcomponent_get_uid(c)) == uid) out.event = c;
    ASSERT_TRUE(out.event) << uid;
  }
  static std::string xValue(icalcomponent* c, const std::string& name) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
      if (name == icalproperty_get_x_name(p)) return icalproperty_get_x(p);
    return "";
  }

  CalendarStore store;
};

TEST_F(CalendarRoundTrip, ANewEventGoesInBeforeTheEndAndEverythingElseStaysByteForByte) {
  CalendarEvent event;
  event.title = "新的";
  event.start = dates::makeDate(2026, 3, 12, 9, 0, 0, "UTC");
  event.end = event.start + 3600;
  event.calendar = "team";
  auto saved = store.saveEvent(event);
  ASSERT_TRUE(saved) << saved.error().describe();
  const std::string text = file();
  expectTheirPartsKept(text);
  EXPECT_NE(text.find(block("BEGIN:VEVENT\nUID:mine", "END:VEVENT")), std::string::npos) << text;
  // Written in the file's own line ends.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(CalendarStore().events(0, 1e10, {"team"}).size(), 3u);
}

TEST_F(CalendarRoundTrip, AnEditedEventKeepsWhatTheClientDoesNotOwn) {
  auto mine = store.eventWithIdentifier("mine");
  ASSERT_TRUE(mine);
  const double alarm = mine->alarms.at(0);
  mine->title = "周会（改）";
  mine->start += 3600;
  mine->end += 3600;
  // The other program's alarm moves with the event; one more is wanted.
  mine->alarms = {alarm + 3600, mine->start - 60};
  ASSERT_TRUE(store.saveEvent(*mine));
  const std::string text = file();
  expectTheirPartsKept(text);

  Parsed parsed;
  ASSERT_NO_FATAL_FAILURE(parse(text, "mine", parsed));
  EXPECT_EQ(xValue(parsed.event, "X-ELSEWHERE-TAG"), "also kept");
  EXPECT_NE(icalcomponent_get_first_property(parsed.event, ICAL_CATEGORIES_PROPERTY), nullptr);
  icalproperty* summary = icalcomponent_get_first_property(parsed.event, ICAL_SUMMARY_PROPERTY);
  ASSERT_TRUE(summary);
  EXPECT_STREQ(icalproperty_get_summary(summary), "周会（改）");
  EXPECT_NE(icalproperty_get_first_parameter(summary, ICAL_LANGUAGE_PARAMETER), nullptr);
  // The alarm it kept is the other program's, with its own property; the
  // new one is the client's.
  int alarms = 0, snoozes = 0;
  for (icalcomponent* a = icalcomponent_get_first_component(parsed.event, ICAL_VALARM_COMPONENT); a;
       a = icalcomponent_get_next_component(parsed.event, ICAL_VALARM_COMPONENT)) {
    ++alarms;
    if (xValue(a, "X-ELSEWHERE-SNOOZE") == "PT5M") ++snoozes;
  }
  EXPECT_EQ(alarms, 2);
  EXPECT_EQ(snoozes, 1);

  auto back = CalendarStore().eventWithIdentifier("mine");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "周会（改）");
  EXPECT_EQ(back->start, mine->start);
  std::vector<double> alarmsBack = back->alarms;
  std::sort(alarmsBack.begin(), alarmsBack.end());
  std::vector<double> expected = mine->alarms;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(alarmsBack, expected);
}

TEST_F(CalendarRoundTrip, AnEventSavedUnchangedOrRemovedLeavesTheRestAsItWas) {
  auto mine = store.eventWithIdentifier("mine");
  ASSERT_TRUE(mine);
  ASSERT_TRUE(store.saveEvent(*mine));
  EXPECT_EQ(file(), kTheirFile);

  ASSERT_TRUE(store.removeEvent("theirs"));
  const std::string text = file();
  expectTheirPartsKept(text, /*theirsKept=*/false);
  EXPECT_EQ(text.find("UID:theirs"), std::string::npos);
  EXPECT_NE(text.find(block("BEGIN:VEVENT\nUID:mine", "END:VEVENT")), std::string::npos) << text;
}

}  // namespace
}  // namespace platform
