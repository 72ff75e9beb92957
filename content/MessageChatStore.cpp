#include "content/MessageChatStore.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>

#include "core/Session.h"
#include "core/UserId.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Db;
using platform::SqlValue;
using platform::Value;
namespace fs = platform::fs;

namespace {

constexpr const char* kStoreFolder = "messager";
constexpr const char* kLogFolder = "log";
constexpr const char* kFileName = "message.sqlite";
constexpr const char* kTablePrefix = "detail";
// Item ids are database ids: 19 digits hold every positive 64-bit number.
constexpr size_t kMaxDetailDigits = 19;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::optional<long long> wholeInteger(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The row's id as the integer column takes it: whole numbers as 64-bit
// integers, anything else as the text it is.
SqlValue idValue(const MessageChatRow::Text& id) {
  if (!id) return SqlValue();
  if (auto number = wholeInteger(*id)) return SqlValue(*number);
  return SqlValue(*id);
}

SqlValue bytesValue(const std::optional<std::string>& bytes) {
  return bytes ? SqlValue::blob(*bytes) : SqlValue();
}

std::string bareTableName(const std::string& detail) { return kTablePrefix + detail; }

MessageChatRow readRow(const platform::DbRow& row) {
  MessageChatRow out;
  // The server id read whole, as a 64-bit number (text that does not begin
  // with a number reads 0, as an integer column gives it).
  out.id = std::to_string(row.int64("detailId", 0));
  auto text = [&](const char* column) { return MessageChatRow::Text(row.string(column)); };
  out.senderimage = text("senderimage");
  out.receiveTime = text("receiveTime");
  out.isfromme = text("isfromme");
  out.result = text("result");
  out.didFinish = text("didFinish");
  out.detail = text("detail");
  out.msgType = text("msgType");
  out.msg = text("msg");
  if (auto bytes = row.blob("speechData")) out.speechData = platform::stringFromBytes(*bytes);
  if (auto bytes = row.blob("imageData")) out.imageData = platform::stringFromBytes(*bytes);
  return out;
}

// Aside work handed over and not answered yet; operations on the main thread.
int gWorkOut = 0;
std::atomic<long> gMainThreadOperations{0};

// The statements, with the file's queue (null when no store opens); the
// operations of the main thread and those aside run the same.

bool insertIn(platform::DatabaseQueue* queue, const std::string& detail, const std::vector<MessageChatRow>& rows) {
  const auto table = MessageChatStore::tableName(detail);
  if (!table) return false;
  if (rows.empty()) return true;
  if (!queue) return false;
  return queue->inTransaction([&](Db& db) {
    if (!db.execute("CREATE TABLE IF NOT EXISTS " + *table +
                    " (id integer primary key autoincrement, detailId integer, senderimage varchar(512),"
                    " receiveTime varchar(128), isfromme varchar(64), result varchar(64),"
                    " didFinish varchar(64), detail varchar(64), msgType varchar(64), msg varchar(512),"
                    " speechData blob, imageData blob)"))
      return false;
    auto statement = db.prepare("INSERT INTO " + *table +
                                " (detailId, senderimage, receiveTime, isfromme, result, didFinish, detail,"
                                " msgType, msg, speechData, imageData) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    if (!statement) return false;
    for (const MessageChatRow& row : rows) {
      const platform::SqlValues values = {
          idValue(row.id),          SqlValue(row.senderimage), SqlValue(row.receiveTime),
          SqlValue(row.isfromme),   SqlValue(row.result),      SqlValue(row.didFinish),
          SqlValue(row.detail),     SqlValue(row.msgType),     SqlValue(row.msg),
          bytesValue(row.speechData), bytesValue(row.imageData)};
      if (!statement->bindAll(values) || !statement->run()) return false;
    }
    return true;
  }).ok();
}

std::vector<MessageChatRow> newestIn(platform::DatabaseQueue* queue, const std::string& detail, int limit) {
  std::vector<MessageChatRow> rows;
  const auto table = MessageChatStore::tableName(detail);
  if (!table || limit <= 0 || !queue) return rows;
  queue->inDatabase([&](Db& db) {
    // Before the first message of an item its table does not exist yet.
    if (!db.tableExists(bareTableName(detail))) return;
    platform::QueryResult result =
        db.query("SELECT * FROM " + *table + " ORDER BY id DESC LIMIT ?", {SqlValue(limit)});
    for (const platform::DbRow& row : result) rows.push_back(readRow(row));
  });
  std::reverse(rows.begin(), rows.end());
  return rows;
}

// A condition on a row (SQL with "?" for each value).
struct Where {
  std::string condition;
  std::vector<SqlValue> values;
};

bool containsRowIn(platform::DatabaseQueue* queue, const std::string& detail, const Where& where) {
  const auto table = MessageChatStore::tableName(detail);
  if (!table || !queue) return false;
  bool found = false;
  queue->inDatabase([&](Db& db) {
    if (!db.tableExists(bareTableName(detail))) return;
    found = db.scalar("SELECT 1 FROM " + *table + " WHERE " + where.condition + " LIMIT 1", where.values).has_value();
  });
  return found;
}

// The server's message `row` under its usable id (containsServerMessage).
Where serverMessage(long long id, const MessageChatRow& row) {
  return {"detailId = ? AND IFNULL(isfromme, '') = ? AND IFNULL(msgType, '') = ? AND IFNULL(msg, '') = ?",
          {SqlValue(id), SqlValue(MessageChatRow::text(row.isfromme)), SqlValue(MessageChatRow::text(row.msgType)),
           SqlValue(MessageChatRow::text(row.msg))}};
}

// The fields sameMessage compares, with their columns.
constexpr const char* kMessageColumns[] = {"senderimage", "receiveTime", "isfromme", "msgType", "msg"};
std::vector<std::string> messageFields(const MessageChatRow& row) {
  using T = MessageChatRow;
  return {T::text(row.senderimage), T::text(row.receiveTime), T::text(row.isfromme), T::text(row.msgType),
          T::text(row.msg)};
}

// A row saying all `row` says (containsMessage).
Where sameMessageAs(const MessageChatRow& row) {
  Where where;
  for (const std::string& field : messageFields(row)) {
    where.condition += std::string(where.condition.empty() ? "" : " AND ") + "IFNULL(" +
                       kMessageColumns[where.values.size()] + ", '') = ?";
    where.values.emplace_back(field);
  }
  return where;
}

}  // namespace

// ---------------------------------------------------------------------------
// The row

std::string MessageChatRow::type() const {
  const std::string value = text(msgType);
  return value.empty() ? "text" : value;
}

MessageChatRow::State MessageChatRow::state() const {
  const std::string finished = text(didFinish);
  if (!finished.empty() && finished != "1") return State::Sending;
  const std::string sent = text(result);
  return sent.empty() || sent == "1" ? State::Sent : State::Failed;
}

MessageChatRow MessageChatRow::fromServer(const Value& record) {
  MessageChatRow row;
  if (!record.is_object()) return row;
  auto take = [&](const char* key) -> Text {
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return std::nullopt;
    return platform::textOf(*it);
  };
  row.id = take("id");
  row.senderimage = take("senderimage");
  row.receiveTime = take("receiveTime");
  row.isfromme = take("isfromme");
  row.result = take("result");
  row.didFinish = take("didFinish");
  row.detail = take("detail");
  row.msgType = take("msgType");
  row.msg = take("msg");
  return row;
}

// ---------------------------------------------------------------------------
// The file

MessageChatStore::MessageChatStore() = default;
MessageChatStore::~MessageChatStore() = default;

std::string messagerStorePath(const std::string& userFolder, const std::string& storeFolder) {
  const Session& data = Session::current();
  const std::string protocol = data.settings().serverProtocol();
  const std::string host = data.settings().serverIP();
  const std::string port = data.settings().serverPort();
  const std::string context = data.settings().serverContext();
  const std::string documents = fs::documentsDir();

  const std::string serverFolder = protocol + "_" + replaceAll(host, ".", "_") + "_" + port + "_" + context;
  std::string folder = fs::join(documents, kStoreFolder);
  folder = fs::join(folder, Session::safeFolderName(serverFolder));
  folder = fs::join(folder, Session::safeFolderName(userFolder));
  folder = fs::join(folder, Session::safeFolderName(storeFolder));
  // A folder that cannot be made shows when the database does not open.
  (void)fs::makeDir(folder, true);
  const std::string path = fs::join(folder, kFileName);

  // The flat file of an older client moves in, unless a store is already in
  // place: that one holds the newer rows and stays the store.
  const std::string legacyName =
      replaceAll(protocol + host + port + port + context + context, ".", "point") + kFileName;
  if (fs::isSafeName(legacyName)) {
    const std::string legacy = fs::join(documents, legacyName);
    if (fs::exists(legacy) && !fs::exists(path) && !fs::move(legacy, path)) {
      // Not movable now: its rows are still the conversation's, so it is
      // used where it lies and moved by a later operation.
      return legacy;
    }
  }
  return path;
}

std::string MessageChatStore::messageSqlitePath() {
  // Without the user's id there is no store: a folder named by an empty or
  // damaged id would be shared by whoever meets the same fault.
  const std::string& user = Session::current().login().resultServerCurrentId();
  if (!isUserId(user)) return "";
  return messagerStorePath(user, kLogFolder);
}

std::optional<std::string> MessageChatStore::tableName(const std::string& detail) {
  if (detail.empty() || detail.size() > kMaxDetailDigits) return std::nullopt;
  if (!std::all_of(detail.begin(), detail.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return platform::quoteIdentifier(bareTableName(detail));
}

std::shared_ptr<platform::DatabaseQueue> MessageChatStore::open() {
  platform::assertMainThread("MessageChatStore");
  ++gMainThreadOperations;
  const std::string path = messageSqlitePath();
  if (path.empty()) {
    queue_.reset();
    return nullptr;
  }
  // A file that cannot be opened leaves the store without a queue: its
  // writes fail and its reads come back empty, as for a missing id.
  if (!queue_ || queue_->path() != path) queue_ = platform::DatabaseQueue::open(path).valueOr(nullptr);
  return queue_;
}

// ---------------------------------------------------------------------------
// Statements

bool MessageChatStore::insert(const std::string& detail, const MessageChatRow& row) {
  return insert(detail, std::vector<MessageChatRow>{row});
}

bool MessageChatStore::insert(const std::string& detail, const std::vector<MessageChatRow>& rows) {
  if (!tableName(detail)) return false;
  if (rows.empty()) return true;
  return insertIn(open().get(), detail, rows);
}

bool MessageChatStore::refresh(const std::string& detail, const MessageChatRow& row) {
  const auto table = tableName(detail);
  if (!table) return false;
  auto queue = open();
  if (!queue) return false;
  bool done = false;
  queue->inDatabase([&](Db& db) {
    // Both values in one statement: a row is never left half updated.
    done = db.execute("UPDATE " + *table + " SET result = ?, didFinish = ? WHERE receiveTime = ?",
                      {SqlValue(row.result), SqlValue("1"), SqlValue(row.receiveTime)});
  });
  return done;
}

bool MessageChatStore::remove(const std::string& detail, const std::string& receiveTime) {
  const auto table = tableName(detail);
  if (!table) return false;
  auto queue = open();
  if (!queue) return false;
  bool done = false;
  queue->inDatabase([&](Db& db) {
    done = db.execute("DELETE FROM " + *table + " WHERE receiveTime = ?", {SqlValue(receiveTime)});
  });
  return done;
}

std::vector<MessageChatRow> MessageChatStore::newest(const std::string& detail, int limit) {
  if (!tableName(detail) || limit <= 0) return {};
  return newestIn(open().get(), detail, limit);
}

bool MessageChatStore::containsRow(const std::string& detail, const std::string& condition,
                                   std::vector<SqlValue> values) {
  if (!tableName(detail)) return false;
  return containsRowIn(open().get(), detail, Where{condition, std::move(values)});
}

bool MessageChatStore::containsServerId(const std::string& detail, const std::string& id) {
  const auto number = wholeInteger(id);
  if (!number || *number <= 0) return false;
  return containsRow(detail, "detailId = ?", {SqlValue(*number)});
}

bool MessageChatStore::containsServerMessage(const std::string& detail, const MessageChatRow& row) {
  const auto number = usableServerId(row);
  if (!number) return false;
  Where where = serverMessage(*number, row);
  return containsRow(detail, where.condition, std::move(where.values));
}

bool MessageChatStore::sameServerMessage(const MessageChatRow& a, const MessageChatRow& b) {
  using T = MessageChatRow;
  const auto id = usableServerId(a);
  return id && id == usableServerId(b) && T::text(a.isfromme) == T::text(b.isfromme) &&
         T::text(a.msgType) == T::text(b.msgType) && T::text(a.msg) == T::text(b.msg);
}

std::optional<long long> MessageChatStore::usableServerId(const MessageChatRow& row) {
  const auto number = wholeInteger(MessageChatRow::text(row.id));
  if (!number || *number <= 0) return std::nullopt;
  return number;
}

bool MessageChatStore::sameMessage(const MessageChatRow& a, const MessageChatRow& b) {
  return messageFields(a) == messageFields(b);
}

bool MessageChatStore::containsMessage(const std::string& detail, const MessageChatRow& row) {
  Where where = sameMessageAs(row);
  return containsRow(detail, where.condition, std::move(where.values));
}

bool MessageChatStore::containsReceiveTime(const std::string& detail, const std::string& receiveTime) {
  return containsRow(detail, "receiveTime = ?", {SqlValue(receiveTime)});
}

// ---------------------------------------------------------------------------
// Aside

namespace {

// The store's queue: jobs in the order handed over, one at a time, each on
// the background pool (where whoever waits for the program to be quiet sees
// it) and its reply on the main thread before the next starts. Main thread.
struct InOrder {
  struct Job {
    std::function<std::function<void()>()> work;  // gives the reply
  };
  std::deque<Job> waiting;
  bool running = false;
  // A test case that ends with work out begins the next with none, and
  // what the earlier case's work answers later reaches nobody.
  uint64_t generation = 0;
};

InOrder& inOrder() {
  static InOrder* const made = [] {
    platform::registerResetHook([] {
      InOrder& q = *made;
      q.waiting.clear();
      q.running = false;
      ++q.generation;
      gWorkOut = 0;
    });
    return new InOrder;
  }();
  return *made;
}

void runNext() {
  InOrder& q = inOrder();
  if (q.running || q.waiting.empty()) return;
  q.running = true;
  auto work = std::move(q.waiting.front().work);
  q.waiting.pop_front();
  platform::postTaskAndReply(nullptr, std::move(work), [generation = q.generation](std::function<void()> reply) {
    InOrder& q = inOrder();
    if (generation != q.generation) return;
    q.running = false;
    reply();
    runNext();
  });
}

// `work` runs aside in turn and gives what then runs on the main thread.
void handOver(std::function<std::function<void()>()> work) {
  platform::assertMainThread("MessageChatStore");
  inOrder().waiting.push_back({std::move(work)});
  runNext();
}

}  // namespace

void MessageChatStore::runInOrder(std::function<void()> work) {
  handOver([work = std::move(work)]() -> std::function<void()> {
    work();
    return [] {};
  });
}

int MessageChatStore::workOut() { return gWorkOut; }

long MessageChatStore::mainThreadOperations() { return gMainThreadOperations.load(); }

template <typename R>
void MessageChatStore::aside(std::function<R(platform::DatabaseQueue*)> work, std::function<void(R)> done) {
  platform::assertMainThread("MessageChatStore::aside");
  // The path is the main thread's to know (the server and user of now);
  // the file is opened and worked on on the queue.
  const std::string path = messageSqlitePath();
  ++gWorkOut;
  auto weak = weakFactory_.weak();
  handOver([path, weak, work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
    // A file that cannot be opened leaves the work without a store, as on
    // the main thread.
    auto file = path.empty() ? nullptr : platform::DatabaseQueue::open(path).valueOr(nullptr);
    auto value = std::make_shared<R>(work(file.get()));
    return [weak, file = std::move(file), value, done = std::move(done)]() {
      --gWorkOut;
      // Kept open for this store's next operations (which open another
      // file should the user or server have changed meanwhile).
      if (auto* self = weak.get(); self && file) self->queue_ = file;
      done(std::move(*value));
    };
  });
}

void MessageChatStore::readNewest(const std::string& detail, int limit, std::function<void(Rows)> done) {
  aside<Rows>([detail, limit](platform::DatabaseQueue* file) { return newestIn(file, detail, limit); },
              std::move(done));
}

void MessageChatStore::keepNew(const std::string& detail, Rows rows, std::function<void(Rows)> done) {
  aside<Rows>(
      [detail, rows = std::move(rows)](platform::DatabaseQueue* file) {
        Rows fresh;
        for (const MessageChatRow& row : rows) {
          const auto id = usableServerId(row);
          if (containsRowIn(file, detail, id ? serverMessage(*id, row) : sameMessageAs(row))) continue;
          fresh.push_back(row);
        }
        // Not kept when the store fails (it says nothing); the page still shows them.
        (void)insertIn(file, detail, fresh);
        return fresh;
      },
      std::move(done));
}

}  // namespace nimbra
