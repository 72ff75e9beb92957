#include "schedule/CalendarMirror.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

using platform::CalendarEvent;
using Kind = MirrorStep::Kind;

namespace {

std::string mirrorDateText(double time) { return platform::dates::format(time, ScheduleStore::kDateFormat); }

std::string wholeSeconds(double time) { return std::to_string(std::llround(time)); }

// Fields joined with a separator no field of the forms can hold, in one
// buffer per thread kept from print to print (a mirror prints every entry
// each run: no string made per print to compare). One at a time per
// thread.
class Print {
 public:
  Print() : joined_(buffer()) { joined_.clear(); }
  Print& operator<<(std::string_view field) {
    joined_ += field;
    joined_ += '\x1f';
    return *this;
  }
  std::string hex() const { return platform::md5Hex(joined_); }
  const std::string& text() const { return joined_; }
  // Whether the print is `hex` (as hex() gives it).
  bool is(std::string_view hex) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const platform::Bytes digest = platform::md5(joined_);
    if (hex.size() != digest.size() * 2) return false;
    for (size_t i = 0; i < digest.size(); ++i)
      if (hex[2 * i] != kDigits[digest[i] >> 4] || hex[2 * i + 1] != kDigits[digest[i] & 15]) return false;
    return true;
  }

 private:
  static std::string& buffer() {
    thread_local std::string joined = [] {
      std::string made;
      made.reserve(512);
      return made;
    }();
    return joined;
  }
  std::string& joined_;
};

Print& operator<<(Print& p, const ScheduleData& e) {
  return p << e.title << e.notes << e.startdate << e.enddate << e.touser << e.scheduletype << e.urgentlevel
           << e.alarmway << e.alarmstart << e.alarmend;
}

std::string_view dayOf(const std::string& date) { return std::string_view(date).substr(0, 10); }

std::atomic<long long> gEventPrints{0};

}  // namespace

ListedEntries::ListedEntries(std::vector<ScheduleData> listed) : entries_(std::move(listed)) {
  byEid_.reserve(entries_.size());
  for (const ScheduleData& e : entries_)
    if (!e.EID.empty()) byEid_.push_back(&e);
  // In list order among equal ids, so that the last listed is the last of
  // its run and stands.
  std::stable_sort(byEid_.begin(), byEid_.end(),
                   [](const ScheduleData* a, const ScheduleData* b) { return a->EID < b->EID; });
  auto kept = byEid_.begin();
  for (auto it = byEid_.begin(); it != byEid_.end(); ++it)
    if (std::next(it) == byEid_.end() || (*std::next(it))->EID != (*it)->EID) *kept++ = *it;
  byEid_.erase(kept, byEid_.end());
}

const ScheduleData* ListedEntries::find(std::string_view eid) const {
  auto it = std::lower_bound(byEid_.begin(), byEid_.end(), eid,
                             [](const ScheduleData* e, std::string_view id) { return e->EID < id; });
  return it != byEid_.end() && (*it)->EID == eid ? *it : nullptr;
}

std::string CalendarMirror::accountOf(const std::string& serverFolder, const std::string& user) {
  return serverFolder + "\x1f" + user;
}

std::string CalendarMirror::serverPrint(const ScheduleData& e) {
  Print p;
  p << e;
  return p.hex();
}

std::string CalendarMirror::eventPrint(const CalendarEvent& e) {
  ++gEventPrints;
  Print p;
  p << e.title << e.notes << wholeSeconds(e.start) << wholeSeconds(e.end);
  for (double alarm : e.alarms) p << wholeSeconds(alarm);
  return p.hex();
}

long long CalendarMirror::eventPrints() { return gEventPrints.load(); }

ScheduleData CalendarMirror::withEvent(ScheduleData base, const CalendarEvent& event) {
  base.title = event.title;
  base.notes = event.notes;
  base.startdate = mirrorDateText(event.start);
  base.enddate = mirrorDateText(event.end);
  return base;
}

ScheduleData CalendarMirror::entryOf(const CalendarEvent& event, const std::string& user) {
  ScheduleData entry = withEvent(ScheduleData{}, event);
  entry.MID = event.identifier;
  entry.touser = user;
  entry.scheduletype = "0";
  entry.urgentlevel = "1";
  entry.canedit = "1";
  entry.canfinish = "1";
  // The event's reminders stay its reminders: the phone reminds at the
  // first alarm before the start and the second before the end.
  auto lead = [](double from, double alarm) -> std::string {
    const double minutes = std::round((from - alarm) / 60);
    return minutes >= 0 ? std::to_string(static_cast<long long>(minutes)) : "";
  };
  if (!event.alarms.empty()) {
    entry.alarmway = "0";
    entry.alarmstart = lead(event.start, event.alarms[0]);
    entry.alarmend = event.alarms.size() > 1 ? lead(event.end, event.alarms[1]) : "";
  } else {
    entry.alarmway = "1";
    entry.alarmstart = "0";
    entry.alarmend = "0";
  }
  return entry;
}

namespace {

// Whether two events print alike because what the print is made of is
// equal.
bool printAlike(const CalendarEvent& a, const CalendarEvent& b) {
  return a.start == b.start && a.end == b.end && a.title == b.title && a.notes == b.notes && a.alarms == b.alarms;
}

// The calendar's series by UID, each with its print: made once per series
// the store gives (the same list while the calendar has not changed). An
// event the last index held as it is now keeps the print made then: after
// a run that saved 20 events, only those 20 are printed again.
struct SeriesIndex {
  std::shared_ptr<const std::vector<CalendarEvent>> series;
  // Views of the series' own strings.
  std::unordered_map<std::string_view, size_t> byUid;
  std::vector<std::string> prints;

  SeriesIndex(std::shared_ptr<const std::vector<CalendarEvent>> s, const SeriesIndex* before)
      : series(std::move(s)) {
    byUid.reserve(series->size());
    prints.reserve(series->size());
    for (size_t i = 0; i < series->size(); ++i) {
      const CalendarEvent& e = (*series)[i];
      byUid[e.identifier] = i;
      const std::string* known = nullptr;
      if (before)
        if (auto it = before->byUid.find(e.identifier); it != before->byUid.end())
          if (printAlike((*before->series)[it->second], e)) known = &before->prints[it->second];
      prints.push_back(known ? *known : CalendarMirror::eventPrint(e));
    }
  }
};

// Texts whose digest was found to be a server print, by that print: the
// same text, the same print, whichever pair or snapshot of the pairs asks.
// Handed from one snapshot's index to the next, so a new snapshot (after a
// run that wrote pairs) takes no digest of an entry that did not change.
struct AgreedTexts {
  std::mutex lock;
  std::unordered_map<std::string, std::string> byPrint;
};

// The ids the pairs name: made once per snapshot of the pairs and account.
struct PairsIndex {
  std::shared_ptr<const std::vector<MirrorPair>> pairs;
  std::string account;
  // Views of the pairs' own strings: the account's server ids, and the
  // UIDs of every account's pairs.
  std::unordered_set<std::string_view> eids, uids;

  // Whether `entry` is as the pair `p` last agreed: its text is the one
  // found before to have the pair's print, or its digest is that print.
  bool agrees(const MirrorPair& p, const ScheduleData& entry) const {
    Print print;
    print << entry;
    {
      std::lock_guard lock(agreed->lock);
      if (auto it = agreed->byPrint.find(p.serverPrint); it != agreed->byPrint.end() && it->second == print.text())
        return true;
    }
    if (!print.is(p.serverPrint)) return false;
    std::lock_guard lock(agreed->lock);
    agreed->byPrint.insert_or_assign(p.serverPrint, print.text());
    return true;
  }

  // `carried`: the texts the last index found, when any.
  PairsIndex(std::shared_ptr<const std::vector<MirrorPair>> p, std::string a, std::shared_ptr<AgreedTexts> carried)
      : pairs(std::move(p)), account(std::move(a)) {
    eids.reserve(pairs->size());
    uids.reserve(pairs->size());
    for (const MirrorPair& pair : *pairs) {
      uids.insert(pair.uid);
      if (pair.account == account) eids.insert(pair.eid);
    }
    // Texts of prints no pair holds any more are let go now and then.
    const bool keep = carried && carried->byPrint.size() <= 2 * pairs->size() + 64;
    agreed = keep ? std::move(carried) : std::make_shared<AgreedTexts>();
  }

  std::shared_ptr<AgreedTexts> agreed;
};

// The indexes of the last run, kept for the next (a run holds its own
// while it works). Any thread.
std::mutex& keptLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::shared_ptr<const SeriesIndex>& keptSeries() {
  static auto* kept = new std::shared_ptr<const SeriesIndex>;
  return *kept;
}
std::shared_ptr<const PairsIndex>& keptPairs() {
  static auto* kept = new std::shared_ptr<const PairsIndex>;
  return *kept;
}

const std::vector<CalendarEvent>& noEvents() {
  static const auto* none = new std::vector<CalendarEvent>;
  return *none;
}
const std::vector<MirrorPair>& noPairs() {
  static const auto* none = new std::vector<MirrorPair>;
  return *none;
}

std::shared_ptr<const SeriesIndex> seriesIndexOf(const MirrorState& s) {
  auto series = s.device ? s.device : std::shared_ptr<const std::vector<CalendarEvent>>(
                                          std::shared_ptr<void>(), &noEvents());
  std::lock_guard lock(keptLock());
  // Held by the index, the list cannot be freed and another made at its
  // address: the same address is the same list.
  if (keptSeries() && keptSeries()->series == series) return keptSeries();
  keptSeries() = std::make_shared<const SeriesIndex>(std::move(series), keptSeries().get());
  return keptSeries();
}

std::shared_ptr<const PairsIndex> pairsIndexOf(const MirrorState& s) {
  auto pairs = s.pairs ? s.pairs : std::shared_ptr<const std::vector<MirrorPair>>(std::shared_ptr<void>(), &noPairs());
  std::lock_guard lock(keptLock());
  if (keptPairs() && keptPairs()->pairs == pairs && keptPairs()->account == s.account) return keptPairs();
  keptPairs() = std::make_shared<const PairsIndex>(std::move(pairs), s.account,
                                                   keptPairs() ? keptPairs()->agreed : nullptr);
  return keptPairs();
}

// One decision under way: both sides as the state gives them, looked up by
// id, and the steps so far.
class Decision {
 public:
  Decision(const MirrorState& s, bool toDevice, bool toServer)
      : s_(s), toDevice_(toDevice), toServer_(toServer), series_(seriesIndexOf(s)), paired_(pairsIndexOf(s)),
        device_(*series_->series), pairedEids_(paired_->eids), pairedUids_(paired_->uids) {}

  // Each pair of the account against what both sides hold now.
  void pairs() {
    for (const MirrorPair& p : *paired_->pairs)
      if (p.account == s_.account) pair(p);
  }
  // Entries of the server without a pair.
  void unpairedEntries();
  // Events of the calendar without a pair.
  void unpairedEvents();

  std::vector<MirrorStep> steps;

 private:
  void pair(const MirrorPair& p);
  void onBothSides(const MirrorPair& p, const ScheduleData& server, const CalendarEvent& event, bool serverChanged,
                   bool eventChanged, bool readOnly);
  // The event of the series with `uid`, or null.
  const CalendarEvent* eventWith(std::string_view uid) const {
    auto it = series_->byUid.find(uid);
    return it == series_->byUid.end() ? nullptr : &device_[it->second];
  }
  // The print of an event of the series, made when the series was indexed.
  const std::string& printOf(const CalendarEvent& e) const {
    return series_->prints[static_cast<size_t>(&e - device_.data())];
  }
  // The event an entry makes: the series, not one occurrence of it.
  CalendarEvent eventFor(const ScheduleData& entry, const CalendarEvent* existing) const {
    CalendarEvent e = DeviceCalendar::eventFor(
        entry, existing ? std::optional<CalendarEvent>(*existing) : std::nullopt, s_.calendar);
    e.occurrence = 0;
    return e;
  }
  void write(const ScheduleData& entry, const CalendarEvent* existing, const MirrorPair& pair) {
    steps.push_back(MirrorStep{Kind::WriteEvent, entry, existing ? *existing : CalendarEvent{}, existing != nullptr, pair});
  }
  void copy(const CalendarEvent& event) {
    CalendarEvent e = event;
    e.identifier.clear();
    e.occurrence = 0;
    e.calendar = s_.calendar;
    steps.push_back(MirrorStep{Kind::CopyEvent, {}, std::move(e), true, {}});
  }
  void record(MirrorPair pair) { steps.push_back(MirrorStep{Kind::Record, {}, {}, false, std::move(pair)}); }

  const MirrorState& s_;
  const bool toDevice_, toServer_;
  const std::shared_ptr<const SeriesIndex> series_;
  const std::shared_ptr<const PairsIndex> paired_;
  const std::vector<CalendarEvent>& device_;
  const std::unordered_set<std::string_view>& pairedEids_;
  const std::unordered_set<std::string_view>& pairedUids_;
  // Events an unpaired entry took as its own.
  std::set<std::string> adopted_;
};

void Decision::pair(const MirrorPair& p) {
  const ScheduleData* server = s_.server.find(p.eid);
  const CalendarEvent* event = eventWith(p.uid);
  const std::string_view day = dayOf(p.serverStart);
  // Not listed and outside the list's days: nothing is known of it.
  if (!server && (day < s_.from || day > s_.to)) return;
  const bool serverChanged = server && !paired_->agrees(p, *server);
  const bool eventChanged = event && printOf(*event) != p.eventPrint;
  const bool readOnly = server && server->canedit != "1";
  if (server && event) {
    onBothSides(p, *server, *event, serverChanged, eventChanged, readOnly);
    return;
  }
  if (server) {
    // Deleted in the calendar.
    if (serverChanged || readOnly) {
      if (toDevice_) write(*server, nullptr, p);
    } else if (toServer_) {
      steps.push_back(MirrorStep{Kind::DeleteOnServer, *server, {}, false, p});
    }
    return;
  }
  if (event) {
    // Deleted on the server.
    if (eventChanged) {
      if (toServer_) {
        ScheduleData again = CalendarMirror::entryOf(*event, s_.user);
        steps.push_back(MirrorStep{Kind::SaveOnServer, std::move(again), *event, true, p});
      }
    } else if (toDevice_) {
      steps.push_back(MirrorStep{Kind::RemoveEvent, {}, *event, true, p});
    }
    return;
  }
  steps.push_back(MirrorStep{Kind::Forget, {}, {}, false, p});
}

void Decision::onBothSides(const MirrorPair& p, const ScheduleData& server, const CalendarEvent& event,
                           bool serverChanged, bool eventChanged, bool readOnly) {
  using M = CalendarMirror;
  if (!serverChanged && !eventChanged) return;
  if (serverChanged && !eventChanged) {
    if (toDevice_) write(server, &event, p);
    return;
  }
  const ScheduleData proposed = M::withEvent(server, event);
  if (!serverChanged) {
    if (M::serverPrint(proposed) == M::serverPrint(server)) {
      // Nothing the server holds changed (an alarm the entry does not
      // keep, say): the pair takes the event as it is.
      MirrorPair agreed = p;
      agreed.eventPrint = printOf(event);
      record(std::move(agreed));
    } else if (readOnly) {
      if (toDevice_) {
        copy(event);
        write(server, &event, p);
      }
    } else if (toServer_) {
      steps.push_back(MirrorStep{Kind::SaveOnServer, proposed, event, true, p});
    }
    return;
  }
  // Changed on both sides.
  if (M::eventPrint(eventFor(server, &event)) == printOf(event)) {
    MirrorPair agreed = p;
    agreed.serverPrint = M::serverPrint(server);
    agreed.eventPrint = printOf(event);
    agreed.serverStart = server.startdate;
    record(std::move(agreed));
  } else if (toDevice_) {
    copy(event);
    write(server, &event, p);
  }
}

void Decision::unpairedEntries() {
  std::unordered_set<std::string_view> claimed;
  for (const auto& [eid, uid] : s_.legacy) claimed.insert(uid);
  // The events a new entry may find its twin among: neither paired nor
  // claimed (usually none), listed once rather than looked through whole
  // for every new entry.
  std::vector<std::pair<const CalendarEvent*, const std::string*>> unpaired;  // with their prints
  for (const CalendarEvent& e : device_)
    if (!pairedUids_.count(e.identifier) && !claimed.count(e.identifier)) unpaired.emplace_back(&e, &printOf(e));
  for (const ScheduleData* listed : s_.server.byEid()) {
    const ScheduleData& entry = *listed;
    const std::string& eid = entry.EID;
    if (pairedEids_.count(eid)) continue;
    const CalendarEvent* existing = nullptr;
    if (auto known = s_.legacy.find(eid); known != s_.legacy.end() && !pairedUids_.count(known->second))
      if (const CalendarEvent* it = eventWith(known->second); it && !adopted_.count(known->second)) existing = it;
    // A run cut short between writing one side and recording the pair (a
    // kill, a crash) leaves the entry and an event holding just what it
    // holds, neither paired: that event is its twin, taken as its pair,
    // where making each again on the other side would double both.
    if (!existing)
      for (const auto& [e, print] : unpaired)
        if (!adopted_.count(e->identifier) && CalendarMirror::eventPrint(eventFor(entry, e)) == *print) {
          existing = e;
          break;
        }
    MirrorPair pair{s_.account, eid, existing ? existing->identifier : "", "",
                    existing ? printOf(*existing) : "", entry.startdate};
    if (existing) {
      adopted_.insert(existing->identifier);
      if (CalendarMirror::eventPrint(eventFor(entry, existing)) == pair.eventPrint) {
        pair.serverPrint = CalendarMirror::serverPrint(entry);
        record(std::move(pair));
        continue;
      }
      // Which side changed since then is not known: both versions stay.
      if (toDevice_) copy(*existing);
    }
    if (toDevice_) write(entry, existing, pair);
  }
}

void Decision::unpairedEvents() {
  if (!toServer_) return;
  for (const CalendarEvent& event : device_) {
    if (pairedUids_.count(event.identifier) || adopted_.count(event.identifier)) continue;
    // The server is asked about its half years only.
    const std::string day = mirrorDateText(event.start).substr(0, 10);
    if (day < s_.from || day > s_.to) continue;
    steps.push_back(MirrorStep{Kind::SaveOnServer, CalendarMirror::entryOf(event, s_.user), event, true, {}});
  }
}

}  // namespace

bool CalendarMirror::allPaired(const MirrorState& s) {
  const auto paired = pairsIndexOf(s);
  return std::all_of(s.server.byEid().begin(), s.server.byEid().end(),
                     [&](const ScheduleData* e) { return paired->eids.count(e->EID) > 0; });
}

std::vector<MirrorStep> CalendarMirror::decide(const MirrorState& s, bool toDevice, bool toServer) {
  Decision decision(s, toDevice, toServer);
  decision.pairs();
  decision.unpairedEntries();
  decision.unpairedEvents();
  return std::move(decision.steps);
}

}  // namespace nimbra
