#pragma once
// The speech assistant without views (a model: it includes nothing that
// draws): the microphone and its pictures, one listening session of the
// understanding recogniser at a time, the answer handed to the command
// dispatcher, the help rows and the dialogue, the one open help row, and
// the message panel with the text-message composer's outcome.
// SpeechViewController draws what this says, measures the rows and carries
// out what it is told to open (the composer included); tests drive it with
// scripted reports and no window.
//
// The assistant understands and speaks Mandarin: what it says in the
// dialogue is in that language (assistantWords), whatever the screen's.
//
// Invariants:
// - The answer text lives on the main thread, where the recogniser's
//   reports arrive in order; it is cleared when listening starts and once
//   handed on, so a session without results never replays an earlier
//   command.
// - An answer that is not JSON, or whose fields have the wrong types, is
//   never dispatched: the assistant apologises instead.
// - After leave() (the screen went) nothing of a session still under way
//   reaches the dialogue, the alerts or the dispatcher, and the microphone
//   is idle: the first press when the screen is back starts listening.
// - The level bar's tick runs on the main loop, and only while listening.
// - A session the user abandoned (Escape in the desktop's box) leaves the
//   microphone idle without a word or an alert.
// - The composer's outcome is said as it was: sent, handed over to another
//   program, or not possible here; never "sent" for what was not. The
//   composer covers the screen while it is up: an outcome that comes then
//   is said when the screen is back (appear).
//
// Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "directory/QuelorPersonMode.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/device/SpeechSynthesizer.h"
#include "platform/graphics/Geometry.h"
#include "speech/SpeechDispatch.h"
#include "speech/SpeechRecords.h"
#include "speech/SpeechRows.h"

namespace nimbra::speech {

class SpeechSession : public platform::SpeechRecognizerDelegate,
                      public platform::SpeechSynthesizerDelegate,
                      public SpeechDispatchHost,
                      public std::enable_shared_from_this<SpeechSession> {
 public:
  // Texts (localisation keys).
  static constexpr const char* kApology = "Sorry, there is no recognition results please try again";
  static constexpr const char* kHints = "Hints";
  static constexpr const char* kNoSpeechHint = "Please check whether to allow the microphone used or speak too fast?";
  static constexpr const char* kEnterContent = "Please enter the message content";
  static constexpr const char* kSendOrCancel = "Send SMS, or cancel it?";
  static constexpr const char* kNoNumber = "Sorry, can't find the phone number, to send";
  static constexpr const char* kAlreadyCancel = "Already Cancel";
  static constexpr const char* kSmsCancelled = "SMS has been canceled";
  static constexpr const char* kSmsSent = "SMS has been sent!";
  static constexpr const char* kSmsFailed = "Send failed, please check the network";
  static constexpr const char* kSmsHandedOver = "SMS handed over";
  static constexpr const char* kSmsNotPossible = "SMS not possible here";
  // The service (ours) and the assistant's voice.
  static constexpr const char* kAppId = "nimbra-oa-7a31";
  static constexpr const char* kTimeout = "20000";
  static constexpr const char* kFrontEndpoint = "3000";
  static constexpr const char* kVoice = "cmn";
  // Pictures of the microphone.
  static constexpr const char* kMicIdle = "yuyin";
  static constexpr const char* kMicHot = "yuyin-hot";

  static constexpr double kWaveTick = 0.1;
  static constexpr double kRecognisingTurn = 0.5;
  static constexpr double kHelpRowHeight = 57.5;
  static constexpr double kOpenHelpRowHeight = 108;

  enum class Mic { Idle, Listening, Stopping, Recognising };
  enum class Change { Rows, Mic, Level, Panel, OpenRow };
  // An alert: with a title and an "OK" button, or (no title) a short one
  // that closes itself.
  struct Alert {
    std::string title, message;
  };
  struct Panel {
    std::string name;  // the colleague's
    std::string text;  // the content, as edited
  };
  using Row = std::variant<VoiceModel, DialogueModel>;

  // `hasModule` answers whether the user's modules hold a component.
  static std::shared_ptr<SpeechSession> make(const std::function<bool(int)>& hasModule,
                                             std::shared_ptr<SpeechCommandDispatcher> dispatcher);
  ~SpeechSession() override;

  std::function<void(Change)> changed;
  std::function<void(const Alert&)> alert;
  // What the dispatcher decided the screen opens.
  std::function<void(const Opening&)> opening;

  // ---- the screen comes and goes ----
  // Listener of the shared recogniser and synthesiser, with their settings.
  void appear();
  // Cancels the session and the speech, pauses the level bar, detaches.
  void leave();

  // ---- the microphone ----
  void voiceButtonClick();
  Mic mic() const { return mic_; }
  bool isListening() const { return isListening_; }
  const char* micPicture() const { return mic_ == Mic::Listening ? kMicHot : kMicIdle; }
  bool levelBarShown() const { return levelBarShown_; }
  // The level bar's frame in the bottom bar.
  platform::Rect levelBar() const { return levelBar_; }
  bool recognisingShown() const { return recognisingShown_; }
  bool waveTicking() const;
  const std::optional<std::string>& result() const { return result_; }

  // ---- the table ----
  const std::vector<Row>& rows() const { return rows_; }
  int voiceModelCount() const { return voiceModelCount_; }
  bool isHelpRow(int row) const { return row < voiceModelCount_; }
  std::optional<int> selectedRow() const { return selected_; }
  // A help row pressed: it opens, or closes when it was open; another open
  // one closes. Dialogue rows do nothing.
  void toggleHelpRow(int row);
  // A help row's height, opened or not (a dialogue row is as high as its
  // bubble, which the screen measures).
  double helpRowHeight(int row) const;

  // ---- the message panel ----
  const std::optional<Panel>& panel() const { return panel_; }
  void setPanelText(std::string text);
  // How the composer (or the program it handed the message to) ended.
  void composerFinished(MessageOutcome outcome);

  // ---- SpeechDispatchHost ----
  void reloadDiagueTableViewWithtext(const std::string& text, bool isMobileSpeak) override;
  void speak(const std::string& text) override;
  void messageSendUIConfigWithPersonModel(const QuelorPersonMode& person, const MessageModel& message,
                                          const std::string& messageUrl) override;
  void sendMessageSend() override;
  void sendMessageCancel() override;
  bool isEditingMessage() const override { return isEditingMessage_; }
  int serviceType() const override { return serviceType_; }
  void setServiceType(int type) override { serviceType_ = type; }
  void appendMessageText(const std::string& text) override;
  void open(const Opening& o) override;
  std::weak_ptr<SpeechDispatchHost> weakHost() override { return std::static_pointer_cast<SpeechDispatchHost>(shared_from_this()); }

  // ---- SpeechRecognizerDelegate ----
  void onVolumeChanged(int volume) override;
  void onEndOfSpeech() override;
  void onResults(const std::vector<platform::SpeechResultMap>& results, bool isLast) override;
  void onError(const platform::SpeechError& error) override;
  void onCancel() override;

 private:
  SpeechSession() = default;
  void tell(Change change) {
    if (changed) changed(change);
  }
  void say(const std::string& key);  // in the assistant's words, spoken and shown
  void recognising();
  void hand(const std::string& answerText);
  void closePanel();

  std::shared_ptr<SpeechCommandDispatcher> dispatcher_;
  std::vector<Row> rows_;
  int voiceModelCount_ = 0;
  std::optional<int> selected_;

  Mic mic_ = Mic::Idle;
  bool isListening_ = false;
  bool levelBarShown_ = false;
  bool recognisingShown_ = false;
  platform::Rect levelBar_;
  std::shared_ptr<platform::Timer> waveTimer_;
  uint64_t listenRun_ = 0;  // counts starts: a turn ends only the listening it began after
  std::vector<uint64_t> turns_;
  std::optional<std::string> result_;
  bool gone_ = false;

  bool isEditingMessage_ = false;
  std::optional<Panel> panel_;
  std::optional<QuelorPersonMode> person_;
  std::optional<MessageModel> message_;
  std::string messageUrl_;
  std::optional<MessageOutcome> coveredOutcome_;
  int serviceType_ = 0;
};

}  // namespace nimbra::speech
