#pragma once
// The conversation of one module item without its views: the rows it
// shows, the poll that brings the other person's messages, the sends of the
// user's own texts, clips and photos with their states, and the resend of a
// failed one. MessageChatViewController lays out the table and input bar
// over it; tests drive it alone against the demo server. (A chat's
// conversation is the chat engine's, im::Conversation.)
//
// Rows. Opening shows the newest kPageRows stored rows of the item
// (MessageChatStore), read aside on the store's queue: they land only in
// the conversation that asked, while it still shows that item and no later
// open or pull has read the rows, and the user's own rows sent meanwhile
// stay after them. Each pull for older rows shows kPageRows more. An
// item id that names no table keeps only what is on the page.
//
// Poll. While the page is shown (the observer says so) the server is asked
// every kPollInterval s for messages not yet delivered; a tick while the
// page is not shown stops the poll. Only one message-list request is out at
// a time; a message the server delivers again (a positive id already kept,
// of the same side and type, saying the same) is kept once, while another
// message under a known id (a server that started over counts its ids
// again) is a new one. The store's part of that check, and the keeping of
// the new messages, run aside on the store's queue; the next request waits
// for them. A reply for an item the page has left is stored for that
// item only, never shown, and the current item is then asked at once. A
// conversation gone by then still has the messages kept for its item.
//
// Sends. An own row is shown and stored at once, sending ("didFinish" "0"),
// keyed by its receive time: unique to the millisecond among the rows of
// the page and of the item's store, so that two pages of one item, or a
// clock set back, never make two rows one key. The post names the row by
// its own id ("tag"), however many rows came meanwhile. A
// text is posted; a clip or photo is uploaded first and posted with the
// upload's key once the server confirms that very key. The post's reply
// marks the row sent ("result" "1") or failed: no answer, an error
// envelope, a "result" other than "1", an upload that confirms other files,
// a clip the player cannot read; a failed row says why (the server's
// own words when it gave some). Every request keeps the item, id and
// receive time of its row, so a reply changes only its own row, in its own
// item's store when the page has moved on.
//
// Resend. A failed row is sent again as a new row at the end, and the
// failed one leaves the list and the store; a row that is not failed (sent
// meanwhile, or already resent) is left alone. A message is a write the
// user can repeat: each send's post carries a key (core/RepeatableWrite.h)
// and a resend carries the failed row's, so a server that keeps keys holds
// a message whose answer was lost once. (The item's list gives only the
// other person's messages, so the client cannot ask an OA server whether
// it has one of the user's: its row says the server may have it.)
//
// Main thread only. The own rows' writes (the row, its state, a resend's
// removal) and a pull's read still run on the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ContentServer.h"
#include "content/MessageChatStore.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra {

class ItemConversation {
 public:
  static constexpr double kPollInterval = 5.0;
  // Rows a page of the store brings: the first page, and each pull adds as many.
  static constexpr int kPageRows = 5;

  enum class Kind { Text = 0, Picture = 1, Voice = 2 };

  // The item the conversation is about.
  struct Address {
    std::string group, module, scope, detail;
  };

  // What an own message carries: the text, or the bytes of a photo or an
  // MP3 clip.
  struct Content {
    Kind kind = Kind::Text;
    std::string value;
  };

  class Observer {
   public:
    virtual ~Observer() = default;
    // Rows came, went or changed their state; `toEnd`: show the last row.
    virtual void conversationChanged(bool toEnd) = 0;
    // Whether the page is on screen: a page not shown asks for nothing.
    virtual bool conversationShown() const = 0;
  };

  explicit ItemConversation(Observer& observer) : observer_(observer) {}
  ~ItemConversation();
  ItemConversation(const ItemConversation&) = delete;
  ItemConversation& operator=(const ItemConversation&) = delete;

  // Set before open(); the detail may change while the page is shown
  // (replies then keep to their own item).
  Address address;

  const std::vector<MessageChatRow>& rows() const { return rows_; }
  int historyPage() const { return historyPage_; }

  // The newest stored rows of the item, then a poll started and the server
  // asked at once.
  void open();
  // Older stored rows (kPageRows more); false when the item keeps none.
  bool showOlder();

  // ---- Poll ----------------------------------------------------------------
  // Asks for the messages not yet delivered (nothing while one request is out).
  void ask();
  // A tick of the poll: asks again, or stops the poll when the page is not shown.
  void tick();
  bool isPolling() const;
  void stopPoll();
  // A list request out, or its reply being kept.
  bool isAsking() const { return listCall_ != 0 || keeping_; }

  // ---- Sends ---------------------------------------------------------------
  // Shows, stores and sends an own message; its receive time, the key of its
  // row. Nothing checks the content: an empty text is sent as it is.
  std::string send(const Content& content, std::string writeKey = "");
  // Sends the failed row of `receiveTime` again with `content` (what the
  // row shows); false when there is no such failed row.
  bool resend(const std::string& receiveTime, const Content& content);

  // Appends rows, stores them for the item shown unless they are stored
  // already, and shows the end.
  void append(const std::vector<MessageChatRow>& rows, bool store = true);

  // The content type of a photo by its bytes: "image/jpeg", "image/png",
  // "image/gif", else "application/octet-stream".
  static std::string photoContentType(const std::string& bytes);

  // ---- The other person's picture -------------------------------------------
  // Asks the server for the person the item is about (its detail is their
  // user id). Their picture is an address of its own, or a server path
  // fetched through downloadpic.do with the item's module and scope; the
  // built-in picture when they have none, or the server refused or did not
  // answer; an answer that names no one (empty, or no object) leaves it as
  // it is. Only the lookup asked last counts, and only for the item still
  // shown.
  void lookUpPerson();
  // "" while unknown.
  const std::string& personPicture() const { return personPicture_; }
  void forgetPersonPicture() { personPicture_.clear(); }
  // The picture of a person without one of their own.
  static std::string builtInPicture();

 private:
  // Where a send goes: the address of the page when it began, and the row
  // it is for: its own id (the post's "tag") and its receive time (its key).
  struct SendTo {
    std::string module, scope, detail;
    std::string tag, receiveTime;
    std::string writeKey{};
  };

  void startPoll();
  // The first page of the store, read for the open `read` of `item`.
  void takeFirstRows(uint64_t read, const std::string& item, std::vector<MessageChatRow> rows);
  void takeListReply(const std::string& item, platform::Result<std::vector<MessageChatRow>> messages);
  void takeMessages(const std::string& item, std::vector<MessageChatRow> records);
  // The messages of a reply the item's store did not keep yet, kept now.
  void takeKept(const std::string& item, std::vector<MessageChatRow> kept);
  void listEnded(const std::string& item);
  // Whether `rows` hold the server's message `row` (takeMessages' rule).
  static bool holdsServerMessage(const std::vector<MessageChatRow>& rows, const MessageChatRow& row);

  MessageChatRow ownRow(const Content& content);
  std::string nextReceiveTime();
  void post(const SendTo& to, const std::string& value, Kind kind);
  void postDone(const SendTo& to, platform::Result<void> sent);
  // The key of each own row's message, by its receive time, while the
  // conversation holds the row: a resend takes its failed row's.
  std::map<std::string, std::string> writeKeys_;
  void upload(const SendTo& to, const std::string& bytes, Kind kind);
  void takePerson(const std::string& item, platform::Result<ContentServer::Person> person);
  // Ends the send of a row: "didFinish" "1" and the outcome, in the item's
  // store and, when the item is on the page, in the rows with why it failed.
  void finishSend(const SendTo& to, bool sent, const std::string& reason = "");

  Observer& observer_;
  ContentServer server_;
  MessageChatStore store_;
  std::vector<MessageChatRow> rows_;
  int historyPage_ = 1;
  std::shared_ptr<platform::Timer> poll_;
  // Reads of the rows made (the open's aside, each pull's): a read lands
  // only when no later one was made.
  uint64_t rowsRead_ = 0;
  // The message-list request out now (0 when none), and whether its reply
  // is being kept on the store's queue.
  uint64_t listCall_ = 0;
  bool keeping_ = false;
  // The person lookup out now (0 when none), and what it found.
  uint64_t personCall_ = 0;
  std::string personPicture_;
  // The last own receive time, in milliseconds: two rows never share one.
  long long lastReceiveMs_ = 0;
  platform::WeakPtrFactory<ItemConversation> weakFactory_{this};
};

}  // namespace nimbra
