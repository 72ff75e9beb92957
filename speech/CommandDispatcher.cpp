#include "speech/CommandDispatcher.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "contacts/cards/models/PersonCardModel.h"
#include "core/Session.h"
#include "core/MobileUtils.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "directory/PersonLists.h"
#include "home/services/Schedule.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/SpeechUnderstanding.h"
#include "platform/device/SpokenTime.h"
#include "schedule/CalendarSyncModel.h"
#include "speech/SpeechRows.h"

namespace nimbra::speech {

using platform::Value;

namespace {

// What the assistant says, in its own language (alerts, which the screen
// shows, follow the device).
std::string words(const std::string& key) { return assistantWords(key); }

// The schedule command's values outlive the screen: a number answer
// completes the command that read its list out. A new command replaces
// them all, its title too (none said, none kept).
struct SavedSchedule {
  std::optional<ScheduleModel> model;
  std::string title;
};
SavedSchedule& saved() {
  static auto* s = [] {
    auto* made = new SavedSchedule;
    platform::registerResetHook([made] { *made = SavedSchedule{}; });
    return made;
  }();
  return *s;
}

std::string textOf(const Value& answer, const char* key) {
  if (!answer.is_object()) return "";
  auto it = answer.find(key);
  return it != answer.end() && it->is_string() ? it->get<std::string>() : "";
}

std::optional<std::string> serviceOf(const Value& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find("service");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A text slot of the answer ("semantic" "slots" `key`); none when absent or empty.
std::optional<std::string> slotText(const Value& answer, const char* key) {
  if (!answer.is_object()) return std::nullopt;
  const auto semantic = answer.find("semantic");
  if (semantic == answer.end() || !semantic->is_object()) return std::nullopt;
  const auto slots = semantic->find("slots");
  if (slots == semantic->end() || !slots->is_object()) return std::nullopt;
  const auto it = slots->find(key);
  if (it == slots->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool holdsAny(const std::string& pinyin, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (pinyin.find(w) != std::string::npos) return true;
  return false;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string after(const std::string& text, const CommandDispatcher::Found& f) {
  return f.found() ? text.substr(f.end()) : std::string();
}

// The markers of the spoken commands.
const std::vector<const char*> kContentMarkers = {"是", "事", "说", "硕"};
const std::vector<const char*> kRecipientStart = {"给"};
const std::vector<const char*> kSendVerb = {"发"};
const std::vector<const char*> kRecipientEnd = {"内", "那", "说", "硕"};
// 和卫四聊天, 跟张三微信聊天: the recipient stands between one of these and
// the first of the words that follow him.
const std::vector<const char*> kCompanionStart = {"和", "跟", "与", "同", "找"};
const std::vector<const char*> kCompanionEnd = {"聊", "微", "说"};
const std::vector<const char*> kTitleMarkers = {"程", "常", "长", "城"};
const std::vector<const char*> kPersonStart = {"给"};
const std::vector<const char*> kCreateVerb = {"建", "近", "见", "件"};
const std::vector<const char*> kProcessStart = {"起", "七", "请", "情"};
const std::vector<const char*> kProcessEnd = {"流", "留", "出", "件"};
// The words that ask for a new request; the keyword follows them. 发起 is
// what the markers above find (起, and the characters that sound like it);
// these come first so that 新建请假流程 keeps 请假 whole.
const std::vector<const char*> kProcessCommands = {"发起", "新建", "创建"};

// The number words; entry i names i + 1.
const char* const kNumberWords[30] = {
    "YI",     "ER",     "SAN",     "SI",     "WU",     "LIU",     "QI",     "BA",     "JIU",     "SHI",
    "SHIYI",  "SHIER",  "SHISAN",  "SHISI",  "SHIWU",  "SHILIU",  "SHIQI",  "SHIBA",  "SHIJIU",  "ERSHI",
    "ERSHIYI", "ERSHIER", "ERSHISAN", "ERSHISI", "ERSHIWU", "ERSHILIU", "ERSHIQI", "ERSHIBA", "ERSHIJIU", "SANSHI"};

std::string personText(const QuelorPersonMode& p, QuelorPersonMode::Text (QuelorPersonMode::*get)() const) {
  return (p.*get)().value_or("");
}

// The recipient and the words of a chat said to the service, found by the
// markers: between 给 and 发 (or after 给 up to 说 when 发 comes first),
// or after 和/跟… up to the word that follows the name; the words after
// 说 (or its like).
std::pair<std::optional<std::string>, std::string> markedRecipient(const std::string& text) {
  using Found = CommandDispatcher::Found;
  const std::string content = after(text, CommandDispatcher::getRangeOfString(kContentMarkers, text));
  const Found g = CommandDispatcher::getRangeOfString(kRecipientStart, text),
              f = CommandDispatcher::getRangeOfString(kSendVerb, text);
  if (g.found() && f.found() && g.at < f.at) return {text.substr(g.end(), f.at - g.end()), content};
  if (g.found() && f.found()) {
    const Found e = CommandDispatcher::getRangeOfString(kRecipientEnd, text);
    if (!e.found()) return {text.substr(g.end()), content};
    if (e.at > g.at) return {text.substr(g.end(), e.at - g.end()), content};
    return {std::nullopt, content};
  }
  if (const Found c = CommandDispatcher::getRangeOfString(kCompanionStart, text); c.found()) {
    // 和卫四聊天: up to the nearest word that follows the name.
    const std::string rest = text.substr(c.end());
    size_t end = rest.size();
    for (const char* marker : kCompanionEnd) end = std::min(end, rest.find(marker));
    if (end > 0 && end != rest.size()) return {rest.substr(0, end), content};
  }
  return {std::nullopt, content};
}

}  // namespace

// ---- the world of the running client ---------------------------------------------------

DispatchWorld DispatchWorld::client() {
  DispatchWorld w;
  w.directory = [] {
    auto lists = PersonLists::sharedInstance();
    return DirectoryPeople{lists->allPersonArray(), lists->allPersonIndex()};
  };
  w.me = [] { return PersonLists::sharedInstance()->myPersonMode(); };
  w.hasModule = [](int code) { return NetAccess::sharedNetAccess().foundModuleWithModule(code); };
  w.modules = [] { return Session::current().login().resultServerModules(); };
  w.chatSetting = [] { return Session::current().config().orginOrlithServer(); };
  w.ownChatAddress = []() -> std::optional<std::string> {
    auto engine = services::Registry::get<services::ChatEngine>();
    return engine ? engine->ownChatAddress() : std::nullopt;
  };
  w.schedulePage = []() -> std::optional<ModuleAddress> {
    auto pages = services::Registry::get<services::SchedulePage>();
    auto page = pages ? pages->schedulePage() : nullptr;
    if (!page) return std::nullopt;
    return page->moduleAddress();
  };
  w.now = [] { return platform::Clock::now(); };
  w.searchProcesses = [](const std::string& keyword, ProcessSearchServer::Done done) {
    (void)ProcessSearchServer::search(keyword, std::move(done));
  };
  return w;
}

// ---- small decisions ---------------------------------------------------------------------

CommandDispatcher::CommandDispatcher(DispatchWorld world) : world_(std::move(world)) {}

std::shared_ptr<CommandDispatcher> CommandDispatcher::make(DispatchWorld world) {
  return std::make_shared<CommandDispatcher>(std::move(world));
}

const std::optional<ScheduleModel>& CommandDispatcher::savedScheduleModel() { return saved().model; }
const std::string& CommandDispatcher::savedScheduleTitle() { return saved().title; }

std::string CommandDispatcher::pinyin(const std::string& text) {
  std::string out;
  for (char c : platform::toUpper(platform::transliterateToLatin(text)))
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

CommandDispatcher::Found CommandDispatcher::getRangeOfString(const std::vector<const char*>& markers,
                                                             const std::string& text) {
  for (const char* m : markers) {
    const size_t at = text.find(m);
    if (at != std::string::npos) return Found{at, std::string(m).size()};
  }
  return {};
}

int64_t CommandDispatcher::getNumBerByChineseString(const std::string& text) {
  const std::string p = pinyin(text);
  // Digits name their number wherever they stand ("第2个" reads DI2GE).
  for (size_t i = 0; i < p.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) continue;
    int64_t n = 0;
    size_t j = i;
    while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])) && n < 1000000) n = n * 10 + (p[j++] - '0');
    return n;
  }
  // Words: the words of eleven to thirty hold those of one to ten (SHIYI
  // holds YI and SHI), so the longest word found names the number; of two
  // as long, the one spoken first.
  int64_t best = kNoNumber;
  size_t bestLength = 0, bestAt = std::string::npos;
  for (int i = 0; i < 30; ++i) {
    const std::string word = kNumberWords[i];
    const size_t at = p.find(word);
    if (at == std::string::npos) continue;
    if (word.size() > bestLength || (word.size() == bestLength && at < bestAt)) {
      best = i + 1;
      bestLength = word.size();
      bestAt = at;
    }
  }
  return best;
}

CommandDispatcher::RoadChoice CommandDispatcher::chooseRoad(const Value& answer, int inProgress,
                                                            const std::function<bool(int)>& hasModule) {
  const auto service = serviceOf(answer);
  const double rc = SpeechAnswer::rcOf(answer);
  const std::string p = pinyin(textOf(answer, "text"));
  const bool scheduleWords = holdsAny(p, {"JIANRICHEN", "RICHEN", "RICHAN", "RICHANG"});
  // 聊天 (和卫四聊天) asks for a chat as plainly as 微信 does.
  const bool chatWords = holdsAny(p, {"FAWEIXIN", "WEIXIN", "WENXIN", "WENGXIN", "LIAOTIAN"});
  const bool processWords = holdsAny(p, {"QINGJIA", "CHUCHA", "LIUYAN", "LIUCHEN"});
  auto has = [&](int code) { return hasModule && hasModule(code); };
  // What the sentence asks first: the reader names the service; the
  // keywords decide only for an answer that names none. An answer of
  // another service (a question, a remark: "openQA") never reaches them,
  // whatever words it holds.
  if (service == "telephone") return {kCallRoad, true};
  if (service == "message") return {kSmsRoad, true};
  if ((service == "schedule" || (!service && scheduleWords && rc == 4)) && has(4)) return {kScheduleRoad, true};
  if ((service == "chat" || (!service && chatWords)) && has(12)) return {kChatRoad, true};
  // A message said with no medium goes as a text where the login has no chat.
  if (service == "chat" && slotText(answer, "medium") == std::optional<std::string>("any")) return {kSmsRoad, true};
  if (service == "process" || (!service && processWords)) return {kProcessRoad, true};
  return {inProgress, false};
}

void CommandDispatcher::say(SpeechDispatchHost& host, const std::string& text) {
  host.speak(text);
  host.reloadDiagueTableViewWithtext(text, true);
}

// ---- one answer --------------------------------------------------------------------------

void CommandDispatcher::actionByVoiceResultDic(const Value& answer, SpeechDispatchHost& host) {
  const std::string text = textOf(answer, "text");
  if (host.isEditingMessage()) {
    if (text == words(kSend)) {
      host.sendMessageSend();
      host.reloadDiagueTableViewWithtext(words(kSend), false);
    } else if (text == words(kCancel)) {
      host.reloadDiagueTableViewWithtext(words(kCancel), false);
      host.sendMessageCancel();
    } else {
      host.appendMessageText(text);
      say(host, words(kSendOrCancel));
    }
    return;
  }
  host.reloadDiagueTableViewWithtext(text, false);
  // A question that no road answers is said so; whatever is under way (a
  // list read out, a time asked for) still waits for its answer.
  if (serviceOf(answer) == "openQA" && textOf(answer, "operation") == platform::kUnanswerable) {
    say(host, words(kCannotAnswer));
    return;
  }
  const RoadChoice choice = chooseRoad(answer, host.serviceType(), world_.hasModule);
  if (choice.chosen) {
    host.setServiceType(choice.road);
    isNeedConfirm_ = false;
    isneedGetName_ = false;
  }
  if (awaitingWhen_ && host.serviceType() == kScheduleRoad) return answerWhen(answer, text, host);
  awaitingWhen_ = false;
  const double rc = SpeechAnswer::rcOf(answer);
  switch (host.serviceType()) {
    case kCallRoad: return call(answer, text, host);
    case kChatRoad: return chat(answer, text, rc, host);
    case kSmsRoad: return sms(answer, text, host);
    case kScheduleRoad: return schedule(answer, text, rc, host);
    case kProcessRoad: return process(answer, text, rc, host);
    default: host.reloadDiagueTableViewWithtext(words(kApology), true); return;
  }
}

std::optional<size_t> CommandDispatcher::chosenEntry(const std::string& text, size_t count, SpeechDispatchHost& host) {
  selectedNumber_ = getNumBerByChineseString(text);
  if (selectedNumber_ < 1 || selectedNumber_ > int64_t(count)) {
    selectedNumber_ = 1;
    say(host, words(kOutOfRange));
    return std::nullopt;
  }
  return size_t(selectedNumber_ - 1);
}

std::vector<QuelorPersonModePtr> CommandDispatcher::soundingLike(const std::string& name,
                                                                 const directory::PersonList& people,
                                                                 const directory::PeopleIndex& index) {
  std::vector<QuelorPersonModePtr> found;
  // The index keeps each person's full pinyin folded, without blanks: the
  // name's own is folded the same way.
  const std::string sound = directory::foldPinyin(platform::transliterateToLatin(name));
  if (sound.empty() || index.size() != people.size()) return found;
  for (uint32_t at : index.find(sound, directory::SearchFields::FullPinyin))
    if (people[at]) found.push_back(people[at]);
  return found;
}

CommandDispatcher::Directory CommandDispatcher::directoryNow() {
  const DirectoryPeople d = world_.directory ? world_.directory() : DirectoryPeople{};
  if (!d.people || d.people->empty()) return {};
  std::shared_ptr<const directory::PeopleIndex> index = d.index;
  if (!index || index->size() != d.people->size()) {
    // A list that came without its index: made once, kept while the list is.
    if (indexedList_.lock() != d.people || !madeIndex_) {
      madeIndex_ = directory::PeopleIndex::of(*d.people);
      indexedList_ = d.people;
    }
    index = madeIndex_;
  }
  return {d.people, index};
}

std::vector<QuelorPersonModePtr> CommandDispatcher::findBySound(const std::string& name) {
  const Directory d = directoryNow();
  if (!d.people) return {};
  return soundingLike(name, *d.people, *d.index);
}

namespace {

// The first character of a UTF-8 text, and the rest.
std::pair<std::string, std::string> firstCharacter(const std::string& text) {
  size_t n = text.empty() ? 0 : 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return {text.substr(0, n), text.substr(n)};
}

bool startsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Surnames of two characters: 欧阳晓峰 is addressed as 老欧阳.
const char* const kDoubleSurnames[] = {"欧阳", "司马", "诸葛", "上官", "东方", "皇甫", "尉迟", "公孙", "慕容", "令狐",
                                       "长孙", "宇文", "司徒", "夏侯", "端木", "西门", "独孤", "南宫", "轩辕", "百里"};

// How colleagues address one another by surname: 王总, 李工, 张经理, 刘老师.
// A word that is part of a directory title narrows to those whose title
// holds it (李工: the engineers named 李); one that is only respect (总,
// 老师, 哥) does not.
const char* const kAddressWords[] = {"董事长", "总经理", "经理", "主管", "主任", "总监", "部长", "处长", "科长", "组长",
                                     "秘书", "助理", "会计", "出纳", "老师", "老板", "师傅", "总", "工", "姐", "哥",
                                     "专员", "律师", "医生"};
// Words that end a title said alone (出纳, 人事经理, 架构师).
const char* const kTitleEnds[] = {"经理", "主管", "主任", "总监", "部长", "处长", "科长", "组长", "秘书", "助理", "会计",
                                  "出纳", "专员", "代表", "工程师", "设计师", "架构师", "审计", "律师", "前台", "司机",
                                  "行政", "总裁", "董事长", "老板", "实习生"};
// Words for the user's own manager.
const char* const kMyManager[] = {"领导", "上级", "上司", "老板", "经理", "主管", "头儿", "直属领导", "直接领导", "leader"};
// Where a department's name ends.
const char* const kDepartmentEnds[] = {"部", "组", "处", "科", "室", "中心", "团队", "办公室", "办"};

}  // namespace

const CommandDispatcher::Roles& CommandDispatcher::rolesOf(const Directory& d) {
  if (rolesList_.lock() != d.people) {
    roles_ = Roles{};
    for (uint32_t at = 0; at < d.people->size(); ++at) {
      const auto& p = (*d.people)[at];
      if (!p) continue;
      if (const auto dept = p->textView(QuelorPersonMode::kDepartmnetName); dept && !dept->empty())
        roles_.byDepartment[std::string(*dept)].push_back(at);
    }
    rolesList_ = d.people;
  }
  return roles_;
}

std::vector<QuelorPersonModePtr> CommandDispatcher::findPeople(const std::string& said) {
  const Directory d = directoryNow();
  if (!d.people) return {};
  std::string name = said;
  for (const char* mine : {"我们的", "我的", "咱们的", "咱们", "我们"})
    if (startsWith(name, mine)) {
      name = name.substr(std::string(mine).size());
      break;
    }
  const bool mine = name.size() != said.size();
  while (endsWith(name, "的")) name.resize(name.size() - std::string("的").size());
  if (name.empty()) return {};
  // The user's manager, as his directory record names him.
  for (const char* word : kMyManager) {
    if (name != word || (!mine && (name == "经理" || name == "主管"))) continue;
    const auto me = world_.me ? world_.me() : nullptr;
    const std::string manager = me ? me->managerName().value_or("") : "";
    if (manager.empty()) return {};
    std::vector<QuelorPersonModePtr> exact;
    for (const auto& p : soundingLike(manager, *d.people, *d.index))
      if (p->name().value_or("") == manager) exact.push_back(p);
    return exact;
  }
  // By the name's sound first: a name is what most sentences say.
  if (auto found = soundingLike(name, *d.people, *d.index); !found.empty()) return found;
  return byForm(d, name, nullptr);
}

std::vector<QuelorPersonModePtr> CommandDispatcher::byForm(const Directory& d, const std::string& name,
                                                          const std::vector<uint32_t>* among) {
  const directory::PersonList& people = *d.people;
  auto keep = [&](auto&& fits) {
    std::vector<QuelorPersonModePtr> found;
    auto consider = [&](uint32_t at) {
      if (people[at] && fits(*people[at])) found.push_back(people[at]);
    };
    if (among) {
      for (uint32_t at : *among) consider(at);
    }
    return found;
  };
  // The people named with `surname`: among those given, or through the index.
  auto withSurname = [&](const std::string& surname) {
    std::vector<uint32_t> positions;
    if (among) {
      positions = *among;
    } else {
      for (uint32_t at : d.index->find(directory::foldForSearch(surname), directory::SearchFields::NameAndPinyin))
        positions.push_back(at);
    }
    std::vector<QuelorPersonModePtr> found;
    for (uint32_t at : positions)
      if (people[at] && startsWith(people[at]->name().value_or(""), surname)) found.push_back(people[at]);
    return found;
  };
  auto surnameOf = [](const std::string& text) {
    for (const char* two : kDoubleSurnames)
      if (startsWith(text, two)) return std::string(two);
    return firstCharacter(text).first;
  };
  // 老王, 小李, 阿强's surname form: 老/小/阿 and a surname.
  for (const char* prefix : {"老", "小", "阿"}) {
    if (!startsWith(name, prefix)) continue;
    const std::string surname = name.substr(std::string(prefix).size());
    if (!surname.empty() && surname == surnameOf(surname)) {
      if (auto found = withSurname(surname); !found.empty()) return found;
    }
  }
  // 王经理, 李工: a surname and a word of address.
  for (const char* word : kAddressWords) {
    if (!endsWith(name, word) || name.size() == std::string(word).size()) continue;
    const std::string surname = name.substr(0, name.size() - std::string(word).size());
    if (surname != surnameOf(surname)) continue;
    const auto named = withSurname(surname);
    std::vector<QuelorPersonModePtr> titled;
    for (const auto& p : named)
      if (p->title().value_or("").find(word) != std::string::npos) titled.push_back(p);
    if (!titled.empty()) return titled;
    if (!named.empty()) return named;
  }
  if (among) {
    // Within a department: a title (经理), or a name by its sound.
    if (auto found = keep([&](const QuelorPersonMode& p) { return p.title().value_or("").find(name) != std::string::npos; });
        !found.empty())
      return found;
    const std::string sound = directory::foldPinyin(platform::transliterateToLatin(name));
    return keep([&](const QuelorPersonMode& p) {
      return !sound.empty() && directory::foldPinyin(p.convertedPyName().value_or("")).find(sound) != std::string::npos;
    });
  }
  // A department, alone or before whom in it: 人事部, 财务部的会计, 市场部经理.
  bool department = false;
  for (const char* end : kDepartmentEnds) department = department || name.find(end) != std::string::npos;
  if (department) {
    const Roles& roles = rolesOf(d);
    const std::vector<uint32_t>* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [dept, positions] : roles.byDepartment)
      if (startsWith(name, dept) && dept.size() > bestLength) best = &positions, bestLength = dept.size();
    if (best) {
      std::string rest = name.substr(bestLength);
      if (startsWith(rest, "的")) rest = rest.substr(std::string("的").size());
      if (rest.empty()) {
        std::vector<QuelorPersonModePtr> all;
        for (uint32_t at : *best)
          if (people[at]) all.push_back(people[at]);
        return all;
      }
      return byForm(d, rest, best);
    }
  }
  // A title alone: 出纳, 人事经理.
  for (const char* end : kTitleEnds) {
    if (!endsWith(name, end)) continue;
    std::vector<QuelorPersonModePtr> found;
    for (const auto& p : people)
      if (p) {
        const auto title = p->textView(QuelorPersonMode::kTitle);
        if (title && title->find(name) != std::string_view::npos) found.push_back(p);
      }
    return found;
  }
  return {};
}

// The words after a name said with them, without what only leads to them
// (张三一声明天不用来了: 明天不用来了).
static std::string withoutLeadIn(std::string words) {
  for (bool cut = true; cut;) {
    cut = false;
    for (const char* lead : {"一声", "一下", "说", "讲", "，", ",", "：", ":"})
      if (startsWith(words, lead)) {
        words = words.substr(std::string(lead).size());
        cut = true;
      }
  }
  return words;
}

std::pair<std::string, std::string> CommandDispatcher::nameThenWords(const std::string& words) {
  // The byte offset of each character's start, and the end.
  std::vector<size_t> starts;
  for (size_t i = 0; i < words.size(); ++i)
    if ((static_cast<unsigned char>(words[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(words.size());
  const size_t count = starts.size() - 1;
  // A name is up to four characters; a person said by department and
  // title (财务部的会计) up to eight.
  for (size_t n = std::min<size_t>(8, count); n >= 2; --n) {
    const std::string head = words.substr(0, starts[n]);
    if (!(n <= 4 ? findPeople(head) : byForm(directoryNow(), head, nullptr)).empty())
      return {head, withoutLeadIn(words.substr(starts[n]))};
  }
  return {words, ""};
}

CommandDispatcher::Outcome CommandDispatcher::searchPerson(const std::optional<std::string>& name, int road,
                                                           SpeechDispatchHost& host) {
  resultArray_.clear();
  if (!name) return Outcome::NoName;
  resultArray_ = findPeople(*name);
  if (resultArray_.size() == 1) {
    personModel_ = resultArray_.front();
    return Outcome::One;
  }
  if (resultArray_.empty()) {
    say(host, words(kCantFind) + *name + "。");
    return Outcome::NoneFound;
  }
  // The chat and schedule rows end with an empty field of their own.
  const char* tail = road == kChatRoad || road == kScheduleRoad ? ",," : ",";
  std::string list = "有" + std::to_string(resultArray_.size()) + "个" + *name;
  for (size_t i = 0; i < resultArray_.size(); ++i) {
    const auto& p = *resultArray_[i];
    list += std::to_string(i + 1) + "、" + personText(p, &QuelorPersonMode::name) + "," + words(kDepartment) + ":" +
            personText(p, &QuelorPersonMode::departmnetName) + tail;
  }
  isNeedConfirm_ = true;
  list += words(kTellNumber);
  say(host, list);
  return Outcome::Several;
}

// ---- call --------------------------------------------------------------------------------

void CommandDispatcher::call(const Value& answer, const std::string& text, SpeechDispatchHost& host) {
  if (isNumberAnswer(SpeechAnswer::rcOf(answer))) {
    const auto entry = chosenEntry(text, resultArray_.size(), host);
    if (!entry) return;
    personModel_ = resultArray_[*entry];
    return dial(*personModel_, true, host);
  }
  host.setServiceType(kCallRoad);
  const auto command = TelephoneModel::fromValue(answer);
  std::optional<std::string> name;
  if (isneedGetName_) {
    name = text;
    isneedGetName_ = false;
  } else if (command.semantic && command.semantic->slots) {
    name = command.semantic->slots->name;
  }
  switch (searchPerson(name, kCallRoad, host)) {
    case Outcome::NoName:
      say(host, words(kWhomToCall));
      isneedGetName_ = true;
      return;
    case Outcome::NoneFound: isneedGetName_ = true; return;
    case Outcome::Several: return;
    case Outcome::One: return dial(*personModel_, false, host);
  }
}

void CommandDispatcher::dial(const QuelorPersonMode& person, bool chosen, SpeechDispatchHost& host) {
  // Dialled with its dial characters; a number without any is no number.
  const auto link = contacts::dialLink("tel", person.mobile().value_or(""));
  host.setServiceType(kNoRoad);
  if (link) {
    say(host, words(kCalling) + person.name().value_or(""));
    Opening o;
    o.kind = Opening::Kind::Dial;
    o.url = *link;
    host.open(o);
    return;
  }
  say(host, words(kNoNumberToCall) + person.name().value_or("") + (chosen ? "" : "。"));
}

// ---- text message ------------------------------------------------------------------------

void CommandDispatcher::sms(const Value& answer, const std::string& text, SpeechDispatchHost& host) {
  if (isNumberAnswer(SpeechAnswer::rcOf(answer))) {
    const auto entry = chosenEntry(text, resultArray_.size(), host);
    if (!entry) return;
    personModel_ = resultArray_[*entry];
    return openPanel(*personModel_, true, "", host);
  }
  host.setServiceType(kSmsRoad);
  messageModel_ = MessageModel::fromValue(answer);
  if (const auto both = slotText(answer, "nameAndContent")) {
    // 短信张三我到了: the name first, then the words.
    auto [said, rest] = nameThenWords(*both);
    if (!messageModel_->semantic) messageModel_->semantic = MessageSemantic{};
    if (!messageModel_->semantic->slots) messageModel_->semantic->slots = MessageSlots{};
    messageModel_->semantic->slots->name = said;
    if (!rest.empty()) messageModel_->semantic->slots->content = rest;
  }
  std::optional<std::string> name;
  if (isneedGetName_) {
    name = text;
    isneedGetName_ = false;
  } else if (messageModel_->semantic && messageModel_->semantic->slots) {
    name = messageModel_->semantic->slots->name;
  }
  switch (searchPerson(name, kSmsRoad, host)) {
    case Outcome::NoName:
      say(host, words(kWhomToText));
      isneedGetName_ = true;
      return;
    case Outcome::NoneFound:
      isneedGetName_ = true;
      messageUrl_.clear();
      return;
    case Outcome::Several: return;
    case Outcome::One: return openPanel(*personModel_, false, name.value_or(""), host);
  }
}

void CommandDispatcher::openPanel(const QuelorPersonMode& person, bool chosen, const std::string& spokenName,
                                  SpeechDispatchHost& host) {
  const auto link = contacts::dialLink("sms", person.mobile().value_or(""));
  if (!link) {
    // Found by its name, the road waits for another; chosen from a list, it ends.
    say(host, words(kNoNumberToSend) + (chosen ? person.name().value_or("") : spokenName) + "。");
    if (chosen) host.setServiceType(kNoRoad);
    return;
  }
  messageUrl_ = *link;
  host.messageSendUIConfigWithPersonModel(person, messageModel_.value_or(MessageModel{}), messageUrl_);
}

// ---- chat --------------------------------------------------------------------------------

void CommandDispatcher::chat(const Value& answer, const std::string& text, double rc, SpeechDispatchHost& host) {
  if (isNumberAnswer(rc)) {
    const auto entry = chosenEntry(text, resultArray_.size(), host);
    if (!entry) return;
    personModel_ = resultArray_[*entry];
    // The words are those of the command that read the list out: the
    // answer only says which person.
    return chatWith(personModel_, listedChatContent_, host);
  }
  host.setServiceType(kChatRoad);
  std::optional<std::string> recipient;
  std::string content;
  if (serviceOf(answer) == "chat") {
    // The reader's: the person and the words as the sentence names them.
    recipient = slotText(answer, "name");
    content = slotText(answer, "content").value_or("");
    if (const auto both = slotText(answer, "nameAndContent")) {
      auto [said, rest] = nameThenWords(*both);
      recipient = said;
      content = rest;
    }
  } else {
    std::tie(recipient, content) = markedRecipient(text);
  }
  QuelorPersonModePtr person;
  switch (searchPerson(recipient, kChatRoad, host)) {
    case Outcome::Several: listedChatContent_ = content; return;
    case Outcome::One: person = personModel_; break;
    // A name nobody has: the apology ends the command, nothing opens.
    case Outcome::NoneFound: host.setServiceType(kNoRoad); return;
    case Outcome::NoName: break;
  }
  chatWith(person, content, host);
}

void CommandDispatcher::chatWith(const QuelorPersonModePtr& person, const std::string& content,
                                 SpeechDispatchHost& host) {
  Opening o;
  if (!person) {
    // No one to chat with: the chat home's contacts, to choose there.
    const Value modules = world_.modules ? world_.modules() : Value();
    if (modules.is_array()) {
      for (const Value& m : modules) {
        if (m.is_object() && m.contains("module") && platform::intValue(platform::stringOf(m, "module")) == 12) {
          o.kind = Opening::Kind::ChatContacts;
          o.chatModule = m;
          say(host, words(kChooseChat));
          host.open(o);
          break;
        }
      }
    }
  } else if (const auto me = world_.me ? world_.me() : nullptr;
             me && person->uId().value_or("") == me->uId().value_or("")) {
    o.kind = Opening::Kind::Alert;
    o.text = platform::localizedString(contacts::kNotForYourself);
    isNeedConfirm_ = false;
    host.open(o);
  } else if (!contacts::chatOffered(world_.chatSetting ? world_.chatSetting() : "")) {
    o.kind = Opening::Kind::Alert;
    o.text = platform::localizedString(contacts::kNoChatOnServer);
    host.open(o);
  } else {
    const auto own = contacts::parseChatAddress(world_.ownChatAddress ? world_.ownChatAddress().value_or("") : "");
    if (!own) {
      o.kind = Opening::Kind::Alert;
      o.text = platform::localizedString(contacts::kChatNotConnected);
    } else {
      o.kind = Opening::Kind::Chat;
      o.loginId = trim(person->loginid().value_or(""));
      o.peer = contacts::peerAddress(o.loginId, *own);
      o.ownUser = own->user;
      o.content = content;
      say(host, words(kChatWith) + person->name().value_or("") + (content.empty() ? "" : words(kChatWords) + content));
    }
    host.open(o);
  }
  personModel_.reset();
  // Done: a later sentence is a new command.
  host.setServiceType(kNoRoad);
}

// ---- schedule ----------------------------------------------------------------------------

void CommandDispatcher::schedule(const Value& answer, const std::string& text, double rc, SpeechDispatchHost& host) {
  if (isNumberAnswer(rc)) {
    const auto entry = chosenEntry(text, resultArray_.size(), host);
    if (!entry) return;
    personModel_ = resultArray_[*entry];
    return newScheduleEntry(personModel_, host);
  }
  host.setServiceType(kScheduleRoad);
  const ScheduleModel command = ScheduleModel::fromValue(answer);
  if (command.operation.value_or("") == "VIEW") return showScheduleDay(command, host);
  // A new command: its own values, its own title or none.
  saved().model = command;
  // Without a title of its own, the words after 日程 (or its like), less
  // the day and the time said there.
  const Found t = getRangeOfString(kTitleMarkers, text);
  saved().title = t.found() ? after(text, t) : std::string();
  if (const ScheduleSlots* slots = command.semantic && command.semantic->slots ? &*command.semantic->slots : nullptr;
      slots && slots->datetime) {
    for (const auto& said : {slots->datetime->dateOrig, slots->datetime->timeOrig}) {
      const std::string words = said.value_or("");
      if (const size_t at = words.empty() ? std::string::npos : saved().title.find(words); at != std::string::npos)
        saved().title.erase(at, words.size());
    }
  }
  std::optional<std::string> name;
  const Found g = getRangeOfString(kPersonStart, text), e = getRangeOfString(kCreateVerb, text);
  if (g.found() && e.found() && g.at < e.at) name = text.substr(g.end(), e.at - g.end());
  // No one between the markers ("提醒张三下午开会"): the person the service
  // heard, if any.
  const auto& model = *saved().model;
  if (!name && model.semantic && model.semantic->slots) name = model.semantic->slots->name;
  switch (searchPerson(name, kScheduleRoad, host)) {
    case Outcome::Several: return;
    case Outcome::One: break;
    // A name nobody has: the apology ends the command; the entry is never
    // made for somebody else.
    case Outcome::NoneFound: host.setServiceType(kNoRoad); return;
    case Outcome::NoName: personModel_ = world_.me ? world_.me() : nullptr; break;
  }
  newScheduleEntry(personModel_, host);
}

double CommandDispatcher::now() const { return world_.now ? world_.now() : platform::Clock::now(); }

Value CommandDispatcher::scheduleModuleEntry() const {
  const Value modules = world_.modules ? world_.modules() : Value();
  if (modules.is_array())
    for (const Value& m : modules)
      if (m.is_object() && platform::intValue(platform::stringOf(m, "component")) == 4) return m;
  return Value();
}

void CommandDispatcher::newScheduleEntry(const QuelorPersonModePtr& person, SpeechDispatchHost& host) {
  static constexpr const char* kFormat = "yyyy-MM-dd HH:mm:ss";
  const auto& model = saved().model;
  const ScheduleSlots* slots = model && model->semantic && model->semantic->slots ? &*model->semantic->slots : nullptr;
  Opening o;
  o.kind = Opening::Kind::ScheduleForm;
  o.entry.title = slots && slots->content ? *slots->content : saved().title;
  const double thisMinute = std::floor(now() / 60) * 60;
  std::optional<double> when, until;
  // An answer without a day or a time (its record empty) is for now.
  const auto saysWhen = [](const ScheduleDatetime& d) {
    return !d.date.value_or("").empty() || !d.time.value_or("").empty() || !d.dateOrig.value_or("").empty() ||
           !d.timeOrig.value_or("").empty();
  };
  if (slots && slots->datetime && slots->datetime->type == std::optional<std::string>(platform::kUnplacedTime))
    return askWhen(person, host);
  if (slots && slots->datetime && saysWhen(*slots->datetime)) {
    const ScheduleDatetime& said = *slots->datetime;
    const std::string date = said.date.value_or(""), timeOfDay = said.time.value_or("");
    // A day without a time of day keeps its day, at the usual start of
    // work (today's, once that has passed, now); a time said that names no
    // time is not.
    std::string time = timeOfDay;
    const bool dayAlone = time.empty() && said.timeOrig.value_or("").empty();
    if (dayAlone) {
      char hour[16];
      std::snprintf(hour, sizeof hour, "%02d:00:00", platform::kDefaultScheduleHour);
      time = hour;
    }
    when = time.empty() ? std::nullopt : MobileUtils::getDateFromString(date + " " + time, kFormat);
    if (when && dayAlone && *when < thisMinute && platform::dates::isSameDay(*when, thisMinute)) when = thisMinute;
    if (said.endDate && said.endTime) until = MobileUtils::getDateFromString(*said.endDate + " " + *said.endTime, kFormat);
    // The words as said, for the user to hear what was not taken.
    std::string asSaid = said.dateOrig.value_or("") + said.timeOrig.value_or("");
    if (asSaid.empty()) asSaid = date + (date.empty() || timeOfDay.empty() ? "" : " ") + timeOfDay;
    const char* refusal = nullptr;
    if (!when) refusal = kUnreadableTime;
    // An entry is for what is to come: a time gone by (昨晚, 今天上午八点
    // at ten) is said back, never offered.
    else if (*when < thisMinute) refusal = kTimePassed;
    if (refusal) {
      say(host, words(refusal) + asSaid + "。");
      host.setServiceType(kNoRoad);
      return;
    }
  }
  const double time = when ? *when : now();
  if (!until || *until < time) until = time;
  o.entry.startdate = MobileUtils::getFormatterDate(kFormat, time);
  o.entry.enddate = MobileUtils::getFormatterDate(kFormat, *until);
  o.entry.touser = person ? person->uId().value_or("") : "";
  o.entry.canfinish = "0";
  o.entry.canedit = "1";
  // The schedule page's module; before the page has one, the login's
  // schedule module, so the entry is saved somewhere.
  std::optional<ModuleAddress> page = world_.schedulePage ? world_.schedulePage() : std::nullopt;
  if (page && page->module && !page->module->empty()) {
    o.scheduleModule = *page;
  } else if (const Value m = scheduleModuleEntry(); m.is_object()) {
    o.scheduleModule.module = platform::stringOf(m, "module");
    o.scheduleModule.scope = platform::stringOf(m, "scope");
  }
  // Said back before the form opens, where the user saves it.
  const auto me = world_.me ? world_.me() : nullptr;
  std::string back = words(kNewEntry) + platform::sayWhen(time, *until > time ? until : std::nullopt, now());
  if (!o.entry.title.empty()) back += "，" + o.entry.title;
  if (person && (!me || person->uId() != me->uId())) back += words(kEntryFor) + person->name().value_or("");
  say(host, back + words(kCheckAndSave));
  host.open(o);
  // Done: a later sentence is a new command.
  host.setServiceType(kNoRoad);
}

void CommandDispatcher::askWhen(const QuelorPersonModePtr& person, SpeechDispatchHost& host) {
  awaitingWhen_ = true;
  waitingPerson_ = person;
  host.setServiceType(kScheduleRoad);
  say(host, words(kWhen));
}

void CommandDispatcher::answerWhen(const Value& answer, const std::string& text, SpeechDispatchHost& host) {
  // A new command of its own (a title and a time it places) replaces the
  // one asked about.
  const ScheduleModel said = ScheduleModel::fromValue(answer);
  const ScheduleSlots* saidSlots = said.semantic && said.semantic->slots ? &*said.semantic->slots : nullptr;
  const bool placedTime = saidSlots && saidSlots->datetime &&
                          saidSlots->datetime->type != std::optional<std::string>(platform::kUnplacedTime);
  if (serviceOf(answer) == "schedule" && saidSlots && saidSlots->content && placedTime) {
    awaitingWhen_ = false;
    return schedule(answer, text, SpeechAnswer::rcOf(answer), host);
  }
  const platform::SpokenTime when = platform::readSpokenTime(text, now());
  if (!when.said() || !when.placed()) {
    say(host, words(kWhen));
    return;
  }
  awaitingWhen_ = false;
  auto& model = saved().model;
  if (!model) model = ScheduleModel{};
  if (!model->semantic) model->semantic = ScheduleSemantic{};
  if (!model->semantic->slots) model->semantic->slots = ScheduleSlots{};
  ScheduleDatetime d;
  if (!when.dateWords.empty()) d.dateOrig = when.dateWords;
  if (!when.timeWords.empty()) d.timeOrig = when.timeWords;
  d.date = when.date;
  d.time = when.time;
  d.endDate = when.endDate;
  d.endTime = when.endTime;
  d.type = "DT_BASIC";
  model->semantic->slots->datetime = d;
  if (model->operation.value_or("") == "VIEW") return showScheduleDay(*model, host);
  newScheduleEntry(waitingPerson_, host);
}

void CommandDispatcher::showScheduleDay(const ScheduleModel& command, SpeechDispatchHost& host) {
  host.setServiceType(kNoRoad);
  const ScheduleSlots* slots = command.semantic && command.semantic->slots ? &*command.semantic->slots : nullptr;
  if (slots && slots->datetime && slots->datetime->type == std::optional<std::string>(platform::kUnplacedTime)) {
    saved().model = command;
    return askWhen(nullptr, host);
  }
  const std::string date = slots && slots->datetime ? slots->datetime->date.value_or("") : "";
  std::optional<double> day = date.empty() ? std::optional<double>(platform::dates::startOfDay(now()))
                                           : MobileUtils::getDateFromString(date, "yyyy-MM-dd");
  if (!day) {
    say(host, words(kUnreadableTime) + (slots && slots->datetime ? slots->datetime->dateOrig.value_or(date) : date) + "。");
    return;
  }
  Opening o;
  o.kind = Opening::Kind::ScheduleDay;
  o.day = platform::dates::startOfDay(*day);
  o.scheduleModuleEntry = scheduleModuleEntry();
  say(host, platform::sayDay(o.day, now()) + words(kScheduleOfDay));
  host.open(o);
}

// ---- process search ----------------------------------------------------------------------

void CommandDispatcher::process(const Value& answer, const std::string& text, double rc, SpeechDispatchHost& host) {
  if (isNumberAnswer(rc)) {
    const auto entry = chosenEntry(text, processArray_.size(), host);
    if (!entry) return;
    openProcess(processArray_[*entry], host);
    return;
  }
  host.setServiceType(kProcessRoad);
  // Only this command's own keyword: an earlier one would search for what
  // the user did not ask.
  keyWord_.clear();
  // The reader's: the request by its everyday name. Said to the service:
  // the keyword follows the command words (新建请假流程: 请假), up to the word
  // for a process; without them, the characters after the start markers.
  if (serviceOf(answer) == "process") {
    keyWord_ = slotText(answer, "content").value_or("");
  } else if (const Found c = getRangeOfString(kProcessCommands, text); c.found()) {
    const std::string rest = text.substr(c.end());
    if (const Found e = getRangeOfString(kProcessEnd, rest); e.found()) keyWord_ = rest.substr(0, e.at);
  } else {
    const Found s = getRangeOfString(kProcessStart, text), e = getRangeOfString(kProcessEnd, text);
    if (s.found() && e.found() && s.at < e.at) keyWord_ = text.substr(s.end(), e.at - s.end());
  }
  if (keyWord_.empty() || !world_.searchProcesses) {
    Opening o;
    o.kind = Opening::Kind::NewProcessPicker;
    host.setServiceType(kNoRoad);
    keyWord_.clear();
    host.open(o);
    return;
  }
  std::weak_ptr<CommandDispatcher> weak = shared_from_this();
  std::weak_ptr<SpeechDispatchHost> weakHost = host.weakHost();
  world_.searchProcesses(keyWord_, [weak, weakHost](ProcessSearchReply reply) {
    auto self = weak.lock();
    auto h = weakHost.lock();
    if (self && h) self->processReply(std::move(reply), *h);
  });
}

void CommandDispatcher::processReply(ProcessSearchReply reply, SpeechDispatchHost& host) {
  processArray_.clear();
  // The picker, where the user finds the request by hand, filtered by it.
  Opening picker;
  picker.kind = Opening::Kind::NewProcessPicker;
  picker.text = keyWord_;
  switch (reply.kind) {
    case ProcessSearchReply::Kind::Unreachable:
      keyWord_.clear();
      say(host, words(kProcessNetwork));
      host.open(picker);
      host.setServiceType(kNoRoad);
      return;
    case ProcessSearchReply::Kind::Refused:
      say(host, words(kChooseProcess) + picker.text);
      host.open(picker);
      host.setServiceType(kNoRoad);
      return;
    case ProcessSearchReply::Kind::Types: break;
  }
  processArray_ = std::move(reply.types);
  if (processArray_.size() >= 2) {
    std::string list = "系统有" + std::to_string(processArray_.size()) + "个" + keyWord_ + "流程";
    for (size_t i = 0; i < processArray_.size(); ++i)
      list += std::to_string(i + 1) + "、" + processArray_[i].name.value_or("") + ",";
    list += words(kTellNumber);
    host.reloadDiagueTableViewWithtext(list, true);
    isNeedConfirm_ = true;
    host.speak(list);
    keyWord_.clear();
    return;
  }
  if (processArray_.size() == 1) return openProcess(processArray_.front(), host);
  // Nothing of the kind: said, so the user knows the search was made.
  say(host, words(kNoProcess) + keyWord_ + "。");
  host.setServiceType(kNoRoad);
}

void CommandDispatcher::openProcess(const ProcessModel& type, SpeechDispatchHost& host) {
  say(host, words(kOpeningProcess) + type.name.value_or(""));
  Opening o;
  o.kind = Opening::Kind::ProcessForm;
  o.url = ProcessSearchServer::formUrl(type.url.value_or(""));
  host.open(o);
  host.setServiceType(kNoRoad);
}

}  // namespace nimbra::speech
