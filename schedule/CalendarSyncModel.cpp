/*
 * Runs calendar syncs one at a time per direction, whether a caller starts them or a periodic tick
 * does. Both ways meet in begin, which takes the direction's busy flag and a new serial, then
 * calls run at once or after a delay. run hands the work to sync_, whose completion reaches end,
 * which frees the direction and tells the listeners. Timers and completions hold the model weakly,
 * so a model dropped mid-run hears nothing more.
 */
#include "schedule/CalendarSyncModel.h"

#include "core/NetAccess.h"
#include "schedule/ScheduleServer.h"

namespace nimbra {

using platform::Error;

// A slot is 0 when no wait is pending; the timer's callback zeroes its slot first, so a wait that
// has fired is not cancelled here.
CalendarSyncModel::~CalendarSyncModel() {
  for (uint64_t wait : wait_)
    if (wait) platform::cancelDispatch(wait);
}

const char* CalendarSyncModel::switchKey(Direction direction) {
  return direction == Direction::ToMobile ? NetAccess::kCacheSynToMobileAutomatic
                                          : NetAccess::kCacheSynToServerAutomatic;
}

const char* CalendarSyncModel::lastDateKey(Direction direction) {
  return direction == Direction::ToMobile ? NetAccess::kCacheSynToMobileLastDate
                                          : NetAccess::kCacheSynToServerLastDate;
}

namespace {
// A static inside the function is built at first use, so the finder can be installed during
// start-up in any order. It is empty until then, and calling an empty std::function throws, hence
// the test in registeredPage.
std::function<std::shared_ptr<ScheduleModuleInfo>()>& pageFinder() {
  static std::function<std::shared_ptr<ScheduleModuleInfo>()> find;
  return find;
}
}  // namespace

std::shared_ptr<ScheduleModuleInfo> ScheduleModuleInfo::registeredPage() {
  platform::assertMainThread("ScheduleModuleInfo");
  return pageFinder() ? pageFinder()() : nullptr;
}

void ScheduleModuleInfo::setRegisteredPage(std::function<std::shared_ptr<ScheduleModuleInfo>()> find) {
  platform::assertMainThread("ScheduleModuleInfo");
  pageFinder() = std::move(find);
}

std::optional<ModuleAddress> CalendarSyncModel::addressFor(const std::shared_ptr<ScheduleModuleInfo>& page) {
  if (page) return page->scheduleModuleAddress();
  return ScheduleServer::scheduleModule();
}

bool CalendarSyncModel::start(Direction direction, std::optional<ModuleAddress> address, double delay) {
  return begin(direction, std::move(address), delay, false);
}

void CalendarSyncModel::tick(Direction direction) {
  platform::assertMainThread("CalendarSyncModel");
  auto cache = NetAccess::sharedNetAccess().egoPrivateCache();
  if (!cache) return;
  const double now = platform::Clock::now();
  const auto last = cache->objectForKey(lastDateKey(direction));
  if (!last || !last->is_number()) {
    // The first tick of a login with no date: the count starts now.
    (void)cache->setObject(platform::Value(now), lastDateKey(direction));  // unwritten, the next tick stamps again
    return;
  }
  // With a last date of 1000, a tick at 1600 still returns (600 is not more than 600) and one at
  // 1660 goes on.
  if (now - last->get<double>() <= kAutomaticInterval) return;
  if (cache->stringForKey(switchKey(direction)).value_or("") != "YES") return;
  if (isBusy(direction)) return;
  std::optional<ModuleAddress> address;
  if (direction == Direction::ToServer) address = addressFor(ScheduleModuleInfo::registeredPage());
  (void)begin(direction, address, direction == Direction::ToServer ? kServerWait : 0, true);
}

bool CalendarSyncModel::begin(Direction direction, std::optional<ModuleAddress> address, double delay,
                              bool automatic) {
  platform::assertMainThread("CalendarSyncModel");
  const int i = index(direction);
  if (busy_[i]) return false;
  busy_[i] = true;
  // The serial ties an answer to its start: if start 4 answers again while start 5 runs, end sees
  // 4 against 5 and drops it.
  const unsigned serial = ++serial_[i];
  if (onChange) onChange();
  if (delay <= 0) {
    run(direction, std::move(address), serial, automatic);
    return true;
  }
  std::weak_ptr<CalendarSyncModel> weak = weak_from_this();
  // The busy flag stays set during the wait, so another start in this direction is refused until
  // the run ends.
  wait_[i] = platform::dispatchAfter(delay, [weak, direction, address, serial, automatic] {
    if (auto self = weak.lock()) {
      self->wait_[index(direction)] = 0;
      self->run(direction, address, serial, automatic);
    }
  });
  return true;
}

void CalendarSyncModel::run(Direction direction, std::optional<ModuleAddress> address, unsigned serial,
                            bool automatic) {
  std::weak_ptr<CalendarSyncModel> weak = weak_from_this();
  auto ended = [weak, direction, serial, automatic](platform::Result<void> outcome) {
    if (auto self = weak.lock()) self->end(direction, serial, automatic, outcome);
  };
  sync_.automatic = automatic;
  if (direction == Direction::ToMobile) {
    sync_.syncScheduleToMobile(ended);
  } else if (!address) {
    // This ends the run on the spot: without a delay, onEnded is heard before start returns.
    ended(Error(Error::Code::RefusedInput, "the login has no schedule module"));
  } else {
    sync_.syncScheduleToServer(*address, ended);
  }
}

void CalendarSyncModel::end(Direction direction, unsigned serial, bool automatic,
                            const platform::Result<void>& outcome) {
  const int i = index(direction);
  // A start ends once: a late second answer changes nothing.
  if (serial != serial_[i] || !busy_[i]) return;
  // Cleared before the listeners are called, so one of them may start the next run. The date is
  // stamped for automatic runs, failed ones too, and not for runs started by hand.
  busy_[i] = false;
  if (automatic)
    if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache())
      (void)cache->setObject(platform::Value(platform::Clock::now()), lastDateKey(direction));  // unwritten: runs again at the next tick
  if (onChange) onChange();
  if (onEnded) onEnded(direction, outcome);
}

}  // namespace nimbra
