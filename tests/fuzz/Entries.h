#pragma once
// One entry function per parser of outside input. libFuzzer programs call
// one each (built with clang under NIMBRA_FUZZ); the replay test calls them
// over the committed corpus of each target in every build.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbra::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

int settingsPlist(const uint8_t* data, size_t size);   // the settings file
int propertyList(const uint8_t* data, size_t size);    // property lists and user defaults
int jsonReply(const uint8_t* data, size_t size);       // any server reply
int coreReplies(const uint8_t* data, size_t size);     // configuration, login, list replies
int archive(const uint8_t* data, size_t size);         // archived records
int url(const uint8_t* data, size_t size);             // URLs and typed server addresses
int base64(const uint8_t* data, size_t size);
int downloadCache(const uint8_t* data, size_t size);   // download-cache records
int imagePng(const uint8_t* data, size_t size);
int imageJpeg(const uint8_t* data, size_t size);
int imageGif(const uint8_t* data, size_t size);
int pdf(const uint8_t* data, size_t size);             // PDF reading with annotations
int bodies(const uint8_t* data, size_t size);          // form and multipart bodies, charsets
int demoServer(const uint8_t* data, size_t size);      // the demo server's request handling
int pageLink(const uint8_t* data, size_t size);        // links server pages follow, and the answers
int pushPayload(const uint8_t* data, size_t size);     // remote-notification payloads
int qrText(const uint8_t* data, size_t size);          // scanned codes
int documentName(const uint8_t* data, size_t size);    // names of downloaded documents
int listReply(const uint8_t* data, size_t size);       // module list replies, on the list screen
int pageReply(const uint8_t* data, size_t size);       // item page replies, on the item page
int convoReply(const uint8_t* data, size_t size);      // conversation replies, on the conversation
int userDetails(const uint8_t* data, size_t size);     // user details, on the personal centre
int icsCalendar(const uint8_t* data, size_t size);     // the device calendar's iCalendar files
int chatBody(const uint8_t* data, size_t size);        // chat message body documents
int chatRoomList(const uint8_t* data, size_t size);    // the chat server's room list
int chatStanza(const uint8_t* data, size_t size);      // whole stanzas through the chat engine's receive path
int chatStreamGuard(const uint8_t* data, size_t size); // the bounds on the chat server's raw bytes
int vcardContact(const uint8_t* data, size_t size);    // the device contacts' vCard files
int directorySync(const uint8_t* data, size_t size);   // the directory sync's change answer and tables
int workflowReplies(const uint8_t* data, size_t size); // chart, status, opinions, new processes, form answers
int scheduleReplies(const uint8_t* data, size_t size); // the schedule's list, save and operation replies

struct Target {
  const char* name;  // the corpus folder tests/fuzz/corpus/<name>
  Entry entry;
};

inline constexpr Target kTargets[] = {
    {"settings_plist", settingsPlist}, {"plist", propertyList},
    {"json_reply", jsonReply},         {"core_replies", coreReplies},
    {"archive", archive},              {"url", url},
    {"base64", base64},                {"download_cache", downloadCache},
    {"image_png", imagePng},           {"image_jpeg", imageJpeg},
    {"image_gif", imageGif},           {"pdf", pdf},
    {"bodies", bodies},                {"demo_server", demoServer},
    {"page_link", pageLink},           {"push_payload", pushPayload},
    {"qr_text", qrText},               {"document_name", documentName},
    {"list_reply", listReply},         {"page_reply", pageReply},
    {"convo_reply", convoReply},       {"user_details", userDetails},
    {"ics_calendar", icsCalendar},     {"chat_body", chatBody},
    {"chat_room_list", chatRoomList},  {"chat_stanza", chatStanza},
    {"vcard_contact", vcardContact},   {"directory_sync", directorySync},
    {"workflow_replies", workflowReplies}, {"schedule_replies", scheduleReplies},
    {"chat_stream_guard", chatStreamGuard},
};

inline Entry findEntry(std::string_view name) {
  for (const auto& t : kTargets)
    if (name == t.name) return t.entry;
  return nullptr;
}

}  // namespace nimbra::fuzz
