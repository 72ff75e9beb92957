#pragma once
// The rows of the speech assistant's table: help rows, one per kind of
// command the assistant understands (each expands to three sample
// sentences), then the dialogue, one bubble per utterance.
//
// Texts are keys of the localisation table. The assistant understands and
// speaks Mandarin only (its voice is espeak-ng's "cmn"), so what it says in
// the dialogue and the sample sentences of its help rows are in that
// language whatever the device's; a help row's title, like the rest of the
// screen, follows the device.
#include <string>
#include <vector>

namespace nimbra::speech {

// The language the assistant understands and speaks.
inline constexpr const char* kAssistantLanguage = "zh-Hans";
// `key` in the assistant's language.
std::string assistantWords(const std::string& key);

// One help row: `title` a key (shown in the device's language), the example
// and the samples sentences the assistant understands, as they are said.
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
