#pragma once
// The chat manager of the process ("MessageData"): the per-user message
// stores, the recent chats with their unread counts, the records of the
// open conversation, and the sending of chat bodies.
//
// Stores: SQLite files "message.sqlite" under Documents/messager/<server>/
// <login id>/ in "Lately" (recent chats), "log" (one table per conversation)
// and "photo" (the pictures of each conversation), the path computed anew
// for every operation, so another server or account writes into its own
// folders. Every value is bound and every table name quoted.
//
// Threads: every call arrives on the main thread, where the collections,
// the counts and the receive context live; the stream's delivery hands its
// messages over there first. The stores are written off the main thread
// (StoreWriter: in order, a burst in one transaction per file). What the
// main thread holds is the truth: the recent chats, their unread counts and
// the records appended to the window change at once, and reads of the
// recent chats come from memory. Whoever reads a store file back or
// deletes it asks for its path first, which lets the pending writes land.
//
// Order a sender keeps: one send time; the recent-chat operation
// (creatDatabase), the record operation (changeToShowText), then the send
// operation, all with that time. Pictures and voice clips are checked first
// (checkAttachment): one too large for a chat server is refused before
// anything is stored or sent.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "im/BodyReader.h"
#include "im/MessageBody.h"
#include "im/RoomList.h"
#include "im/StanzaSink.h"
#include "im/StoreWriter.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform {
class DatabaseQueue;
class XmppClient;
class XmppRoom;
}

namespace nimbra::im {

// One conversation in the recent-chat list (a row of "Lately"). A NULL
// column reads as "".
struct LatelyRow {
  std::string loginid;      // peer login id, room id, or "广播"
  std::string msg;          // last message in display form, or "[图片]" …
  std::string messagerurl;  // avatar path of a single chat's peer
  std::string msgtime;      // "yyyy-MM-dd HH:mm:ss"
  std::string unreadCount;  // decimal
  std::string resource;     // sender's display name (rooms, broadcasts)
  std::string chatType;     // "single", "room", "group" or "广播"
  std::string creator, members, groupName;
  std::string name;  // the title in the list
  bool operator==(const LatelyRow&) const = default;

  // The row as a query of "Lately" reads it: a database row or a statement
  // stepping through its results (anything with string(column)).
  template <class Row>
  static LatelyRow from(const Row& row) {
    LatelyRow out;
    out.loginid = row.string("loginid");
    out.msg = row.string("msg");
    out.messagerurl = row.string("messagerurl");
    out.msgtime = row.string("msgtime");
    out.unreadCount = row.string("unreadCount");
    out.resource = row.string("resource");
    out.chatType = row.string("chatType");
    out.creator = row.string("creator");
    out.members = row.string("members");
    out.groupName = row.string("groupName");
    out.name = row.string("name");
    return out;
  }
};

// One message as the conversation screens draw it. Unset values are stored
// as NULL.
struct MessageRecord {
  using Text = std::optional<std::string>;
  std::string id;        // new: "-1", "-2", …; loaded: the stored detailId
  std::string isfromme;  // "1" own, "0" received
  std::string loginid;   // conversation key
  std::string chatType;
  Text msgType;  // "text", "image", "voice", "location"
  Text msg;      // display form; a position "<place>||<lat>,<lon>"
  Text imageData, speechData;  // bytes
  std::string result = "1";
  std::string didFinish;  // "1" sent while logged in, "0" to be sent again
  std::string resource;   // sender's display name
  Text receiveResource;   // a room message's sender login id
  std::string senderimage;
  std::string receiveTime;  // the message's time in its conversation
  Text detail;
};

// A shared file of a room, with the attributes of the server's list.
struct RoomFile {
  std::string loginid, fileid, filename, filesize, createtime, fileuploadername;
  bool operator==(const RoomFile&) const = default;
};

// Message kinds of the record operation.
enum class MessageKind : int32_t { Text = 0, Picture = 1, Voice = 2, Notice = 3, Location = 4 };

// The listener of the chat manager (the chat home), held weakly. Called on
// the main thread.
class MessageDelegate {
 public:
  virtual ~MessageDelegate() = default;
  // The recent chats changed: recount the unread badge…
  virtual void loadLatelyBageCount() {}
  // …and reload the list.
  virtual void reloadLatelyListData() {}
  // The session came online ("on") or went offline ("off").
  virtual void changeLooginedName(const std::string& state) {}
  // The room lists were rebuilt from the server's room list.
  virtual void reloadGroupListData() {}
  // The room list that follows a room creation: the new room's JID, its
  // style, and whether the chat home is on screen (style "room" only).
  virtual void creatGroupChat(const std::string& roomJid, const std::string& style, bool isThisFile) {}
  // A member change is complete.
  virtual void hideDeleteLoadingView() {}
  // A leave or dissolve is complete.
  virtual void hideLeaveLoadingView() {}
  // A room's shared files, as the server listed them.
  virtual void getGroupFilesData(const std::vector<RoomFile>& files) {}
  // The mobile settings' "functionnotice" value ("false" hides broadcasts).
  virtual void setBroadcastManage(const std::string& value) {}
  // A room creation, member change, leave or dissolve ended without
  // success (an error reply, or no answer in time): the waiting screen
  // stops waiting and shows the reason.
  virtual void roomRequestFailed(const std::string& reason) {}
};

namespace notification {
// Posted after every write of a recent-chat row (object: the chat manager).
inline constexpr const char* kAddBadgeView = services::notification::kAddBadgeView;
// Posted on the main queue after the open conversation's window reloaded.
inline constexpr const char* kReloadMessageListData = "reloadMessageListData";
// Posted when the chat server's "functionnotice" setting arrives
// (userInfo {"value": the value}; "false" hides broadcasts).
inline constexpr const char* kBroadcastManage = "broadcastManage";
// The person card's two answers (see services::ChatEngine).
inline constexpr const char* kStartWeixinChat = services::notification::kStartWeixinChat;
inline constexpr const char* kChatLoginFailed = services::notification::kChatLoginFailed;
}  // namespace notification

class MessageData final : public services::ChatEngine {
 public:
  MessageData();
  ~MessageData() override;
  // The one chat manager of the process.
  static std::shared_ptr<MessageData> sharedInstance();

  // ---- stores ------------------------------------------------------------
  // The full path of each store file, folders made, the flat file of an
  // older client moved in when it can be. "" without a login id. The
  // caller is about to read or delete the file: the writes handed over
  // land first, and the recent chats are read from the file again at the
  // next write (the caller may change them).
  std::string latelySqlitePath();
  std::string messageSqlitePath();
  std::string photosSqlitePath();
  // Waits until every write handed to the stores has landed (real time, up
  // to `timeout` seconds); false on a time-out.
  bool flushStores(double timeout = 60.0);
  // Why the last store write failed ("" while none did). The rows stay in
  // memory as they were meant to be written.
  std::string lastStoreFailure;
  // The table id of a conversation: "." removed, and "-" too for rooms and
  // groups; the broadcast conversation's is "广播". Empty for an empty id.
  static std::string tableId(const std::string& loginId, const std::string& chatType);

  // ---- recent chats ------------------------------------------------------
  // The recent-chat operation: builds the conversation's row with its new
  // unread count and writes it. Empty arguments (but the avatar) come from
  // the receive context.
  void creatDatabase(std::string loginId, std::string message, std::string senderimage, std::string msgTime,
                     std::string resource, std::string chatType, std::string creator, std::string members,
                     std::string groupName, std::string chatJID, const std::string& isfromme);
  void latelyMessageInsert(const std::vector<LatelyRow>& rows);
  // Writes the row (one per conversation), then reloads the list from
  // memory; `done` (optional) gets the write's outcome when it landed.
  void insertLatelyIntoSqlite(const LatelyRow& row, StoreWriter::Done done = {});
  // Rereads "Lately" into latelyArr, nameArr and idUnreadDict (after the
  // pending writes landed) and tells the listeners.
  void loadLatelyPersonList();
  // Marks the conversation read.
  void checkUnreadCount(const std::string& id) override;
  // The sum of all unread counts, decimal; "0" without a store.
  std::string checkAllunreadCount() override;

  // ---- records -----------------------------------------------------------
  // The record operation: builds the message's record, appends it to the
  // window and stores it; a picture's bytes also go to the picture store.
  // A picture or clip too large to send is refused and nothing is stored.
  [[nodiscard]] platform::Result<void> changeToShowText(const std::string& text, const std::string& imageData,
                                                        const std::string& speechData, MessageKind kind,
                                                        const std::string& chatType, const std::string& sendTime,
                                                        const std::string& isfromme,
                                                        const std::string& sendStyle = "");
  void newMessageInsert(const std::vector<MessageRecord>& records);
  // Stores the record; `done` (optional) gets the outcome when it landed.
  void insertDetailIntoSqlite(const MessageRecord& record, StoreWriter::Done done = {});
  // The newest five records of the open conversation (chatJID, chatType),
  // oldest first, into msgListArr; posts "reloadMessageListData".
  void loadMessageList();
  // Stores a picture in its conversation's picture table, off the main
  // thread; `done` (optional) runs on the main thread after it landed.
  void savePhotos(const std::string& imageData, const std::string& loginId, const std::string& chatType,
                  std::function<void(bool stored)> done = {});
  // The open conversation's pictures in table order.
  std::vector<std::string> loadPhotosList();

  // ---- sending -----------------------------------------------------------
  // Whether a picture or clip of these bytes can be sent in the open
  // conversation: refused, with the reason in words, when its stanza would
  // pass kMaxAttachmentStanza.
  [[nodiscard]] platform::Result<void> checkAttachment(const std::string& bytes, const std::string& fileName) const;
  void sendWordContent(const std::string& text, const std::string& sendTime, const std::string& sendStyle);
  [[nodiscard]] platform::Result<void> sendSpeechData(const std::string& mp3, const std::string& sendTime);
  void sendSpeech(const std::string& sendTime, const std::string& voiceName);
  [[nodiscard]] platform::Result<void> sendPhotos(const std::string& bytes, const std::string& fileName,
                                                  const std::string& sendTime);
  void sendPhoto(const std::string& sendTime, const std::string& photoName);
  // {"title", "latitude", "longitude"}.
  void sendLocationData(const platform::Value& location, const std::string& timeStr);
  // To every recipient and to oneself (appended to `recipients` when missing).
  void sendNotice(std::vector<std::string>& recipients, const std::string& notice);
  void getGroupFilesInfo(const std::string& roomId);

  // ---- the session ---------------------------------------------------------
  // One XMPP stream to the chat host the configuration names ("host|true"),
  // port 5222, as "<login id>@<OA server address>/mobile" with the OA
  // login's password; TLS with a verified certificate is required. Every
  // event arrives on the main thread.
  //
  // (Re)starts the session: disconnect, a new stream, connect.
  void loginMessgeServicer() override;
  // A new stream (the last one is replaced; call disconnect first).
  void setupStream() override;
  // Starts connecting unless connecting or online; false, with the reason
  // reported, when no attempt can be made (no chat host, no login).
  bool connect() override;
  // Offline when online (the unavailable presence goes first), an attempt
  // given up, the stream torn down.
  void disconnect() override;
  void teardownStream();
  void goOnline();
  void goOffline();
  void sendpriority();
  void sendClientKey();
  void sendClientToken();
  void getGrouplistData();
  // A person card waits for the session: "startWeixinChat" once online.
  void setCheckIsLogin(bool wait) override { checkIsLogin = wait; }
  bool sessionIsOnline() const override { return isLogined; }
  // Now, as the chat bodies carry it (the free function of MessageBody.h;
  // inside the engine the name would otherwise find the interface's).
  std::string getSendTime() override { return nimbra::im::getSendTime(); }
  std::optional<std::string> ownChatAddress() const override {
    return myJID.empty() ? std::nullopt : std::optional<std::string>(myJID);
  }

  // Where stanzas go: the stream of setupStream, or one of the caller's.
  void setStanzaSink(std::shared_ptr<StanzaSink> sink) { sink_ = std::move(sink); }
  std::shared_ptr<platform::XmppClient> xmppStream;
  bool isXmppConnected = false;
  bool isLogining = false;
  bool isLogined = false;
  bool checkIsLogin = false;
  // Own full JID "<login id>@<OA server address>/mobile".
  std::string myJID;
  std::string loginPassword;
  // Why the last attempt ended without a session ("" while none did).
  std::string lastFailure;
  // How the stream reaches the chat host: the port, and trusted roots
  // besides the system's (a test's own CA).
  struct StreamOptions {
    int port = 5222;
    std::string caFile;
    double reconnectDelay = 1;
  };
  StreamOptions streamOptions;

  // ---- receiving -----------------------------------------------------------
  // Every stanza of the stream that no request took: iq, presence, message.
  void xmppStreamDidReceive(const platform::Stanza& stanza);
  // A message addressed to this client (one-to-one, a broadcast notice, or
  // a room speaking through the stream).
  void xmppStreamDidReceiveMessage(const platform::Stanza& message);
  // A message of a joined room.
  void xmppRoomDidReceiveMessage(const platform::Stanza& message);
  // Reads a body document and stores what it carries with the receive
  // context; a body that is not one of ours stores nothing.
  void parserXmlWithData(std::string_view xml);

  // ---- the chat server's requests, rooms and members ---------------------
  // Every iq; always handled.
  bool xmppStreamDidReceiveIQ(const platform::Stanza& iq);
  void xmppStreamDidReceivePresence(const platform::Stanza& presence);
  void getBroadcastManage();
  void creatChatRoom(const std::vector<std::string>& members, const std::string& name, const std::string& style);
  void addGroupLeaguers(const std::vector<std::string>& members, const std::string& roomId);
  void deleteGroupMemBer(const std::string& loginId, const std::string& roomId);
  void changeRoomName(const std::string& name, const std::string& roomId);
  void leaveRoom(const std::string& roomId);
  void destroyRoom(const std::string& roomId);
  void deleteGroupFile(const std::string& fileId, const std::string& roomId);
  // The room JID "<id>@conference.<own domain>".
  std::string roomJid(const std::string& roomId) const;
  // Recent-chat rows of rooms.
  void deleteLatelyGroup(const std::string& roomId);
  void chageLatelyGroupName(const std::string& name, const std::string& roomId);
  void changedMembersArr(const std::vector<std::string>& members, const std::string& roomId);
  void changeLatelyGroupMember(const std::map<std::string, std::vector<std::string>>& members);
  // The login ids joined by ",", or "defaultmember" for none.
  static std::string getMembersStr(const std::vector<std::string>& members);

  // Rooms from the last room list.
  std::vector<RoomRecord> allArr, groupArr, teamArr;
  std::map<std::string, std::string> idGroupNameDict, idGroupTypeDict, idGroupCreatorDict;
  std::map<std::string, std::vector<std::string>> idGroupMemberDict;
  // The joined room objects by room id.
  std::map<std::string, std::shared_ptr<platform::XmppRoom>> roomDict;
  std::vector<RoomFile> groupFilesArr;
  // The last "functionnotice" value of the chat server ("" before any).
  std::string broadcastManage;
  // Pending room creation.
  std::vector<std::string> groupMembersArr;
  std::string teamId, roomName, roomStyle;
  std::shared_ptr<platform::XmppRoom> xmppRoom;
  // Pending member change (set by the caller before the request).
  std::string editStyle, addMembersGroupID;
  std::optional<std::vector<std::string>> changedMembers;
  // Pending leave or dissolve (set by the caller before the request).
  std::string deleteGroupID;

  // ---- state (main thread) -----------------------------------------------
  std::weak_ptr<MessageDelegate> delegate;
  std::vector<LatelyRow> latelyArr;              // newest first
  std::vector<std::string> nameArr;              // oldest first
  std::map<std::string, std::string> idUnreadDict;
  std::vector<MessageRecord> msgListArr;         // the open conversation's window
  int64_t index = 0;
  std::string chatJID, chatType, forwardChatJID;
  bool isAtPersonListFile = false;
  bool isAtMessageListFile = false;
  // The receive context, filled by the receive path before it stores.
  std::string receiveId, receiveTime, receiveResource, receiveChatType, receiveCreator, receiveMember,
      receiveGroupName;

  // Waits until the picture store has written everything handed to it (tests).
  bool waitForPictures(double timeout = 10.0);

 private:
  // For reads: the store when its file exists; a read makes no file.
  static std::shared_ptr<platform::DatabaseQueue> openExisting(const std::string& path);
  // The path of a store of the moment, for the engine's own writes (no flush).
  enum class Store { Lately, Log, Photo };
  std::string storeFile(Store store);
  // The paths last made, for the server and login they were made for: the
  // folders are made and a flat file moved in once, not for every message.
  struct StorePaths {
    std::string server;  // protocol, host, port, context and login
    std::string path[3];
  };
  StorePaths storePaths_;

  // The "Lately" table as the writes handed over leave it, in table order
  // (the order the file gives its rows); read from the file on first need,
  // again when the store's path changes or someone else may have changed
  // the file (latelySqlitePath, loadLatelyPersonList).
  struct LatelyTable {
    std::string path;
    bool loaded = false;
    bool exists = false;  // the table is (or will be) in the file
    std::vector<LatelyRow> rows;
  };
  LatelyTable lately_;
  LatelyTable& latelyTable(const std::string& path);
  void readLately(const std::string& path);
  // latelyArr, nameArr and idUnreadDict from the table, as the reread of
  // the file orders them; then the listeners and "addBadgeView".
  void publishLately();
  // Runs `statement` on the "Lately" table when it exists, `apply` doing
  // the same to the rows in memory; whether it ran.
  bool changeLately(const std::string& statement, std::vector<std::string> values,
                    const std::function<void(std::vector<LatelyRow>&)>& apply);
  StoreWriter stores_;

  // The open conversation's window as the last reload read it from the
  // file, kept as the writes handed over since change it, so the reload
  // after a new record needs no read of the file (and no wait for the
  // writer). Not valid once someone else may have changed the file
  // (messageSqlitePath) or the window cannot be told without it.
  struct Window {
    bool valid = false;
    std::string table, loginId, chatType;
    std::vector<MessageRecord> records;
  };
  Window window_;
  // The window of the open conversation into msgListArr: from memory when
  // it is known, else from the file; then "reloadMessageListData".
  void reloadWindow();
  // Whether the window follows the records just stored without the file;
  // if so, it takes them.
  bool windowTakes(const std::vector<MessageRecord>& records);
  uint64_t send(const platform::Stanza& document, const std::string& sendTime);
  // The own login id: the user part of myJID.
  std::string ownUser() const;

  uint64_t sendTo(const std::string& type, const std::string& to, const std::string& bodyText);
  void sessionEnded(const std::string& reason);
  void tellListener(const std::string& state);
  int64_t checkCount_ = 0, tempCheckCount_ = 0;
  void finishRecord(uint64_t sendId);

  class StreamListener;
  std::shared_ptr<StreamListener> listener_;
  class RoomListener;
  std::shared_ptr<RoomListener> roomListener_;

  // Receiving.
  void storeBody(BodyContent content);
  void notifyInBackground(const std::string& conversation, const std::string& name);
  bool isRepeat(const std::string& roomId, const std::string& key);
  std::map<std::string, std::vector<std::string>> recentRoomKeys_;

  // Rooms.
  void takeRoomList(const xmlNode* rooms);
  void joinListedRoom(const RoomRecord& record);
  void roomDidCreate(platform::XmppRoom& room);
  void roomDidFail(platform::XmppRoom& room, const std::string& reason);
  void sessionStarted(bool resumed);
  void dropRooms();
  std::shared_ptr<RoomListener> makeRoomListener();
  // A request's wait: the screen hears the reason when it fails or times out.
  enum class Wait { Creation, MemberChange, Leave };
  void startWait(Wait wait);
  void endWait(Wait wait);
  void failWait(Wait wait, const std::string& reason);
  std::map<Wait, uint64_t> waitTimers_;
  // Callbacks that may outlive the chat manager hold this weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  double requestTimeOut() const;
  std::shared_ptr<StanzaSink> sink_;
  // Texts sent, by the id of their acknowledgement: their records are
  // finished when the server has them.
  struct PendingText {
    std::string tableId, receiveTime;
  };
  std::map<uint64_t, PendingText> pendingTexts_;
};

}  // namespace nimbra::im
