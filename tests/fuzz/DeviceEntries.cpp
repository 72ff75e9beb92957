// Entry functions of the device services' file readers.
#include <algorithm>

#include "platform/base/Files.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/CalendarStore.h"
#include "platform/device/Contacts.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::CalendarStore;

int icsCalendar(const uint8_t* data, size_t size) {
  prepareProcess();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // 2026 and a year either way, as the syncs read it.
  constexpr double kFrom = 1735689600, kTo = 1830297600;
  auto read = CalendarStore::readEvents(bytes, kFrom, kTo, "fuzz");
  if (read) {
    NIMBRA_FUZZ_CHECK(std::is_sorted(read->begin(), read->end(),
                                     [](const auto& a, const auto& b) { return a.start < b.start; }));
    for (const auto& e : *read) {
      NIMBRA_FUZZ_CHECK(!e.identifier.empty());
      NIMBRA_FUZZ_CHECK(e.end >= e.start);
      NIMBRA_FUZZ_CHECK(e.calendar == "fuzz");
    }
  }
  // The same bytes as the default calendar's file: a save either lands and
  // reads back, or is refused and leaves the file as it was.
  platform::CalendarAccess::setAnswer(platform::CalendarAnswer::Grant);
  const std::string path = CalendarStore::pathOf(CalendarStore::kDefaultCalendar);
  NIMBRA_FUZZ_CHECK(platform::fs::writeFileAtomic(path, std::string(bytes)));
  CalendarStore store;
  platform::CalendarEvent event;
  event.title = "fuzz";
  event.start = kFrom + 86400;
  event.end = kFrom + 90000;
  event.alarms = {kFrom + 80000};
  auto saved = store.saveEvent(event);
  if (saved) {
    auto back = store.eventWithIdentifier(*saved);
    NIMBRA_FUZZ_CHECK(back && back->title == "fuzz" && back->start == event.start && back->alarms == event.alarms);
  } else {
    NIMBRA_FUZZ_CHECK(platform::fs::readFile(path).value_or("") == bytes);
  }
  (void)platform::fs::remove(path);  // a leftover only costs the next run a rewrite
  return 0;
}

int vcardContact(const uint8_t* data, size_t size) {
  prepareProcess();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto read = platform::AddressBook::readVCard(bytes);
  if (!read) return 0;
  // What was read writes out as a card that reads back with the same values.
  auto again = platform::AddressBook::readVCard(platform::AddressBook::vCardOf(*read));
  NIMBRA_FUZZ_CHECK(again.ok());
  NIMBRA_FUZZ_CHECK(again->identifier == read->identifier && again->firstName == read->firstName);
  NIMBRA_FUZZ_CHECK(again->jobTitle == read->jobTitle && again->organization == read->organization &&
                    again->department == read->department);
  NIMBRA_FUZZ_CHECK(again->phones.size() == read->phones.size() && again->emails.size() == read->emails.size());
  for (size_t i = 0; i < read->phones.size(); ++i) NIMBRA_FUZZ_CHECK(again->phones[i].value == read->phones[i].value);
  for (size_t i = 0; i < read->emails.size(); ++i) NIMBRA_FUZZ_CHECK(again->emails[i].value == read->emails[i].value);
  return 0;
}

}  // namespace nimbra::fuzz
