// One run of the directory sync: the bookkeeping, the change question, the
// table downloads and their stores. Requests and their replies belong to the
// main thread; the bookkeeping and every store run on the directory's
// queue, one at a time. Every reply carries the number of its run: a reply
// of a run that has ended (or of a session that has gone) is not heard.
#include <algorithm>

#include "core/Session.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"

namespace nimbra {

namespace ds = directory_sync;
using platform::Value;

namespace {

using Store = platform::Result<QuelorDBUtils::TableWrite> (*)(const Value&);

Store storeFor(const std::string& table) {
  static const std::map<std::string, Store> kStores = {
      {"HrmDepartment", &QuelorDBUtils::insertDataToHrmDepartment},
      {"HrmSubCompany", &QuelorDBUtils::insertDataToHrmSubCompany},
      {"HrmGroup", &QuelorDBUtils::insertDataToHrmGroup},
      {"HrmGroupMember", &QuelorDBUtils::insertDataToHrmGroupMember},
      {"HrmCompany", &QuelorDBUtils::insertDataToHrmCompany},
      {ds::kWorkFlowType, &QuelorDBUtils::insertDataToWorkFlow},
  };
  auto it = kStores.find(table);
  return it == kStores.end() ? nullptr : it->second;
}

}  // namespace

void BrowserData::cancelCalls() {
  server_.cancelAll();
  for (uint64_t ticket : std::exchange(downloads_, {})) SyncDownloads::shared().cancel(ticket);
}

void BrowserData::startRun() {
  state_.isUpdating = true;
  state_.tables.fill(false);
  state_.isHrmResourceChanged = false;
  peopleStored_ = 0;
  storingPeople_ = false;
  const uint64_t run = ++run_;
  platform::postTaskAndReply(
      queue_.get(), weakFactory_.weak(),
      [] {
        Bookkeeping bookkeeping;
        bookkeeping.stamps = QuelorDBUtils::queryDataFromSyncInfo();
        // First run on this server (or the tables are gone): make them. The
        // question still goes with what was read, "(null)" throughout.
        if (bookkeeping.stamps.empty()) bookkeeping.ready = QuelorDBUtils::createTable().ok();
        return bookkeeping;
      },
      [run](BrowserData& self, Bookkeeping bookkeeping) { self.askForChanges(run, bookkeeping); });
  noteProgress();
}

void BrowserData::askForChanges(uint64_t run, const Bookkeeping& bookkeeping) {
  if (run != run_) return;
  if (!bookkeeping.ready) {
    endRun(run, "the directory tables could not be made");
    return;
  }
  (void)server_.changes(bookkeeping.stamps,
                        [weak = weakFactory_.weak(), run](platform::Result<ds::ChangeAnswer> answer) {
                          BrowserData* self = weak.get();
                          if (self && run == self->run_) self->onChangeAnswer(run, std::move(answer));
                        });
}

void BrowserData::onChangeAnswer(uint64_t run, platform::Result<ds::ChangeAnswer> answer) {
  if (!answer) {
    endRun(run, "the change question failed: " + answer.error().describe());
    return;
  }
  for (size_t i = 0; i < answer->unchanged.size(); ++i)
    if (answer->unchanged[i]) state_.tables[i] = true;
  for (const std::string& table : answer->downloads) getDataWithName(run, table);
  noteProgress();
}

void BrowserData::getDataWithName(uint64_t run, const std::string& table) {
  if (table == ds::kOrganisationTables[0]) state_.isHrmResourceChanged = true;
  // Each table comes to a file, shared with the user's own organisation
  // sync of the same login (one download for both), and is stored as it is
  // read from there: a large directory is never held in memory, neither as
  // its text nor as one parsed reply.
  auto ticket = std::make_shared<uint64_t>(0);
  *ticket = SyncDownloads::shared().fetch(
      kDownloadAsker, DirectoryServer::tableRequest(table),
      Session::current().requestQueue().get(),
      [weak = weakFactory_.weak(), run, ticket, table](platform::Result<SyncDownloads::FilePtr> file) {
        BrowserData* self = weak.get();
        if (!self) return;
        std::erase(self->downloads_, *ticket);
        if (run == self->run_) self->onTableReply(run, table, std::move(file));
      });
  downloads_.push_back(*ticket);
}

void BrowserData::onTableReply(uint64_t run, const std::string& table,
                               platform::Result<SyncDownloads::FilePtr> file) {
  const bool organisation = ds::organisationTableIndex(table).has_value();
  if (!file) {
    // The workflow and schedule types are no part of a completed run: the
    // next run asks for them again.
    if (organisation) endRun(run, table + " could not be downloaded: " + file.error().describe());
    return;
  }
  auto done = [run, table](BrowserData& self, platform::Result<QuelorDBUtils::TableWrite> stored) {
    self.onStored(run, table, stored);
  };
  if (table == ds::kOrganisationTables[0]) {
    // A first sync of a large directory spends most of its time here: the
    // screens waiting for it are told how many people are in so far.
    storingPeople_ = true;
    noteProgress();
    auto stored = [weak = weakFactory_.weak(), run](size_t count) {
      platform::dispatchMain([weak, run, count] {
        BrowserData* self = weak.get();
        if (!self || run != self->run_ || !self->storingPeople_) return;
        self->peopleStored_ = count;
        self->noteProgress();
      });
    };
    platform::postTaskAndReply(
        queue_.get(), weakFactory_.weak(),
        [file = *file, stored] {
          return QuelorDBUtils::insertDataToHrmResourceFile(file->path(), stored, kPeopleProgressRows);
        },
        done);
  } else if (Store store = storeFor(table)) {
    // The other tables are small: read whole, on the queue.
    platform::postTaskAndReply(
        queue_.get(), weakFactory_.weak(),
        [store, file = *file]() -> platform::Result<QuelorDBUtils::TableWrite> {
          auto text = platform::fs::readFile(file->path());
          if (!text) return platform::Error(platform::Error::Code::Storage, "the download could not be read");
          const Value reply = platform::parseJson(*text);
          if (reply.is_discarded())
            return platform::Error(platform::Error::Code::BadReply, "the reply is not JSON");
          return store(reply);
        },
        done);
  }
  // The schedule types belong to the per-user tables: fetched, not kept here.
}

void BrowserData::onStored(uint64_t run, const std::string& table,
                           const platform::Result<QuelorDBUtils::TableWrite>& stored) {
  // What was stored is there whether or not its run still goes on. The
  // workflow types stand alone: their list follows at once. The list of all
  // people and the organisation tree are made from four tables: they follow
  // when a run has all of them (a tree made between the people and their
  // departments would miss units).
  if (stored && table == ds::kWorkFlowType) PersonLists::sharedInstance()->changeWorkFlowArray();
  if (stored && ds::feedsPersonLists(table)) personListsBehind_ = true;
  if (run != run_) return;
  if (table == ds::kOrganisationTables[0]) {
    storingPeople_ = false;
    if (stored) peopleStored_ = stored->stored;
  }
  auto index = ds::organisationTableIndex(table);
  if (!index) return;
  if (!stored) {
    endRun(run, table + " was not stored: " + stored.error().describe());
    return;
  }
  state_.tables[*index] = true;
  noteProgress();
}

void BrowserData::endRun(uint64_t run, const std::string& reason) {
  if (run != run_ || !state_.isUpdating) return;
  // The run is over before its calls are cancelled: a cancelled call may
  // end at once, and must find its run gone.
  ++run_;
  state_.isUpdating = false;
  state_.lastFailure = reason;
  state_.backoff = ds::nextBackoff(state_.backoff);
  state_.retryAt = platform::Clock::now() + state_.backoff;
  storingPeople_ = false;
  cancelCalls();
  noteProgress();
}

DirectoryProgress BrowserData::progress() const {
  using Step = DirectoryProgress::Step;
  DirectoryProgress p;
  p.tablesTotal = state_.tables.size();
  p.tablesDone = static_cast<size_t>(std::count(state_.tables.begin(), state_.tables.end(), true));
  p.peopleStored = peopleStored_;
  if (isDirectoryReady()) {
    p.step = Step::Ready;
  } else if (state_.isUpdating) {
    // Until the change answer is heard no table is known to be done or
    // under way.
    const bool answered = p.tablesDone > 0 || !downloads_.empty() || storingPeople_;
    p.step = storingPeople_ ? Step::Storing : answered ? Step::Fetching : Step::Asking;
  } else if (state_.isUpdated) {
    p.step = Step::Listing;
  } else if (!state_.lastFailure.empty()) {
    p.step = Step::Failed;
    p.failure = state_.lastFailure;
  }
  return p;
}

void BrowserData::noteProgress() {
  DirectoryProgress now = progress();
  if (now == postedProgress_) return;
  postedProgress_ = std::move(now);
  platform::NotificationCenter::defaultCenter().post(kProgressChanged, this);
}

}  // namespace nimbra
