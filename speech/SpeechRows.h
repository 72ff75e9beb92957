#pragma once
// The rows of the speech assistant's table: help rows, one per kind of
// command the assistant understands (each expands to three sample
// sentences), then the dialogue, one bubble per utterance.
//
// Texts are keys of the localisation table, looked up where they are shown.
#include <string>
#include <vector>

namespace nimbra::speech {

// One help row.
struct VoiceModel {
  std::string iconName, title, subTitle, sameMean1, sameMean2, sameMean3;
  friend bool operator==(const VoiceModel&, const VoiceModel&) = default;
};

// One utterance: the assistant's (isMobileSpeak, a left bubble) or the
// user's (a right bubble).
struct DialogueModel {
  std::string text;
  bool isMobileSpeak = false;
  friend bool operator==(const DialogueModel&, const DialogueModel&) = default;
};

// Module components that add a help row.
inline constexpr int kChatModule = 12;
inline constexpr int kScheduleModule = 4;

// The help rows in their order: call, chat (with a chat module), message,
// schedule (with a schedule module), process.
std::vector<VoiceModel> helpRows(bool chatModule, bool scheduleModule);

}  // namespace nimbra::speech
