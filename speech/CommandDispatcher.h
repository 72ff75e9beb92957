#pragma once
// The speech assistant's command dispatcher: one understood answer at a
// time becomes a call, a text message, a chat, a schedule entry or a
// workflow request, or completes the one under way (a number chosen from a
// list read out, a name asked for).
//
// It decides without views: what it decides reaches the screen as dialogue
// rows, speech and the message panel through SpeechDispatchHost, and as an
// Opening (dial, chat, the chat home, an alert, the schedule form, a
// workflow form, the new-process picker) that the screen carries out.
// What it reads of the client (the directory, the user, modules, the chat
// setting, the own chat address, the schedule page, the clock) comes
// through a DispatchWorld, read at the moment of each answer.
//
// Invariants:
// - The road under way lives in the host's serviceType; the numbered lists
//   live here until the next search of their kind, so a number answer
//   always chooses from the list that was read out.
// - A process search sends only the keyword of its own command; a reply
//   arriving after the screen has gone reaches nothing.
// - A mobile number is dialled or texted with its dial characters only; a
//   number with none counts as no number.
// - A person is found by sound through the directory's search index (each
//   person's full pinyin, kept by the directory): one command's search
//   reads the index's packed texts once and touches no person record but
//   those found, so it costs well under a frame at 100,000 people. A list
//   that came without its index (a test's) is indexed once while it lasts.
// - What the assistant says is in its own language (assistantWords).
// - The road is chosen by what the sentence asks (the reader's service),
//   the keywords only for an answer that names no service; an answer of
//   another service (a question, a remark) opens nothing.
// - Every command carried out is said back first (the day and the hour in
//   words, the person, the title); nothing is saved here: the form opens
//   for the user to save. An entry never starts before now: a time gone by
//   is said back and nothing opens.
// - A schedule command's title is its own: a command without one has none,
//   never an earlier command's.
// - A time the reader cannot place is asked back ("when?"), never taken for
//   now: the command (its title, its person) waits for the next sentence
//   that says a time; one that says none is asked again, another command
//   replaces it.
// - A question no road answers is said so, and opens nothing; a list read
//   out or a time asked for still waits for its answer.
//
// Main thread.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory/PeopleSearch.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Value.h"
#include "speech/ProcessSearchServer.h"
#include "speech/SpeechDispatch.h"
#include "speech/SpeechRecords.h"

namespace nimbra::speech {

// The roads (SpeechDispatchHost::serviceType).
enum Road : int { kNoRoad = 0, kCallRoad = 1, kChatRoad = 2, kSmsRoad = 3, kScheduleRoad = 4, kProcessRoad = 5 };

// Every person of the directory, in its order, with the list's search
// index when it has one.
struct DirectoryPeople {
  std::shared_ptr<const directory::PersonList> people;
  std::shared_ptr<const directory::PeopleIndex> index;
};

// What the dispatcher reads of the client.
struct DispatchWorld {
  std::function<DirectoryPeople()> directory;

  std::function<QuelorPersonModePtr()> me;                   // the user (may be null)
  std::function<bool(int)> hasModule;                        // a login module of this component
  std::function<platform::Value()> modules;                  // the login's module list
  std::function<std::string()> chatSetting;                  // the chat-server setting text
  std::function<std::optional<std::string>()> ownChatAddress;  // "user@domain/resource"
  // The registered schedule page's address; none without a page.
  std::function<std::optional<ModuleAddress>()> schedulePage;
  std::function<double()> now;
  // Sends a process search (the real one: ProcessSearchServer).
  std::function<void(const std::string& keyword, ProcessSearchServer::Done done)> searchProcesses;

  // The running client's (NetAccess, Session, the chat engine, the
  // clock, the server).
  static DispatchWorld client();
};

class CommandDispatcher : public SpeechCommandDispatcher, public std::enable_shared_from_this<CommandDispatcher> {
 public:
  // Texts (localisation keys) and the markers of the spoken commands.
  static constexpr const char* kApology = "Sorry, there is no recognition results please try again";
  static constexpr const char* kOutOfRange = "Beyond the scope, please try again!";
  static constexpr const char* kCantFind = "Sorry, can't find";
  static constexpr const char* kTellNumber = "Please tell me the number";
  static constexpr const char* kDepartment = "Department";
  static constexpr const char* kWhomToCall = "You want to call?";
  static constexpr const char* kWhomToText = "You want to SMS?";
  static constexpr const char* kNoNumberToCall = "Sorry, can't find the phone number, to call";
  static constexpr const char* kNoNumberToSend = "Sorry, can't find the phone number, to send";
  static constexpr const char* kSendOrCancel = "Send SMS, or cancel it?";
  static constexpr const char* kSend = "Send";
  static constexpr const char* kCancel = "Cancel";
  static constexpr const char* kProcessNetwork = "Sorry,failed to get the process data because network error";
  static constexpr const char* kUnreadableTime = "Sorry, can't read the time";
  static constexpr const char* kTimePassed = "That time has passed";
  // A time said that the assistant cannot place: asked back.
  static constexpr const char* kWhen = "SpeechWhen";
  // A question it has nothing to answer from.
  static constexpr const char* kCannotAnswer = "SpeechCannotAnswer";
  // What the assistant says back of a command it carries out.
  static constexpr const char* kNewEntry = "SpeechNewEntry";
  static constexpr const char* kEntryFor = "SpeechEntryFor";
  static constexpr const char* kCheckAndSave = "SpeechCheckAndSave";
  static constexpr const char* kScheduleOfDay = "SpeechScheduleOfDay";
  static constexpr const char* kCalling = "SpeechCalling";
  static constexpr const char* kChatWith = "SpeechChatWith";
  static constexpr const char* kChatWords = "SpeechChatWords";
  static constexpr const char* kChooseChat = "SpeechChooseChat";
  static constexpr const char* kOpeningProcess = "SpeechOpeningProcess";
  static constexpr const char* kChooseProcess = "SpeechChooseProcess";
  static constexpr const char* kNoProcess = "SpeechNoProcess";
  static constexpr const char* kSearchPath = "/mobile/plugin/1/createwfdata.jsp?keyword=";

  explicit CommandDispatcher(DispatchWorld world);
  static std::shared_ptr<CommandDispatcher> make(DispatchWorld world = DispatchWorld::client());

  void actionByVoiceResultDic(const platform::Value& answer, SpeechDispatchHost& host) override;

  // ---- the decisions, each on its own ----
  // Which road an answer takes: a rule's road, or `inProgress` (chosen
  // false) when none applies.
  struct RoadChoice {
    int road = kNoRoad;
    bool chosen = false;
  };
  static RoadChoice chooseRoad(const platform::Value& answer, int inProgress, const std::function<bool(int)>& hasModule);
  // The number a spoken answer names; none: the largest integer.
  static constexpr int64_t kNoNumber = std::numeric_limits<int64_t>::max();
  static int64_t getNumBerByChineseString(const std::string& text);
  // The people of `people` whose name sounds like `name` (its pinyin held
  // in theirs), in list order, found through the list's `index`.
  static std::vector<QuelorPersonModePtr> soundingLike(const std::string& name, const directory::PersonList& people,
                                                       const directory::PeopleIndex& index);
  // The byte offset of the first marker, in the order given, that occurs
  // in `text` (at its first occurrence); none: npos.
  struct Found {
    size_t at = std::string::npos;
    size_t length = 0;
    bool found() const { return at != std::string::npos; }
    size_t end() const { return at + length; }
  };
  static Found getRangeOfString(const std::vector<const char*>& markers, const std::string& text);
  // Upper-case Latin syllables without blanks, digits and signs kept.
  static std::string pinyin(const std::string& text);

  // ---- the dialogue state (for tests and the screen) ----
  bool isNeedConfirm() const { return isNeedConfirm_; }
  bool isneedGetName() const { return isneedGetName_; }
  int64_t selectedNumber() const { return selectedNumber_; }
  const std::vector<QuelorPersonModePtr>& resultArray() const { return resultArray_; }
  const std::vector<ProcessModel>& processArray() const { return processArray_; }
  const std::string& keyWord() const { return keyWord_; }
  const std::string& messageUrl() const { return messageUrl_; }
  const std::optional<MessageModel>& messageModel() const { return messageModel_; }
  // The last schedule command's values, kept for the whole process (a
  // number answer completes the command that read its list out).
  static const std::optional<ScheduleModel>& savedScheduleModel();
  static const std::string& savedScheduleTitle();

 private:
  // Road steps.
  void call(const platform::Value& answer, const std::string& text, SpeechDispatchHost& host);
  void sms(const platform::Value& answer, const std::string& text, SpeechDispatchHost& host);
  void chat(const platform::Value& answer, const std::string& text, double rc, SpeechDispatchHost& host);
  void schedule(const platform::Value& answer, const std::string& text, double rc, SpeechDispatchHost& host);
  void process(const platform::Value& answer, const std::string& text, double rc, SpeechDispatchHost& host);
  void processReply(ProcessSearchReply reply, SpeechDispatchHost& host);

  void dial(const QuelorPersonMode& person, bool chosen, SpeechDispatchHost& host);
  void openPanel(const QuelorPersonMode& person, bool chosen, const std::string& spokenName, SpeechDispatchHost& host);
  void chatWith(const QuelorPersonModePtr& person, const std::string& content, SpeechDispatchHost& host);
  void newScheduleEntry(const QuelorPersonModePtr& person, SpeechDispatchHost& host);
  void showScheduleDay(const ScheduleModel& command, SpeechDispatchHost& host);
  // A time said that cannot be placed: asked back; the command (its title,
  // its person) waits for the next sentence that says a time.
  void askWhen(const QuelorPersonModePtr& person, SpeechDispatchHost& host);
  void answerWhen(const platform::Value& answer, const std::string& text, SpeechDispatchHost& host);
  // 李四晚点到: the longest head of `words` (four characters down to two)
  // that sounds like someone, and the words after it; none found, the
  // whole as the name.
  std::pair<std::string, std::string> nameThenWords(const std::string& words);
  // The login's schedule module (its entry in the module list).
  platform::Value scheduleModuleEntry() const;
  double now() const;
  void openProcess(const ProcessModel& type, SpeechDispatchHost& host);

  enum class Outcome { NoName, NoneFound, One, Several };
  // The directory now, with its search index (made here for a list that
  // came without one).
  struct Directory {
    std::shared_ptr<const directory::PersonList> people;
    std::shared_ptr<const directory::PeopleIndex> index;
  };
  Directory directoryNow();
  std::vector<QuelorPersonModePtr> findBySound(const std::string& name);
  // The people a spoken name means: by its sound; the user's manager (我的
  //领导); a familiar form (老王, 小李); a surname with a word of address
  // (王经理, 李工: those whose title holds the word, else all of that
  // surname); a department, alone or with a title, a form or a name in it
  // (人事部, 财务部的会计, 市场部经理); a title alone (出纳, 人事经理).
  std::vector<QuelorPersonModePtr> findPeople(const std::string& said);
  // The forms above, among `among` (positions in the list) when given.
  std::vector<QuelorPersonModePtr> byForm(const Directory& d, const std::string& name,
                                          const std::vector<uint32_t>* among);
  // The people of each department, gathered once per directory list, and
  // only for a sentence that names a department.
  struct Roles {
    std::unordered_map<std::string, std::vector<uint32_t>> byDepartment;
  };
  const Roles& rolesOf(const Directory& d);
  // Fills resultArray_; Several has read the list out.
  Outcome searchPerson(const std::optional<std::string>& name, int road, SpeechDispatchHost& host);
  // A number answer's entry of a list of `count`; none (said so) when out of range.
  std::optional<size_t> chosenEntry(const std::string& text, size_t count, SpeechDispatchHost& host);
  bool isNumberAnswer(double rc) const { return rc == 4 && isNeedConfirm_; }
  void say(SpeechDispatchHost& host, const std::string& text);

  DispatchWorld world_;
  bool isNeedConfirm_ = false;
  bool isneedGetName_ = false;
  int64_t selectedNumber_ = 0;
  std::vector<QuelorPersonModePtr> resultArray_;
  std::vector<ProcessModel> processArray_;
  QuelorPersonModePtr personModel_;
  std::optional<MessageModel> messageModel_;
  std::string messageUrl_;
  std::string keyWord_;
  // The words of the chat command whose list of people was read out: the
  // number answer chooses only the person.
  std::string listedChatContent_;
  // A schedule command asked "when?" waits for its time, for this person.
  bool awaitingWhen_ = false;
  QuelorPersonModePtr waitingPerson_;
  // The index made for a directory list that came without one.
  std::weak_ptr<const directory::PersonList> indexedList_;
  std::shared_ptr<const directory::PeopleIndex> madeIndex_;
  std::weak_ptr<const directory::PersonList> rolesList_;
  Roles roles_;
};

}  // namespace nimbra::speech
