#include "content/convo/ItemConversation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/RepeatableWrite.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/device/Audio.h"

namespace nimbra {

using platform::Value;

namespace {

bool startsWith(const std::string& bytes, std::initializer_list<unsigned char> magic) {
  if (bytes.size() < magic.size()) return false;
  size_t i = 0;
  for (unsigned char c : magic)
    if (static_cast<unsigned char>(bytes[i++]) != c) return false;
  return true;
}

bool sameReceiveTime(const MessageChatRow& row, const std::string& receiveTime) {
  return MessageChatRow::text(row.receiveTime) == receiveTime;
}

// Whether two rows are one message: an own row by its key, the server's as
// takeMessages tells them apart.
bool sameRow(const MessageChatRow& a, const MessageChatRow& b) {
  if (a.isOwn() != b.isOwn()) return false;
  if (a.isOwn()) return sameReceiveTime(a, MessageChatRow::text(b.receiveTime));
  if (MessageChatStore::usableServerId(b)) return MessageChatStore::sameServerMessage(a, b);
  return MessageChatStore::sameMessage(a, b);
}

// "yyyy-MM-dd HH:mm:ss.SSSS" of a time in milliseconds.
std::string receiveTimeText(long long ms) {
  const long long seconds = ms / 1000;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%04d", static_cast<int>(ms % 1000) * 10);
  return platform::dates::format(static_cast<double>(seconds), "yyyy-MM-dd HH:mm:ss") + fraction;
}

}  // namespace

std::string ItemConversation::photoContentType(const std::string& bytes) {
  if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "image/png";
  if (startsWith(bytes, {'G', 'I', 'F', '8'})) return "image/gif";
  return "application/octet-stream";
}

ItemConversation::~ItemConversation() {
  stopPoll();
  // A cancel may end a call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  if (listCall_ != ~0ull) ContentServer::cancel(listCall_);
  ContentServer::cancel(personCall_);
}

void ItemConversation::open() {
  historyPage_ = 1;
  // The rows of the item the page showed before go at once; the item's own
  // come from the store's queue.
  rows_.clear();
  const uint64_t read = ++rowsRead_;
  const std::string item = address.detail;
  auto weak = weakFactory_.weak();
  store_.readNewest(item, kPageRows, [weak, read, item](std::vector<MessageChatRow> rows) {
    if (auto* self = weak.get()) self->takeFirstRows(read, item, std::move(rows));
  });
  ask();
  startPoll();
}

void ItemConversation::takeFirstRows(uint64_t read, const std::string& item, std::vector<MessageChatRow> rows) {
  // Another open, or a pull that read the rows itself, came after this
  // one, or the page moved on to another item.
  if (read != rowsRead_ || item != address.detail) return;
  // Rows the user sent meanwhile stay, as they are now (their state may
  // have changed since the store was read), and at the end.
  for (MessageChatRow& row : rows_) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const MessageChatRow& r) { return sameRow(r, row); });
    if (same != rows.end()) rows.erase(same);
    rows.push_back(std::move(row));
  }
  rows_ = std::move(rows);
  observer_.conversationChanged(true);
}

bool ItemConversation::showOlder() {
  // Without a table of its own the item keeps only what the page shows.
  if (!MessageChatStore::tableName(address.detail)) return false;
  ++historyPage_;
  ++rowsRead_;
  rows_ = store_.newest(address.detail, kPageRows * historyPage_);
  observer_.conversationChanged(false);
  return true;
}

void ItemConversation::append(const std::vector<MessageChatRow>& rows, bool store) {
  // Not kept when the store fails (it says nothing); the page still shows them.
  if (store) (void)store_.insert(address.detail, rows);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  observer_.conversationChanged(true);
}

// ---------------------------------------------------------------------------
// Poll

void ItemConversation::startPoll() {
  if (isPolling()) return;
  auto weak = weakFactory_.weak();
  poll_ = platform::Timer::scheduled(kPollInterval, true, [weak](platform::Timer&) {
    if (auto* self = weak.get()) self->tick();
  });
}

void ItemConversation::stopPoll() {
  if (poll_) poll_->invalidate();
  poll_.reset();
}

bool ItemConversation::isPolling() const { return poll_ && poll_->isValid(); }

void ItemConversation::tick() {
  // A page that is not shown asks the server for nothing: its messages wait
  // there until the page is opened again.
  if (!observer_.conversationShown()) {
    stopPoll();
    return;
  }
  ask();
}

void ItemConversation::ask() {
  // One request at a time: a slow server is not asked again and again, and
  // no two replies race to append the same messages. A call waiting for a
  // session renewal is still this one: its replay comes back to the same
  // completion.
  if (listCall_ || keeping_) return;
  ModuleAddress where;
  where.module = address.module;
  where.scope = address.scope;
  where.detail = address.detail;
  const std::string item = address.detail;
  auto weak = weakFactory_.weak();
  listCall_ = ~0ull;  // out from here on, even should the reply come at once
  const uint64_t call = server_.loadMessages(where, [weak, item](platform::Result<std::vector<MessageChatRow>> messages) {
    if (auto* self = weak.get()) self->takeListReply(item, std::move(messages));
  });
  if (listCall_) listCall_ = call;
}

void ItemConversation::takeListReply(const std::string& item, platform::Result<std::vector<MessageChatRow>> messages) {
  listCall_ = 0;
  // No answer, an error, a session that could not be renewed: the next
  // tick asks again.
  std::vector<MessageChatRow> records;
  if (messages) records = std::move(*messages);
  takeMessages(item, std::move(records));
}

void ItemConversation::takeMessages(const std::string& item, std::vector<MessageChatRow> records) {
  const bool shown = item == address.detail;
  std::vector<MessageChatRow> fresh;
  for (MessageChatRow& row : records) {
    // A message the server delivers again is kept once: known by its id
    // and what it says under it, or, without a usable id, by all it says
    // (a server that sends no ids may repeat its rows at every poll). The
    // id alone is not enough: a server that started over counts its ids
    // again, and the answer to a text resent to it may come under an id
    // an earlier message of the item was kept with. Here against the rows
    // in memory; the store's queue then checks the item's store.
    if (holdsServerMessage(fresh, row) || (shown && holdsServerMessage(rows_, row))) continue;
    fresh.push_back(std::move(row));
  }
  if (fresh.empty()) return listEnded(item);
  // Kept for the item it was asked for, shown only there: the server will
  // not send them again. No other list request goes out meanwhile, so no
  // two replies race to keep the same messages.
  keeping_ = true;
  auto weak = weakFactory_.weak();
  store_.keepNew(item, std::move(fresh), [weak, item](std::vector<MessageChatRow> kept) {
    if (auto* self = weak.get()) self->takeKept(item, std::move(kept));
  });
}

bool ItemConversation::holdsServerMessage(const std::vector<MessageChatRow>& rows, const MessageChatRow& row) {
  if (MessageChatStore::usableServerId(row))
    return std::any_of(rows.begin(), rows.end(), [&](const MessageChatRow& r) {
      return !r.isOwn() && MessageChatStore::sameServerMessage(r, row);
    });
  return std::any_of(rows.begin(), rows.end(),
                     [&](const MessageChatRow& r) { return MessageChatStore::sameMessage(r, row); });
}

void ItemConversation::takeKept(const std::string& item, std::vector<MessageChatRow> kept) {
  keeping_ = false;
  if (item == address.detail) {
    // A page read meanwhile (the item opened again, a pull) may show some already.
    std::erase_if(kept, [this](const MessageChatRow& row) { return holdsServerMessage(rows_, row); });
    if (!kept.empty()) append(kept, false);
  }
  listEnded(item);
}

void ItemConversation::listEnded(const std::string& item) {
  // The page moved on to another item while this one was out.
  if (item != address.detail && observer_.conversationShown()) ask();
}

// ---------------------------------------------------------------------------
// Own rows

std::string ItemConversation::nextReceiveTime() {
  // The receive time is the row's key: two rows made within the same
  // millisecond (a quick resend, a clock that stands still) get keys one
  // millisecond apart, and so does a row whose key another page of the
  // item, or an earlier run with the clock set later, has stored already:
  // a reply never changes a row it was not made for.
  long long ms = std::llround(platform::Clock::now() * 1000);
  if (ms <= lastReceiveMs_) ms = lastReceiveMs_ + 1;
  std::string key = receiveTimeText(ms);
  auto taken = [this](const std::string& candidate) {
    return std::any_of(rows_.begin(), rows_.end(), [&](const MessageChatRow& row) { return sameReceiveTime(row, candidate); }) ||
           store_.containsReceiveTime(address.detail, candidate);
  };
  while (taken(key)) key = receiveTimeText(++ms);
  lastReceiveMs_ = ms;
  return key;
}

MessageChatRow ItemConversation::ownRow(const Content& content) {
  MessageChatRow row;
  // Own rows count down from -1: the first after N rows is -(N + 1).
  row.id = std::to_string(-static_cast<long long>(rows_.size()) - 1);
  row.senderimage = Session::current().login().resultServerHeaderUrl();
  row.receiveTime = nextReceiveTime();
  row.isfromme = "1";
  row.result = "1";
  row.msg = "";
  switch (content.kind) {
    case Kind::Voice:
      row.msgType = "voice";
      row.speechData = content.value;
      break;
    case Kind::Picture:
      row.msgType = "image";
      row.imageData = content.value;
      break;
    case Kind::Text:
      row.msgType = "text";
      row.msg = content.value;
      break;
  }
  row.detail = address.detail;
  row.didFinish = "0";
  return row;
}

std::string ItemConversation::send(const Content& content, std::string writeKey) {
  const MessageChatRow row = ownRow(content);
  append({row});
  if (writeKey.empty()) writeKey = Session::GUIDString();
  writeKeys_[*row.receiveTime] = writeKey;
  const SendTo to{address.module, address.scope, address.detail, *row.id, *row.receiveTime, writeKey};
  if (content.kind == Kind::Text) post(to, content.value, Kind::Text);
  else upload(to, content.value, content.kind);
  return to.receiveTime;
}

bool ItemConversation::resend(const std::string& receiveTime, const Content& content) {
  auto failed = std::find_if(rows_.begin(), rows_.end(), [&](const MessageChatRow& row) {
    return sameReceiveTime(row, receiveTime) && row.state() == MessageChatRow::State::Failed;
  });
  // Already sent again (a second tap), or no longer failed.
  if (failed == rows_.end()) return false;
  // The same message: its first send's key.
  std::string writeKey;
  if (auto key = writeKeys_.find(receiveTime); key != writeKeys_.end()) {
    writeKey = key->second;
    writeKeys_.erase(key);
  }
  (void)send(content, std::move(writeKey));
  (void)store_.remove(address.detail, receiveTime);  // a store that fails keeps the old row, as for every write
  std::erase_if(rows_, [&](const MessageChatRow& row) { return sameReceiveTime(row, receiveTime); });
  observer_.conversationChanged(false);
  return true;
}

// ---------------------------------------------------------------------------
// Posts and uploads

void ItemConversation::post(const SendTo& to, const std::string& value, Kind kind) {
  ContentServer::MessageTo where;
  where.address.module = to.module;
  where.address.scope = to.scope;
  where.address.detail = to.detail;
  where.tag = to.tag;
  where.writeKey = to.writeKey;
  const auto said = kind == Kind::Voice     ? ContentServer::MessageKind::Voice
                    : kind == Kind::Picture ? ContentServer::MessageKind::Picture
                                            : ContentServer::MessageKind::Text;
  auto weak = weakFactory_.weak();
  (void)server_.sendMessage(where, said, value, [weak, to](platform::Result<void> sent) {
    if (auto* self = weak.get()) self->postDone(to, std::move(sent));
  });
}

void ItemConversation::postDone(const SendTo& to, platform::Result<void> sent) {
  if (!sent && sent.error().is(platform::Error::Code::ServerError) && !sent.error().message().empty())
    Session::current().login().setResultServerMessage(sent.error().message());
  // The failed row says why: the server's words ("评论已关闭"), or the
  // failure's, so the user knows whether sending again can help; without
  // an answer, that the server may have the message. Nothing can be
  // checked first here (the item's list holds only the other person's
  // messages), so the words promise no check.
  std::string why;
  if (!sent)
    why = sent.error().message() +
          (answerLost(sent.error()) ? " " + platform::localizedString("MayHaveReceived") : "");
  else writeKeys_.erase(to.receiveTime);
  finishSend(to, sent.ok(), why);
}

void ItemConversation::upload(const SendTo& to, const std::string& bytes, Kind kind) {
  ContentServer::UploadFile file;
  if (kind == Kind::Voice) {
    // The clip's length as the player measures it.
    auto player = platform::AudioPlayer::create(bytes);
    if (!player) {
      // No clip in these bytes: nothing the server could play is sent.
      finishSend(to, false, platform::localizedString("VoiceClipUnreadable"));
      return;
    }
    file.duration = (*player)->duration();
    file.fileName = "voice.mp3";
    file.contentType = "audio/mp3";
  } else {
    file.contentType = photoContentType(bytes);
    file.fileName = file.contentType == "image/jpeg"  ? "photo.jpg"
                    : file.contentType == "image/png" ? "photo.png"
                    : file.contentType == "image/gif" ? "photo.gif"
                                                      : "photo";
  }
  file.key = Session::GUIDString();
  file.bytes = bytes;
  auto weak = weakFactory_.weak();
  (void)server_.upload(file, [weak, to, kind](platform::Result<ContentServer::UploadedFile> uploaded) {
    auto* self = weak.get();
    if (!self) return;
    // No answer, or an answer that keeps nothing (an error envelope, a body
    // that is no JSON, other files confirmed but not this one): the row is
    // marked failed, and nothing is posted.
    if (!uploaded) return self->finishSend(to, false, uploaded.error().message());
    // Posted for the item it was made for, wherever the page is now.
    self->post(to, uploaded->key, kind);
  });
}

void ItemConversation::finishSend(const SendTo& to, bool sent, const std::string& reason) {
  const std::string& item = to.detail;
  const std::string& receiveTime = to.receiveTime;
  if (item == address.detail) {
    bool changed = false;
    for (MessageChatRow& row : rows_) {
      if (!row.isOwn() || MessageChatRow::text(row.id) != to.tag || !sameReceiveTime(row, receiveTime)) continue;
      row.didFinish = "1";
      row.result = sent ? "1" : "0";
      row.failure = sent ? "" : reason;
      // The list shows the state whether or not the store took it.
      (void)store_.refresh(item, row);
      changed = true;
    }
    if (changed) {
      observer_.conversationChanged(true);
      return;
    }
  }
  // The row is not on the page (another item, or an older page of the
  // list): its state still goes into its own store.
  MessageChatRow row;
  row.receiveTime = receiveTime;
  row.result = sent ? "1" : "0";
  (void)store_.refresh(item, row);  // a store that fails keeps the old state, as for every write
}

// ---------------------------------------------------------------------------
// The other person's picture

std::string ItemConversation::builtInPicture() { return platform::fs::resourcePath("images/main_user_avatar.png"); }

void ItemConversation::lookUpPerson() {
  ContentServer::cancel(std::exchange(personCall_, 0));
  const std::string item = address.detail;
  auto weak = weakFactory_.weak();
  auto serial = std::make_shared<uint64_t>(0);
  personCall_ = server_.loadPerson(item, [weak, item, serial](platform::Result<ContentServer::Person> person) {
    auto* self = weak.get();
    // Only the lookup asked last counts.
    if (!self || self->personCall_ != *serial) return;
    self->personCall_ = 0;
    self->takePerson(item, std::move(person));
  });
  *serial = personCall_;
}

void ItemConversation::takePerson(const std::string& item, platform::Result<ContentServer::Person> person) {
  if (item != address.detail) return;
  if (!person) {
    // A refusal or no answer: the built-in picture.
    personPicture_ = builtInPicture();
  } else {
    // An answer that names no one keeps the picture.
    if (!person->named) return;
    const std::string& value = person->picture;
    if (value.empty()) {
      personPicture_ = builtInPicture();
    } else if (value.rfind("http", 0) == 0) {
      personPicture_ = value;
    } else {
      Session& data = Session::current();
      personPicture_ = ServerUrl(data.getBaseServerURL() + "downloadpic.do")
                           .addSessionKey()
                           .add("url", value)
                           .add("module", address.module)
                           .add("scope", address.scope)
                           .render(data.login().resultServerSessionKey());
    }
  }
  observer_.conversationChanged(false);
}

}  // namespace nimbra
