#pragma once
// Conversations of module items, as the client's conversation page talks to
// the server:
//   - client.do?method=getjson&func=msglist&detailid=<item>: the messages of
//     that item not yet delivered to this session, {"msgs": [...]}, each
//     message once; a session's first request for an item also brings the
//     item's waiting messages of conversation.json;
//   - client.do?method=postjson&func=sendmsg (form fields detailid and msg,
//     or msgType "image"/"voice" with uploadID, the key of an upload): keeps
//     the message and answers {"result": "1"}; the item's person answers a
//     text (conversation.json's "answer"), delivered by the next msglist;
//   - client.do?method=getuser&userid=<id>: that person's "id", "name" and
//     picture fields "image", "msgerurl" and "headerpic";
//   - downloadpic.do?url=<upload key>: an uploaded picture;
//   - client.do?method=getlist&module=12: the conversations, one row per
//     item with waiting messages ("id" the item, "subject" its person).
// All need a session ("005" without one). Other funcs of getjson and
// postjson, getuser without userid and getlist of other modules go to the handlers installed before.
#include <string>
#include <vector>

#include "server/DemoServer.h"

namespace nimbra::server {

// A message a client sent, as the server took it.
struct SentMessage {
  std::string loginId;
  std::string detail;
  std::string msgType;  // "text", "image" or "voice"
  std::string msg;      // the text, or the upload key
};

// Installs the methods above (after installUploads and installListMethods).
void installConversations(DemoServer& server);

// Drops the conversations of a server that is going away.
void forgetConversations(const DemoServer& server);

// What `server` took for `detail`, in order (tests read what arrived).
std::vector<SentMessage> sentMessages(const DemoServer& server, const std::string& detail);

// Queues a message of the item's person for every session that asks for
// `detail` from now on (tests and demos); `record` holds "msgType" and
// "msg" (or whatever a test wants delivered). Returns the id given.
std::string queueMessage(DemoServer& server, const std::string& detail, platform::Value record);

}  // namespace nimbra::server
