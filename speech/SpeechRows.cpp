/*
 * Builds the assistant's help list, one row for each kind of command with sample sentences to say.
 * Samples are looked up in the assistant's own language, whatever language the rest of the program
 * uses.
 */
#include "speech/SpeechRows.h"

#include "platform/base/Localization.h"

namespace nimbra::speech {

std::string assistantWords(const std::string& key) { return platform::localizedStringIn(kAssistantLanguage, key); }

std::vector<VoiceModel> helpRows(bool chatModule, bool scheduleModule) {
  std::vector<VoiceModel> rows;
  auto row = [&](const char* icon, const char* title, const char* example, const char* a, const char* b,
                 const char* c) {
    // The title is stored as its untranslated key, whereas the example and the three sentences are
    // translated right here.
    rows.push_back({icon, title, assistantWords(example), assistantWords(a), assistantWords(b), assistantWords(c)});
  };
  row("05", "Make a phone call", "Call Zhang San for me", "Call Zhang San for me", "Call Zhang San",
      "Help me call Zhang San");
  // Chat and schedule rows depend on their modules; the other three are always added, so the list
  // has three to five rows in a fixed order.
  if (chatModule)
    row("03", "Create WeChat", "Create a chat to Zhang San", "Create a chat to Zhang San", "Chat with Zhang San",
        "Chat to Zhang San: the meeting is at three");
  row("04", "Send Message", "Send a message to Zhang San", "Send a message to Zhang San", "Give Zhang San a message",
      "Send Zhang San a message: I will be late");
  if (scheduleModule)
    row("日程2", "New Shedule", "Remind me, meeting in the afternoon", "meeting in the afternoon",
        "Remind me, meeting in the afternoon", "Remind Zhang San of the meeting in the afternoon");
  row("流程", "New Process", "The new leave process", "The new leave process", "The new business process",
      "The new message process");
  return rows;
}

}  // namespace nimbra::speech
