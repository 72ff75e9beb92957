#include "speech/SpeechRows.h"

namespace nimbra::speech {

std::vector<VoiceModel> helpRows(bool chatModule, bool scheduleModule) {
  std::vector<VoiceModel> rows;
  rows.push_back({"05", "Make a phone call", "Call Zhang San for me", "Call Zhang San for me", "Call Zhang San",
                  "Help me call Zhang San"});
  if (chatModule)
    rows.push_back({"03", "Create WeChat", "Create a chat to Zhang San", "Create a chat to Zhang San",
                    "Chat with Zhang San", "Chat to Zhang San: the meeting is at three"});
  rows.push_back({"04", "Send Message", "Send a message to Zhang San", "Send a message to Zhang San",
                  "Give Zhang San a message", "Send Zhang San a message: I will be late"});
  if (scheduleModule)
    rows.push_back({"日程2", "New Shedule", "Remind me, meeting in the afternoon", "meeting in the afternoon",
                    "Remind me, meeting in the afternoon", "Remind Zhang San of the meeting in the afternoon"});
  rows.push_back({"流程", "New Process", "The new leave process", "The new leave process",
                  "The new business process", "The new message process"});
  return rows;
}

}  // namespace nimbra::speech
