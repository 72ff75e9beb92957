#pragma once
// The command dispatcher on the real assistant session without a window,
// as the dispatcher's tests set it up: people, modules and settings per
// test, what the screen is told to open, the dialogue, and answers made
// by hand or read from typed words by the assistant's own reader.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechSession.h"
#include "tests/support/ScriptedSpeech.h"

namespace dispatcher_test {

using namespace nimbra;
using namespace nimbra::speech;
using platform::Value;
using D = CommandDispatcher;


// What the assistant says is in its own language; alerts follow the device.
inline std::string tr(const char* key) { return assistantWords(key); }
inline std::string ui(const char* key) { return platform::localizedString(key); }

inline QuelorPersonModePtr person(const char* name, const char* uId, const char* mobile, const char* loginid = "",
                           const char* dept = "研发部") {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setName(std::string(name));
  // As the directory stores each person: with the full pinyin of the name.
  p->setConvertedPyName(platform::transliterateToLatin(name));
  p->setUId(std::string(uId));
  p->setMobile(std::string(mobile));
  p->setLoginid(std::string(loginid));
  p->setDepartmnetName(std::string(dept));
  return p;
}

// An understood answer: the text, the service ("" none), rc and the slots.
inline Value answer(const std::string& text, const std::string& service = "", int rc = 0, Value slots = Value()) {
  Value a = {{"text", text}, {"rc", rc}};
  if (!service.empty()) a["service"] = service;
  if (!slots.is_null()) a["semantic"] = {{"slots", slots}};
  return a;
}
inline Value freeAnswer(const std::string& text) { return answer(text, "", 4); }

// The dispatcher's surroundings, set per test, and the session it talks to.
class DispatcherBase {
 protected:
  std::shared_ptr<nimbra::test::ScriptedSpeech> speech = nimbra::test::ScriptedSpeech::install();
  std::vector<QuelorPersonModePtr> people = {
      person("张三", "1", "13800000001", "zhangsan"),
      person("章三", "2", "13800000002", "zhangsan2", "市场部"),
      person("张三丰", "3", "13800000003", " zsf ", "财务部"),
      person("李四", "4", "", "lisi"),
      person("王五", "5", "138 0013-8005", "wangwu"),
      person("赵六", "6", "n/a", "zhaoliu"),
      person("孙七", "7", "13800000007", "sunqi"),
  };
  QuelorPersonModePtr me = people[6];
  std::set<int> components = {4, 12};
  Value modules = Value::parse(R"([{"module":"4","scope":"sch","component":"4"},
                                   {"module":"12","scope":"im","component":"12"}])");
  std::string chatSetting = "openfire|true";
  std::optional<std::string> ownAddress = std::string("sunqi@oa.example/mobile");
  std::optional<ModuleAddress> schedulePage;
  double now = 1433919600;  // 2015-06-10 15:00 in Shanghai, whatever the device zone
  bool realSearch = false;
  std::vector<std::string> searched;

  std::shared_ptr<CommandDispatcher> dispatcher;
  std::shared_ptr<SpeechSession> session;
  std::vector<Opening> opened;

  void build() {
    DispatchWorld w = DispatchWorld::client();
    w.directory = [this] { return DirectoryPeople{std::make_shared<const directory::PersonList>(people), nullptr}; };
    w.me = [this] { return me; };
    w.hasModule = [this](int c) { return components.count(c) > 0; };
    w.modules = [this] { return modules; };
    w.chatSetting = [this] { return chatSetting; };
    w.ownChatAddress = [this] { return ownAddress; };
    w.schedulePage = [this] { return schedulePage; };
    w.now = [this] { return now; };
    if (!realSearch) w.searchProcesses = [this](const std::string& k, ProcessSearchServer::Done) { searched.push_back(k); };
    dispatcher = CommandDispatcher::make(std::move(w));
    session = SpeechSession::make([this](int c) { return components.count(c) > 0; }, dispatcher);
    session->opening = [this](const Opening& o) { opened.push_back(o); };
    session->appear();
  }

  void hear(const Value& a) { dispatcher->actionByVoiceResultDic(a, *session); }
  int road() const { return session->serviceType(); }
  std::vector<DialogueModel> dialogue() const {
    std::vector<DialogueModel> out;
    for (int i = session->voiceModelCount(); i < int(session->rows().size()); ++i)
      out.push_back(std::get<DialogueModel>(session->rows()[i]));
    return out;
  }
  std::string lastSaid() const {
    const auto d = dialogue();
    for (auto it = d.rbegin(); it != d.rend(); ++it)
      if (it->isMobileSpeak) return it->text;
    return "";
  }
  std::vector<std::string> assistantSaid() const {
    std::vector<std::string> out;
    for (const auto& d : dialogue())
      if (d.isMobileSpeak) out.push_back(d.text);
    return out;
  }
};

}  // namespace dispatcher_test
