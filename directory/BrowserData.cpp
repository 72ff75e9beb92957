// The shared directory object: set-up, the selection and the ticks of the
// sync and cache state machine. The run itself is in BrowserDataSync.cpp,
// the cache build and the lists in BrowserDataCache.cpp.
#include "directory/BrowserData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Session.h"
#include "directory/PersonLists.h"

namespace nimbra {

namespace {

std::once_flag gResetHookOnce;
std::mutex gInstanceMutex;
std::shared_ptr<BrowserData> gInstance;

}  // namespace

// ---------------------------------------------------------------------------
// Selection

void SharedSelection::addSelect(const std::string& id) {
  if (id.empty()) return;
  std::lock_guard lock(mutex_);
  selectedArray_.push_back(id);
}

void SharedSelection::addSelectArray(const std::vector<std::string>& ids) {
  std::lock_guard lock(mutex_);
  selectedArray_.insert(selectedArray_.end(), ids.begin(), ids.end());
}

void SharedSelection::setSelect(const std::optional<std::string>& id) {
  std::lock_guard lock(mutex_);
  selectedArray_.clear();
  if (id) selectedArray_.push_back(*id);
}

void SharedSelection::removeSelect(const std::string& id) {
  std::lock_guard lock(mutex_);
  std::erase(selectedArray_, id);
}

void SharedSelection::clearSelect() {
  std::lock_guard lock(mutex_);
  selectedArray_.clear();
}

std::vector<std::string> SharedSelection::getSelect() const {
  std::lock_guard lock(mutex_);
  return selectedArray_;
}

bool SharedSelection::isSelect(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return std::find(selectedArray_.begin(), selectedArray_.end(), id) != selectedArray_.end();
}

// ---------------------------------------------------------------------------
// Set-up

std::shared_ptr<BrowserData> BrowserData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh object.
    platform::registerResetHook([] {
      std::shared_ptr<BrowserData> old;
      {
        std::lock_guard lock(gInstanceMutex);
        old = std::move(gInstance);
      }
    });
  });
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance.reset(new BrowserData());
  return gInstance;
}

BrowserData::BrowserData()
    : queue_(std::make_unique<platform::SerialQueue>(kQueueName, platform::QueuePriority::Background)) {}

BrowserData::~BrowserData() {
  // The queue's jobs hold no reference to this object; their replies find
  // it gone. Calls still out end unheard, also those a cancel ends at once.
  weakFactory_.invalidateWeakPtrs();
  cancelCalls();
}

bool BrowserData::waitForJobs(double timeout) {
  for (int round = 0; round < 100; ++round) {
    if (!queue_->waitIdle(timeout)) return false;
    if (!platform::isMainThread() || platform::MainLoop::shared().drainMain() == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The state machine

void BrowserData::reset() {
  platform::assertMainThread("BrowserData::reset");
  // The run under way (if any) is over: its late replies are not heard.
  ++run_;
  ++build_;
  cancelCalls();
  const std::string lastFailure = state_.lastFailure;
  const std::optional<double> lastUpdated = state_.lastUpdatedData;
  state_ = SyncState{};
  state_.lastFailure = lastFailure;
  state_.lastUpdatedData = lastUpdated;
  cachePubilcKey_ = NetAccess::sharedNetAccess().hostKey();
}

double BrowserData::updateData() {
  platform::assertMainThread("BrowserData::updateData");
  const double now = platform::Clock::now();
  SyncState& s = state_;
  if (!s.isUpdating && !s.isCaching && !s.isUpdated && now >= s.retryAt) startRun();
  if (s.isUpdating && std::all_of(s.tables.begin(), s.tables.end(), [](bool done) { return done; })) {
    s.isUpdating = false;
    s.isUpdated = true;
    s.isCached = false;
    s.lastUpdatedData = now;
    s.backoff = 0;
    s.retryAt = 0;
    // Stored tables (of this run or of runs that ended early) that the
    // request helper's lists are made from: the lists are made again now
    // that every table is in.
    if (std::exchange(personListsBehind_, false)) PersonLists::sharedInstance()->changeHrmResourceData();
  }
  // Only a completed run is cached: a run that ended early leaves the
  // lists of the last good one.
  if (s.isUpdated && !s.isCaching && !s.isCached) startCacheBuild();
  if (s.isUpdated && !s.isCaching && s.lastUpdatedData && now - *s.lastUpdatedData > kRunInterval) reset();
  noteProgress();
  return nextTickAt(now);
}

// What the next tick can do, and from when: during a run or a build its
// replies land between ticks, so the next tick is wanted at once; a failed
// run's wait and a completed run's hour change nothing before they end.
double BrowserData::nextTickAt(double now) const {
  const SyncState& s = state_;
  if (s.isUpdating || s.isCaching) return now;
  if (!s.isUpdated) return std::max(now, s.retryAt);
  if (!s.isCached || !s.lastUpdatedData) return now;
  // Starts over once more than the hour has passed.
  return std::nextafter(*s.lastUpdatedData + kRunInterval, platform::kDistantFuture);
}

// The user's own organisation tables and schedule types belong to the data
// object: their cycle is its own.
void BrowserData::loadSyncData(std::function<void()> complete) {
  Session::current().loadSyncData(std::move(complete));
}

}  // namespace nimbra
