#pragma once
// The device calendar as iCalendar files: one file per calendar under
// <Library>/Calendars/ ("<identifier>.ics"), read and written with libical.
// The default calendar, where new events go, is "nimbra" (made on its first
// write); any other .ics file put in the folder is a calendar of its own,
// titled by its X-WR-CALNAME (else its file name).
//
// Events are VEVENTs: UID the identifier, SUMMARY, LOCATION, DESCRIPTION,
// DTSTART / DTEND (written in UTC; read in any form: UTC, a TZID, floating
// times and all-day dates in the device's zone), VALARMs (absolute
// triggers written; relative ones read against the start or end). A
// repeating event (RRULE, EXDATE) is expanded by libical's recurrence
// iterator; an occurrence saved on its own becomes an override
// (RECURRENCE-ID), one removed an EXDATE; saved with occurrence 0 it is
// the series that changes (its DTSTART and fields, its rule kept).
//
// Reading is bounded: another program's file may hold a repeat rule that
// never (or very rarely) matches, or a time zone that changes every
// second, on which libical would work for hours and hundreds of
// megabytes. A rule stepping by the hour, minute or second is walked here,
// a day at a time across days it cannot match; other rules are stepped
// through libical, whose every step is short for them. Each call stops
// expanding after kMaxReadSeconds or a bound of steps per rule: a rule that
// yields nothing more within it is read as having no more occurrences. A
// zone of the file that changes more often than a real one is not used: its
// times read in the system's zone of that name, else as local times. What a
// read cut short is logged and kept for lastReadNote(). The store's lock is
// held no longer than one such read.
//
// A file read or written is kept parsed, with the stamp of its file
// (fs::FileStamp), and not read again while the file keeps that stamp; a
// file another program changed is read anew. Every change rewrites its
// file atomically (a crash leaves the old file or the new one). A file that does not read as a calendar (libical
// reports an error in it) is never written over: its events are not
// listed and every write to it fails, saying why, until it is mended by
// hand. The store obeys CalendarAccess: refused, it reads no event and
// refuses every write. Safe to use from any thread (one lock for the
// files and libical).
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"
#include "platform/device/EventStore.h"

namespace platform {

class CalendarStore final : public EventStore {
 public:
  static constexpr const char* kDefaultCalendar = "nimbra";
  static constexpr const char* kDefaultTitle = "Nimbra";
  // A calendar file larger than this is refused unread.
  static constexpr long long kMaxFileBytes = 8 * 1024 * 1024;
  // A repeating event yields at most this many occurrences per read.
  static constexpr int kMaxOccurrences = 5000;
  // The time one call may spend expanding repeat rules.
  static constexpr double kMaxReadSeconds = 2.0;

  // What the last call on this thread cut short, and why ("" when nothing).
  static std::string lastReadNote();

  // <Library>/Calendars
  static std::string folder();
  // The file of calendar `identifier`; "" for a name that would leave the
  // folder.
  static std::string pathOf(const std::string& identifier);

  // The occurrences an iCalendar text holds within [start, end), by start,
  // each in `calendar`; an error saying why when the text is no calendar.
  // (What the store reads each file with; also the fuzz target's entry.)
  static Result<std::vector<CalendarEvent>> readEvents(std::string_view text, double start, double end,
                                                       const std::string& calendar);
  // Whether calendar `identifier`'s file reads (a missing file does).
  static Result<void> check(const std::string& identifier);

  std::vector<CalendarInfo> calendars() override;
  CalendarInfo defaultCalendarForNewEvents() override;
  std::optional<CalendarEvent> eventWithIdentifier(const std::string& identifier) override;
  std::vector<CalendarEvent> events(double start, double end, const std::vector<std::string>& calendars = {}) override;
  Result<std::vector<CalendarEvent>> seriesIn(const std::string& calendar) override;
  // Gives the list it keeps with the file's tree: the same one (no copy)
  // while the file keeps its stamp and the device its zone. A batch of
  // saveEvents() brings the list it finds up to date with the plain events
  // it saved; any other change has the tree read again.
  Result<Series> sharedSeriesIn(const std::string& calendar) override;
  [[nodiscard]] Result<std::string> saveEvent(const CalendarEvent& event) override;
  // Every calendar read once, the plain events (new ones, and single events
  // staying in their calendar) changed in memory and each file written once;
  // a repeating event, one moving to another calendar or one named twice in
  // the batch is then saved on its own as saveEvent does.
  [[nodiscard]] std::vector<Result<std::string>> saveEvents(const std::vector<CalendarEvent>& events) override;
  // How many calendar files were written since the process started: a
  // probe for tests that a batch writes each file once.
  static long long filesWritten();
  // How many calendar files were read and parsed since the process started:
  // a probe for tests that an unchanged file is not parsed again.
  static long long filesParsed();
  // How many events were read from calendars' trees into series since the
  // process started: a probe for tests that the series after a batch is
  // made from its saves, not from the whole tree again.
  static long long eventsRead();
  [[nodiscard]] Result<void> removeEvent(const std::string& identifier) override;
  [[nodiscard]] Result<void> removeSeries(const std::string& identifier) override;
  [[nodiscard]] Result<void> removeOccurrence(const CalendarEvent& event) override;
};

}  // namespace platform
