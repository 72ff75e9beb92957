#include "im/StoreWriter.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::im {

using Outcome = std::shared_ptr<std::optional<platform::Result<void>>>;

namespace {

// The writes of every store writer of the process handed over and not yet
// run: while none is, the chat files hold everything written to them, and
// a flush has nothing to wait for. It would otherwise wait for whatever
// else the background writer holds (a login's database set-up, its
// settings), tens of milliseconds of disk flushes on the main thread.
std::atomic<long> gUnlanded{0};

// Counts one write for as long as its item exists: the writer lets go of an
// item once it ran, and so does a crash of the tests that drops it unrun.
struct Unlanded {
  Unlanded() { ++gUnlanded; }
  ~Unlanded() { --gUnlanded; }
  Unlanded(const Unlanded&) = delete;
  Unlanded& operator=(const Unlanded&) = delete;
};

}  // namespace

struct StoreWriter::Report {
  // Main thread only.
  std::function<void(const platform::Error&)> tell;
};

// One store file held open, with the writes handed over for it and not yet
// taken by a batch.
struct StoreWriter::Store {
  std::shared_ptr<platform::DatabaseQueue> queue;
  std::weak_ptr<Report> report;

  struct Write {
    Work work;
    Outcome outcome;
  };
  std::mutex mutex;
  std::deque<Write> waiting;
  // Whether the connection has its page cache set (writer's thread only).
  bool tuned = false;

  // On the writer's thread, holding the queue's connection: everything
  // handed over so far, in one transaction.
  void drain(platform::Db& db) {
    std::vector<Write> batch;
    {
      std::lock_guard lock(mutex);
      batch.assign(std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
      waiting.clear();
    }
    if (batch.empty()) return;
    if (!tuned) {
      // A new conversation's table makes the database walk its whole schema
      // (a table, and later an index, per conversation): with the schema in
      // the page cache that costs no reads from the disk. Set once for the
      // connection; a failure only leaves the default cache.
      (void)db.execute("PRAGMA cache_size = -32768");
      tuned = true;
    }
    auto all = queue->inTransaction([&](platform::Db& db) {
      StoreBatch statements(db);
      for (Write& w : batch)
        if (!w.work(statements)) return false;
      return true;
    });
    if (all) {
      for (Write& w : batch) *w.outcome = platform::success();
      return;
    }
    // One of them failed and took the batch back: each on its own, so the
    // others land and the failing one is told its own reason.
    for (Write& w : batch) {
      auto alone = queue->inTransaction([&](platform::Db& db) {
        StoreBatch statements(db);
        return w.work(statements);
      });
      if (!alone) tell(alone.error());
      *w.outcome = std::move(alone);
    }
  }

  void tell(const platform::Error& error) {
    platform::dispatchMain([report = report, error] {
      if (auto r = report.lock(); r && r->tell) r->tell(error);
    });
  }
};

platform::Statement* StoreBatch::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return &it->second;
  auto prepared = db_.prepare(sql);
  if (!prepared) return nullptr;
  return &statements_.emplace(sql, std::move(*prepared)).first->second;
}

bool StoreBatch::execute(const std::string& sql, const platform::SqlValues& values) {
  platform::Statement* s = statement(sql);
  if (!s) return false;
  if (s->parameterCount() != static_cast<int>(values.size())) return static_cast<bool>(s->bindAll(values));
  // Texts are bound where they are, not copied: `values` outlives the run,
  // and run() lets go of every binding after it (as a failed bind does
  // here). A received text binds some twenty-five of them.
  for (size_t i = 0; i < values.size(); ++i) {
    const platform::SqlValue& value = values[i];
    const int index = static_cast<int>(i + 1);
    const auto bound = value.type() == platform::SqlValue::Type::Text ? s->bindTextNoCopy(index, value.rawBytes())
                                                                        : s->bind(index, value);
    if (!bound) {
      s->reset();
      return false;
    }
  }
  return static_cast<bool>(s->run());
}

std::optional<platform::SqlValue> StoreBatch::scalar(const std::string& sql, const platform::SqlValues& values) {
  platform::Statement* s = statement(sql);
  if (!s || !s->bindAll(values)) return std::nullopt;
  auto stepped = s->step();
  std::optional<platform::SqlValue> out;
  if (stepped && *stepped == platform::Step::Row && s->columnCount() > 0) out = s->value(0);
  // Back at its start, holding no snapshot, for the batch's next write.
  s->reset();
  if (!stepped) return std::nullopt;
  return out;
}

StoreWriter::StoreWriter() : report_(std::make_shared<Report>()) {}

// Writes handed over still land: their work holds its store.
StoreWriter::~StoreWriter() = default;

void StoreWriter::onFailure(std::function<void(const platform::Error&)> report) { report_->tell = std::move(report); }

void StoreWriter::write(std::string path, Work work, Done done, Make make) {
  platform::assertMainThread("StoreWriter::write");
  auto fail = [&](platform::Error error) {
    if (report_->tell) report_->tell(error);
    if (done) done(std::move(error));
  };
  std::shared_ptr<Store>& store = stores_[path];
  // The file held open is gone (deleted, or another put in its place): the
  // write goes to the file at the path now.
  if (store && !store->queue->isFileAtPath()) store.reset();
  if (!store) {
    if (make == Make::OnlyIfPresent && !platform::fs::exists(path)) {
      stores_.erase(path);
      if (done) done(platform::success());
      return;
    }
    auto opened = platform::DatabaseQueue::open(path);
    if (!opened) {
      stores_.erase(path);
      fail(opened.error());
      return;
    }
    store = std::make_shared<Store>();
    store->queue = *opened;
    store->report = report_;
  }
  auto outcome = std::make_shared<std::optional<platform::Result<void>>>();
  {
    std::lock_guard lock(store->mutex);
    store->waiting.push_back(Store::Write{std::move(work), outcome});
  }
  // One item of the background writer per write keeps it in order with
  // every other durable write handed over around it, and tells the file's
  // readers to wait for it. The first item to run takes the writes waiting
  // then; later ones find theirs done.
  store->queue->inDatabaseAsync(
      [store, outcome, unlanded = std::make_shared<Unlanded>()](platform::Db& db) -> platform::Result<void> {
        if (!outcome->has_value()) store->drain(db);
        return outcome->has_value() ? **outcome : platform::success();
      },
      std::move(done));
}

void StoreWriter::close() { stores_.clear(); }

bool StoreWriter::flush(double timeout) {
  if (gUnlanded.load() == 0) return true;
  return platform::BackgroundWriter::shared().flush(timeout);
}

}  // namespace nimbra::im
