#pragma once
// The module content's server: the calls of the module list, the item
// page, the attachment viewer, the page's picture upload and the module
// conversation, one function per server method.
//
//   list page      GET  client.do?method=getjson&module&scope&func=list&detailid&type&pageindex&keyword…
//   item page      GET  <the item's page>, or a page address (always from the server)
//   attachment     GET  <the address a page names>, written to a file as it arrives
//   person         GET  client.do?method=getuser&sessionkey&userid
//   messages       GET  client.do?method=getjson&module&scope&func=getmsg&detailid…
//   send message   POST method=postjson, sessionkey, module, scope, func=sendmsg, detailid,
//                       msg | msgType+uploadID, tag, writekey
//   upload         POST multipart: [uploadFileDuration,] method=upload, sessionkey, uploadKey,
//                       uploadFileName, uploadContentType, uploadFile
//
// Requests carry the screens' settings (Accept-Language, the serverTimeOut
// time-out, the certificate policy) and run through the server road on the
// session's request queue (the item page straight on the client); a
// "005" is recovered before a reply is read. Each call ends its completion
// exactly once, on the main thread, with a Result: the typed answer, or
// why not in the words a user reads (core/FailureWords.h). A refusal the
// server wrote is ServerError with its own words; a cancelled call ends
// with Cancelled, which no screen shows.
//
// The object holds nothing; the models own it with the ids and serials of
// their calls. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ModuleAddress.h"
#include "core/ServerCall.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "content/MessageChatStore.h"

namespace nimbra {

class ContentServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  // One load of the module list.
  struct ListQuery {
    ModuleAddress address;   // group, module, scope, type
    std::string detail;      // the row of a one-row load, "0" or "" otherwise
    std::string page;        // the page number
    std::string keyword;     // "" for no search
    // The first pages of a module the hub preloaded may be answered from
    // the download cache while that copy is fresh.
    bool fromCache = false;
  };

  // A list page the server answered with.
  struct ListAnswer {
    // Its "list" (null when it sent none), in the unified shape of the list
    // replies of every server generation.
    platform::Value list;
    // It says there is a next page ("ishavenext" "1").
    bool hasNext = false;
    // The server answered with its error envelope and rows all the same:
    // the rows hold, and these are its words to show. (An envelope without
    // rows is a failure.)
    std::string notice;
  };

  // The person the item's conversation is with, as the server describes
  // them.
  struct Person {
    // The answer named someone (an object with members); an answer that
    // names no one leaves the picture shown as it is.
    bool named = false;
    std::string id;
    // The first of "image", "msgerurl", "headerpic" that is given ("" for
    // none): an address ("http…") or a path on the server.
    std::string picture;
  };

  // The item page, or the server's refusal to show it.
  struct Page {
    std::string html;
    std::string url;  // the address it came from (the last one asked)
    // The server answered with its error envelope instead (a refused page,
    // an expired session on a server without the re-login): its words.
    std::optional<std::string> refusal;
  };

  // An attachment written to disk.
  struct Attachment {
    // The file ("" when the server sent no bytes: nothing to read).
    std::string file;
  };

  // What an upload sends.
  struct UploadFile {
    std::string key;  // names the file in the reply (a new one per upload)
    std::string fileName;
    std::string contentType;
    std::string bytes;
    // The clip's length, for voice clips only.
    std::optional<double> duration;
  };
  // What the server kept of an upload.
  struct UploadedFile {
    std::string fileName;
    std::string key;
    friend bool operator==(const UploadedFile&, const UploadedFile&) = default;
  };

  // Where a message goes: the item's address, and the row it is for (its
  // own id, sent back as "tag").
  struct MessageTo {
    ModuleAddress address;  // module, scope, detail
    std::string tag;
    // The message's key as a write the user can repeat (sent after "tag";
    // "" sends none): a resend of a row whose answer was lost carries the
    // key of its first send (core/RepeatableWrite.h).
    std::string writeKey{};
  };
  // What a message says: a text, or a clip or photo uploaded under a key.
  enum class MessageKind { Text, Picture, Voice };

  // ---- The requests, as they go out ----
  static ServerRequest listRequest(const ListQuery& query);
  static ServerRequest pageRequest(const ModuleAddress& item);
  static ServerRequest itemPageRequest(ServerUrl address);
  static ServerRequest attachmentRequest(const std::string& url, const std::string& path);
  static ServerRequest personRequest(const std::string& userId);
  static ServerRequest messagesRequest(const ModuleAddress& item);
  static ServerRequest sendMessageRequest(const MessageTo& to, MessageKind kind, const std::string& value);
  static ServerRequest uploadRequest(const UploadFile& file);

  // ---- The calls; each returns its id (for cancel) ----
  // A page of the module list. The server's error envelope, sent with a
  // success status, is an answer (with its words as the notice) unless the
  // session could not be renewed; a "list" that is no list is a reply the
  // client cannot read; anything else that is no answer fails.
  uint64_t loadListPage(const ListQuery& query, Done<ListAnswer> done) const;
  // The page of a list row, to keep ahead of its opening: any page the
  // server sent with a success status (its text, "" when empty).
  uint64_t fetchRowPage(const ModuleAddress& item, Done<std::string> done) const;
  // The item page at `address`, never from a stored copy (it may show a
  // decision already taken). Any page the server sent is the page, an
  // error status too; its error envelope is its refusal (an answer, no
  // page); no answer, or a session that could not be renewed, fails.
  uint64_t loadItemPage(ServerUrl address, Done<Page> done) const;
  // The attachment at `url` (text, as the page named it; a session key in
  // it is marked for the road), written to `path` as it arrives (0600), in
  // place only whole, at most `maxBytes`. `progress` hears the bytes so far
  // and the length (-1 unknown). A success status without bytes succeeds
  // with no file; the server's error envelope in place of the file is its
  // refusal; a file that could not be written fails as Storage.
  uint64_t downloadAttachment(const std::string& url, const std::string& path, int64_t maxBytes,
                              std::function<void(int64_t received, int64_t total)> progress,
                              Done<Attachment> done) const;
  // The person `userId` as the server describes them: read from the object
  // it answered with (an error status's too); a body that is no object
  // names no one. The server's refusal (its envelope) and no answer fail.
  uint64_t loadPerson(const std::string& userId, Done<Person> done) const;
  // The item's messages not yet delivered ("msgs", in order, as rows; none
  // when the server sent none). Only a success status with an object
  // answers.
  uint64_t loadMessages(const ModuleAddress& item, Done<std::vector<MessageChatRow>> done) const;
  // Sends a message. The server confirms with "result" "1"; any other
  // answer is its refusal, with its words ("error", or its envelope's).
  uint64_t sendMessage(const MessageTo& to, MessageKind kind, const std::string& value, Done<void> done) const;
  // Uploads a file; the reply must name its key, or the server did not
  // keep it.
  uint64_t upload(const UploadFile& file, Done<UploadedFile> done) const;

  // An upload's reply read for `key`: its entry in "upload", or why the
  // upload failed in words. A reply that names only other keys fails: a
  // key that names nothing must never reach a page.
  static platform::Result<UploadedFile> readUploadReply(const ServerReply& reply, std::string_view key);
  // The answers' JSON as the calls read it (any value; what is not of the
  // expected shape names no one, or no message).
  static Person readPerson(const platform::Value& answer);
  static std::vector<MessageChatRow> readMessages(const platform::Value& answer);

  static void cancel(uint64_t call);
};

}  // namespace nimbra
