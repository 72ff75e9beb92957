#include "schedule/CalendarMirror.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/Crypto.h"
#include "platform/base/Dates.h"
#include "platform/base/ReleaseAside.h"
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

// Positions in a list, looked up by a string each element holds
// (`Member`). The strings are reached through the list, not copied: the
// index follows the list to a new one that holds the same strings at the
// same positions (appended to, or changed in other fields) without hashing
// them again. Of equal strings, the later stands. Its nodes come from the
// owner's arena.
template <class Element, std::string Element::*Member>
class Positions {
 public:
  explicit Positions(std::pmr::memory_resource* arena) : set_(0, Hash{this}, Equal{this}, arena) {}
  Positions(const Positions&) = delete;
  Positions& operator=(const Positions&) = delete;

  void follow(const std::vector<Element>* list) { list_ = list; }
  void reserve(size_t n) { set_.reserve(n); }
  void add(size_t position) {
    if (auto [it, added] = set_.insert(position); !added) {
      set_.erase(it);
      set_.insert(position);
    }
  }
  // The position of the element holding `key`, or none.
  std::optional<size_t> find(std::string_view key) const {
    auto it = set_.find(key);
    return it == set_.end() ? std::nullopt : std::optional(*it);
  }
  bool contains(std::string_view key) const { return set_.find(key) != set_.end(); }

 private:
  std::string_view keyAt(size_t position) const { return (*list_)[position].*Member; }
  struct Hash {
    using is_transparent = void;
    const Positions* owner;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    size_t operator()(size_t position) const { return (*this)(owner->keyAt(position)); }
  };
  struct Equal {
    using is_transparent = void;
    const Positions* owner;
    bool operator()(size_t a, size_t b) const { return owner->keyAt(a) == owner->keyAt(b); }
    bool operator()(std::string_view key, size_t b) const { return key == owner->keyAt(b); }
    bool operator()(size_t a, std::string_view key) const { return owner->keyAt(a) == key; }
  };
  const std::vector<Element>* list_ = nullptr;
  std::pmr::unordered_set<size_t, Hash, Equal> set_;
};

// The calendar's series by UID, each with its print: made once per series
// the store gives (the same list while the calendar has not changed). A
// series the store brought up to date after a run's saves (each event where
// it was, new ones after them) is followed: only the saved events are
// printed again. Any other keeps the prints of the events that read as
// before.
//
// Its lookups and prints live in an arena of their own, allocated in a few
// blocks and freed at once: an index of 10,000 events is otherwise 20,000
// allocations to make and to free.
struct SeriesIndex {
  using Series = std::shared_ptr<const std::vector<CalendarEvent>>;
  Series series;
  std::pmr::monotonic_buffer_resource arena;
  Positions<CalendarEvent, &CalendarEvent::identifier> byUid{&arena};
  std::pmr::vector<std::pmr::string> prints{&arena};

  SeriesIndex(Series s, const SeriesIndex* before) : series(std::move(s)) {
    byUid.follow(series.get());
    byUid.reserve(series->size());
    prints.reserve(series->size());
    for (size_t i = 0; i < series->size(); ++i) {
      const CalendarEvent& e = (*series)[i];
      byUid.add(i);
      const std::pmr::string* known = nullptr;
      if (before)
        if (auto at = before->byUid.find(e.identifier); at && printAlike((*before->series)[*at], e))
          known = &before->prints[*at];
      if (known)
        prints.emplace_back(*known);
      else
        prints.emplace_back(CalendarMirror::eventPrint(e));
    }
  }

  // Takes `next` in place of the series when it holds each event's UID
  // where the series does (and maybe more after them); false, changing
  // nothing, when it does not.
  bool follow(const Series& next) {
    const std::vector<CalendarEvent>& was = *series;
    if (next->size() < was.size()) return false;
    std::vector<size_t> changed;
    for (size_t i = 0; i < was.size(); ++i) {
      if ((*next)[i].identifier != was[i].identifier) return false;
      if (!printAlike(was[i], (*next)[i])) changed.push_back(i);
    }
    // A print written over stays in the arena: once as many were as the
    // series holds, the index is made anew instead.
    if (replaced_ + changed.size() > was.size()) return false;
    replaced_ += changed.size();
    for (size_t i : changed) prints[i] = CalendarMirror::eventPrint((*next)[i]);
    const size_t known = was.size();
    // The list followed may be the last hold on the calendar's events as
    // they were: freed on the background pool.
    platform::releaseAside(std::exchange(series, next));
    byUid.follow(series.get());
    for (size_t i = known; i < series->size(); ++i) {
      byUid.add(i);
      prints.emplace_back(CalendarMirror::eventPrint((*series)[i]));
    }
    return true;
  }

 private:
  size_t replaced_ = 0;  // prints written over since the index was made
};

// Texts whose digest was found to be a server print, by that print: the
// same text, the same print, whichever pair or snapshot of the pairs asks.
// Handed from one snapshot's index to the next, so a new snapshot (after a
// run that wrote pairs) takes no digest of an entry that did not change.
struct AgreedTexts {
  std::mutex lock;
  std::unordered_map<std::string, std::string> byPrint;
};

// The ids the pairs name: made once per snapshot of the pairs and account,
// and following a snapshot that only added pairs after the ones it held.
// Its sets live in an arena of their own, as a series index's do.
struct PairsIndex {
  using Pairs = std::shared_ptr<const std::vector<MirrorPair>>;
  Pairs pairs;
  std::string account;
  std::pmr::monotonic_buffer_resource arena;
  // The account's server ids, and the UIDs of every account's pairs.
  Positions<MirrorPair, &MirrorPair::eid> eids{&arena};
  Positions<MirrorPair, &MirrorPair::uid> uids{&arena};

  // Whether `entry` is as the pair at `at` (`p`) last agreed: its text is
  // the one found before to have the pair's print, or its digest is that
  // print. The text found for a pair is kept by its place (a mirror asks
  // for every pair each run): the next run compares with it without
  // looking the print up.
  bool agrees(size_t at, const MirrorPair& p, const ScheduleData& entry) const {
    Print print;
    print << entry;
    {
      std::lock_guard lock(agreed->lock);
      if (const AgreedText* known = agreedAt[at]; known && known->first == p.serverPrint && known->second == print.text())
        return true;
      if (auto it = agreed->byPrint.find(p.serverPrint); it != agreed->byPrint.end() && it->second == print.text()) {
        agreedAt[at] = &*it;
        return true;
      }
    }
    if (!print.is(p.serverPrint)) return false;
    std::lock_guard lock(agreed->lock);
    auto [it, added] = agreed->byPrint.insert_or_assign(p.serverPrint, print.text());
    agreedAt[at] = &*it;
    return true;
  }

  // `carried`: the texts the last index found, when any.
  PairsIndex(Pairs p, std::string a, std::shared_ptr<AgreedTexts> carried)
      : pairs(std::move(p)), account(std::move(a)) {
    eids.follow(pairs.get());
    uids.follow(pairs.get());
    eids.reserve(pairs->size());
    uids.reserve(pairs->size());
    add(0);
    // Texts of prints no pair holds any more are let go now and then.
    const bool keep = carried && carried->byPrint.size() <= 2 * pairs->size() + 64;
    agreed = keep ? std::move(carried) : std::make_shared<AgreedTexts>();
    agreedAt.assign(pairs->size(), nullptr);
    listedAt.assign(pairs->size(), kNotListed);
  }

  // Takes `next` in place of the pairs when it holds each pair's ids where
  // the pairs do (and maybe more after them); false, changing nothing,
  // when it does not.
  bool follow(const Pairs& next) {
    const std::vector<MirrorPair>& was = *pairs;
    if (next->size() < was.size()) return false;
    // The store's own write of new pairs says so: nothing to compare.
    if (!CalendarMirrorStore::grewFrom(next, pairs))
      for (size_t i = 0; i < was.size(); ++i) {
        const MirrorPair& a = was[i];
        const MirrorPair& b = (*next)[i];
        if (a.eid != b.eid || a.uid != b.uid || a.account != b.account) return false;
      }
    const size_t known = was.size();
    // The snapshot followed may be the last hold on 30,000 pairs: freed on
    // the background pool.
    platform::releaseAside(std::exchange(pairs, next));
    eids.follow(pairs.get());
    uids.follow(pairs.get());
    add(known);
    agreedAt.resize(pairs->size(), nullptr);
    listedAt.resize(pairs->size(), kNotListed);
    return true;
  }

  std::shared_ptr<AgreedTexts> agreed;
  // By the place of a pair: the print and text found to have it (an entry
  // of `agreed`, read under its lock; a pair's print changed in place no
  // longer matches it), and where its entry stood in the last list
  // (ListedEntries::byEid), tried before a search. Written by the one
  // decision that holds the index (Decision, under `deciding`).
  static constexpr uint32_t kNotListed = UINT32_MAX;
  using AgreedText = std::pair<const std::string, std::string>;
  mutable std::vector<const AgreedText*> agreedAt;
  mutable std::vector<uint32_t> listedAt;
  mutable std::mutex deciding;

 private:
  void add(size_t from) {
    for (size_t i = from; i < pairs->size(); ++i) {
      uids.add(i);
      if ((*pairs)[i].account == account) eids.add(i);
    }
  }
};

// The indexes of the last run, kept for the next (a run holds its own
// while it works). Any thread.
std::mutex& keptLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::shared_ptr<SeriesIndex>& keptSeries() {
  static auto* kept = new std::shared_ptr<SeriesIndex>;
  return *kept;
}
std::shared_ptr<PairsIndex>& keptPairs() {
  static auto* kept = new std::shared_ptr<PairsIndex>;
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
  auto& kept = keptSeries();
  if (kept && kept->series == series) return kept;
  // An index no run holds any more may follow the new list in place.
  if (kept && kept.use_count() == 1 && kept->follow(series)) return kept;
  auto made = std::make_shared<SeriesIndex>(std::move(series), kept.get());
  // The index it replaces holds the series it indexed: freed aside.
  platform::releaseAside(std::exchange(kept, std::move(made)));
  return kept;
}

std::shared_ptr<const PairsIndex> pairsIndexOf(const MirrorState& s) {
  auto pairs = s.pairs ? s.pairs : std::shared_ptr<const std::vector<MirrorPair>>(std::shared_ptr<void>(), &noPairs());
  std::lock_guard lock(keptLock());
  auto& kept = keptPairs();
  if (kept && kept->pairs == pairs && kept->account == s.account) return kept;
  if (kept && kept.use_count() == 1 && kept->account == s.account && kept->follow(pairs)) return kept;
  auto made = std::make_shared<PairsIndex>(std::move(pairs), s.account, kept ? kept->agreed : nullptr);
  platform::releaseAside(std::exchange(kept, std::move(made)));
  return kept;
}

// One decision under way: both sides as the state gives them, looked up by
// id, and the steps so far.
class Decision {
 public:
  Decision(const MirrorState& s, bool toDevice, bool toServer)
      : s_(s), toDevice_(toDevice), toServer_(toServer), series_(seriesIndexOf(s)), paired_(pairsIndexOf(s)),
        device_(*series_->series), pairedEids_(paired_->eids), pairedUids_(paired_->uids),
        deciding_(paired_->deciding) {}

  // Each pair of the account against what both sides hold now.
  void pairs() {
    const auto& all = *paired_->pairs;
    for (size_t at = 0; at < all.size(); ++at)
      if (all[at].account == s_.account) pair(at, all[at]);
  }
  // Entries of the server without a pair.
  void unpairedEntries();
  // Events of the calendar without a pair.
  void unpairedEvents();

  std::vector<MirrorStep> steps;

 private:
  void pair(size_t at, const MirrorPair& p);
  // The listed entry of the pair at `at`: where it stood in the last list,
  // else searched for.
  const ScheduleData* listedOf(size_t at, const MirrorPair& p) const;
  void onBothSides(const MirrorPair& p, const ScheduleData& server, const CalendarEvent& event, bool serverChanged,
                   bool eventChanged, bool readOnly);
  // The event of the series with `uid`, or null.
  const CalendarEvent* eventWith(std::string_view uid) const {
    auto at = series_->byUid.find(uid);
    return at ? &device_[*at] : nullptr;
  }
  // The print of an event of the series, made when the series was indexed.
  std::string_view printOf(const CalendarEvent& e) const {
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
  const Positions<MirrorPair, &MirrorPair::eid>& pairedEids_;
  const Positions<MirrorPair, &MirrorPair::uid>& pairedUids_;
  // The index's places are this decision's while it runs.
  std::lock_guard<std::mutex> deciding_;
  // Listed entries the account's pairs found.
  size_t listedPaired_ = 0;
  // Events an unpaired entry took as its own.
  std::set<std::string> adopted_;
};

const ScheduleData* Decision::listedOf(size_t at, const MirrorPair& p) const {
  const auto& byEid = s_.server.byEid();
  uint32_t& was = paired_->listedAt[at];
  if (was < byEid.size() && byEid[was]->EID == p.eid) return byEid[was];
  // As ListedEntries::find, keeping the place.
  auto it = std::lower_bound(byEid.begin(), byEid.end(), std::string_view(p.eid),
                             [](const ScheduleData* e, std::string_view id) { return e->EID < id; });
  if (it == byEid.end() || (*it)->EID != p.eid) {
    was = PairsIndex::kNotListed;
    return nullptr;
  }
  was = static_cast<uint32_t>(it - byEid.begin());
  return *it;
}

void Decision::pair(size_t at, const MirrorPair& p) {
  const ScheduleData* server = listedOf(at, p);
  listedPaired_ += server != nullptr;
  const CalendarEvent* event = eventWith(p.uid);
  const std::string_view day = dayOf(p.serverStart);
  // Not listed and outside the list's days: nothing is known of it.
  if (!server && (day < s_.from || day > s_.to)) return;
  const bool serverChanged = server && !paired_->agrees(at, p, *server);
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
      agreed.eventPrint = std::string(printOf(event));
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
    agreed.eventPrint = std::string(printOf(event));
    agreed.serverStart = server.startdate;
    record(std::move(agreed));
  } else if (toDevice_) {
    copy(event);
    write(server, &event, p);
  }
}

void Decision::unpairedEntries() {
  // Every listed entry found its pair (a run with nothing new): none is
  // without one, and the calendar need not be looked through for twins.
  if (listedPaired_ == s_.server.size()) return;
  std::unordered_set<std::string_view> claimed;
  for (const auto& [eid, uid] : s_.legacy) claimed.insert(uid);
  // The events a new entry may find its twin among: neither paired nor
  // claimed (usually none), listed once rather than looked through whole
  // for every new entry.
  std::vector<std::pair<const CalendarEvent*, std::string_view>> unpaired;  // with their prints
  for (const CalendarEvent& e : device_)
    if (!pairedUids_.contains(e.identifier) && !claimed.count(e.identifier)) unpaired.emplace_back(&e, printOf(e));
  for (const ScheduleData* listed : s_.server.byEid()) {
    const ScheduleData& entry = *listed;
    const std::string& eid = entry.EID;
    if (pairedEids_.contains(eid)) continue;
    const CalendarEvent* existing = nullptr;
    if (auto known = s_.legacy.find(eid); known != s_.legacy.end() && !pairedUids_.contains(known->second))
      if (const CalendarEvent* it = eventWith(known->second); it && !adopted_.count(known->second)) existing = it;
    // A run cut short between writing one side and recording the pair (a
    // kill, a crash) leaves the entry and an event holding just what it
    // holds, neither paired: that event is its twin, taken as its pair,
    // where making each again on the other side would double both.
    if (!existing)
      for (const auto& [e, print] : unpaired)
        if (!adopted_.count(e->identifier) && CalendarMirror::eventPrint(eventFor(entry, e)) == print) {
          existing = e;
          break;
        }
    MirrorPair pair{s_.account, eid, existing ? existing->identifier : "", "",
                    existing ? std::string(printOf(*existing)) : "", entry.startdate};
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
    if (pairedUids_.contains(event.identifier) || adopted_.count(event.identifier)) continue;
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
                     [&](const ScheduleData* e) { return paired->eids.contains(e->EID); });
}

std::vector<MirrorStep> CalendarMirror::decide(const MirrorState& s, bool toDevice, bool toServer) {
  Decision decision(s, toDevice, toServer);
  decision.pairs();
  decision.unpairedEntries();
  decision.unpairedEvents();
  return std::move(decision.steps);
}

}  // namespace nimbra
