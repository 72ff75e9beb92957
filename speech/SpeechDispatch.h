#pragma once
// Where the speech assistant hands an understood answer: the command
// dispatcher, which turns it into a call, a text message, a chat, a
// schedule entry or a process search and answers in the dialogue.
//
// The dispatcher is installed once at start (app/Wiring.cpp); none
// installed, an answer is shown as the user's row and the assistant says it
// did not understand. It talks back through SpeechDispatchHost, the
// session's face: dialogue rows, speech and the message panel.
//
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Value.h"
#include "schedule/ScheduleData.h"
#include "speech/SpeechRecords.h"

namespace nimbra::speech {

// How a text message handed to the composer ended: the user cancelled it,
// it was sent, sending failed, it went to another program that sends it
// (the desktop's program for "sms:" links), or it cannot be sent here.
enum class MessageOutcome { Cancelled, Sent, Failed, HandedOver, NotPossible };

// What the dispatcher (or the message panel) decided the screen opens.
struct Opening {
  enum class Kind {
    Dial,              // url: "tel://<dial characters>"
    Chat,              // the conversation with `peer`, `content` in its input bar
    ChatContacts,      // the chat home on its contacts tab (`chatModule`), the assistant closed
    Alert,             // a short alert with `text`
    ScheduleForm,      // the entry form with `entry`, saved to `scheduleModule`
    // The schedule page (the login's module `scheduleModuleEntry`) at `day`,
    // the assistant closed.
    ScheduleDay,
    ProcessForm,       // the workflow screen on `url` (an absolute form address)
    NewProcessPicker,  // the new-process picker, presented, filtered by `text` ("" none)
    // The composer with `recipients` and `content`; where none can compose,
    // `url` (the "sms:" link) is opened. How it ended goes to `composed`.
    ComposeMessage,
  };
  Kind kind = Kind::Alert;
  std::string url;
  std::string text;
  // Chat: the peer's login id (blanks trimmed), address, the own login id
  // and the words for the input bar.
  std::string loginId, peer, ownUser, content;
  platform::Value chatModule;
  ScheduleData entry;
  ModuleAddress scheduleModule;
  platform::Value scheduleModuleEntry;
  double day = 0;  // the start of the day shown
  std::vector<std::string> recipients;
  std::function<void(MessageOutcome)> composed;
};

class SpeechDispatchHost {
 public:
  virtual ~SpeechDispatchHost() = default;
  // Appends a dialogue row (isMobileSpeak: the assistant's).
  virtual void reloadDiagueTableViewWithtext(const std::string& text, bool isMobileSpeak) = 0;
  // Speaks through the assistant's synthesiser.
  virtual void speak(const std::string& text) = 0;
  // The message panel: opened with the colleague, the message answer and
  // the "sms:" link of the colleague's mobile number; closed by Send or
  // Cancel, pressed or spoken.
  virtual void messageSendUIConfigWithPersonModel(const QuelorPersonMode& person, const MessageModel& message,
                                                  const std::string& messageUrl) = 0;
  virtual void sendMessageSend() = 0;
  virtual void sendMessageCancel() = 0;
  virtual bool isEditingMessage() const = 0;
  // The command kind under way (0 none, 1 call, 2 chat, 3 text message,
  // 4 schedule, 5 process search); the panel resets it to 0 as it closes.
  virtual int serviceType() const = 0;
  virtual void setServiceType(int type) = 0;
  // The words of a spoken answer added to the open panel's message.
  virtual void appendMessageText(const std::string& text) {}
  // Carries out what the dispatcher decided.
  virtual void open(const Opening& opening) {}
  // The host for a reply that comes later (a search); expired when the
  // screen has gone.
  virtual std::weak_ptr<SpeechDispatchHost> weakHost() { return {}; }
};

class SpeechCommandDispatcher {
 public:
  virtual ~SpeechCommandDispatcher() = default;
  // One understood answer (a JSON object of the service's fields).
  virtual void actionByVoiceResultDic(const platform::Value& answer, SpeechDispatchHost& host) = 0;

  // A dispatcher for each new assistant screen (none: no dispatcher).
  using Factory = std::function<std::shared_ptr<SpeechCommandDispatcher>()>;
  static void install(Factory factory);
  // Installs `factory` unless one is installed already: the client's own
  // dispatcher at start leaves one put in place before it (a test's).
  static void installUnlessInstalled(Factory factory);
  static std::shared_ptr<SpeechCommandDispatcher> make();
};

}  // namespace nimbra::speech
