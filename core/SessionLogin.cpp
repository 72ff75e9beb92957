// The login request and the analysis of its reply: session key, modules,
// menu groups, quick-new items, server version and avatar.
#include <cstdlib>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

// A text member read the way the server means it: numbers and booleans as
// their text, anything else (absent, null, lists) as "".
std::string textMember(const Value& object, const char* key) {
  if (!object.is_object()) return "";
  return platform::stringOf(object, key);
}

bool isWorkflowCode(int code) {
  return code == 1 || code == 7 || code == 8 || code == 9 || code == 10;
}

bool isDocumentCode(int code) { return code == 2 || code == 3; }

// A module's code, compared by its integer value.
int moduleCode(const Value& module) { return platform::intValue(textMember(module, "module")); }

bool nonEmptyList(const Value& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_array() &&
         !object[key].empty();
}

}  // namespace

std::string Session::loginEscape(const std::string& value) {
  // Everything outside the unreserved set is escaped, which covers the
  // standard URL escaping plus ! * ' ( ) ; : @ & = + $ , / ? % # [ ] and '"'.
  return platform::url::escapeComponent(value);
}

ServerUrl Session::getLoginRequestURL() const {
  const std::string url = platform::url::escapeUrl(settings_.serverAddress()) + "/client.do";

  // Every value is escaped once, here; the login id and the password with
  // the wider set, so that any text survives the query.
  return ServerUrl(url)
      .add("method", "login")
      .addEscaped("loginid", loginEscape(login_.loginID()))
      .addEscaped("password", loginEscape(login_.loginPassword()))
      .add("udid", identity_.clientUDID())
      .add("token", identity_.clientToken())
      .add("language", identity_.clientLanguage())
      .add("country", identity_.clientCountry())
      .add("isneedmoulds", "1")
      .add("clienttype", identity_.clientType())
      .add("clientver", identity_.clientVersion())
      .add("clientos", identity_.clientOS())
      .add("clientosver", identity_.clientOSVersion())
      .add("authcode", login_.loginAuthcode())
      .add("dynapass", login_.loginDynapass())
      .add("tokenpass", login_.loginTokenpass());
}

Value Session::defaultGroupForModule(int code) {
  const char* id = "7";
  const char* name = "其它";
  const char* description = "其它模块";
  const char* icon = "left_nav_btn_group_9";
  if (isWorkflowCode(code)) {
    id = "1", name = "流程", description = "工作流程", icon = "left_nav_btn_group_1";
  } else if (isDocumentCode(code)) {
    id = "2", name = "文档", description = "知识文档,新闻,公告", icon = "left_nav_btn_group_2";
  } else if (code == 4) {
    id = "3", name = "日程", description = "日常行程", icon = "left_nav_btn_group_3";
  } else if (code == 5) {
    id = "4", name = "会议", description = "工作会议", icon = "left_nav_btn_group_4";
  } else if (code == 6) {
    id = "5", name = "通讯录", description = "企业通讯录", icon = "left_nav_btn_group_5";
  } else if (code == 11) {
    id = "6", name = "工作微博", description = "工作微博", icon = "left_nav_btn_group_6";
  }
  Value group = Value::object();
  group["id"] = id;
  group["name"] = name;
  group["description"] = description;
  group["showorder"] = "";
  group["iconname"] = icon;
  return group;
}

ServerUrl Session::avatarURL(const std::string& headpic) const {
  if (headpic.empty()) return ServerUrl();
  if (platform::startsWith(headpic, "http")) return ServerUrl::fromText(headpic, "");
  return ServerUrl(platform::url::escapeUrl(settings_.serverAddress()) + "/downloadpic.do")
      .add("url", headpic);
}

void Session::analysisWithLoginJsonString(const std::optional<std::string>& text) {
  analyseLogin(text ? platform::parseJson(*text) : Value());
}

void Session::analysisWithLoginReply(const ServerReply& answer) {
  analyseLogin(answer.json());
}

void Session::analyseLogin(Value reply) {
  if (!reply.is_object()) reply = Value::object();

  const Value& keyValue = reply.contains("sessionkey") ? reply["sessionkey"] : Value();
  const bool hasSessionKey = keyValue.is_string() && !keyValue.get<std::string>().empty();
  // A failed login (or a reply that is not JSON) carries neither a session
  // key nor modules; it must not take away the menus of a running session.
  const bool carriesSession = hasSessionKey || nonEmptyList(reply, "modules");

  const std::string createWorkflow = textMember(reply, "createworkflow");
  if (!createWorkflow.empty()) config_.setResultServerShowCreate(createWorkflow);

  if (carriesSession) {
    // Modules, without those of component 6.
    Value modules = Value::array();
    if (reply.contains("modules") && reply["modules"].is_array()) {
      for (const Value& module : reply["modules"]) {
        if (!module.is_object()) continue;
        if (platform::intValue(textMember(module, "component")) == 6) continue;
        modules.push_back(module);
      }
    }
    login_.setResultServerModules(std::move(modules));
    login_.setResultServerGroups(
        reply.contains("groups") && reply["groups"].is_array() ? reply["groups"] : Value::array());
  }

  const std::string replyVersion = textMember(reply, "version");
  if (!replyVersion.empty() && replyVersion != "null") config_.setResultServerVersion(replyVersion);

  if (carriesSession) {
    // Quick-new items, on 4.x servers only.
    const long long serverType =
        platform::UserDefaults::standardUserDefaults().integerForKey(kDefaultsServerType);
    if (serverType == 4) {
      if (nonEmptyList(reply, "quicknews")) {
        login_.setResultServerCanNews(reply["quicknews"]);
      } else {
        Value items = Value::array();
        for (const Value& module : login_.resultServerModules()) {
          const int code = moduleCode(module);
          if (!(isWorkflowCode(code) || code == 11 || code == 12)) continue;
          bool taken = false;
          for (const Value& item : items) {
            const int other = moduleCode(item);
            if (other == code || (isWorkflowCode(other) && isWorkflowCode(code)) ||
                (isDocumentCode(other) && isDocumentCode(code))) {
              taken = true;
              break;
            }
          }
          if (taken) continue;
          std::string id = textMember(module, "id");
          const std::string scope = textMember(module, "scope");
          if (id.empty()) id = scope;
          Value item = Value::object();
          item["module"] = textMember(module, "module");
          item["scope"] = scope;
          item["id"] = id;
          item["label"] = "新建" + textMember(module, "label");
          item["iconname"] = textMember(module, "iconname");
          items.push_back(std::move(item));
        }
        login_.setResultServerCanNews(std::move(items));
      }
    }

    // Without server groups, one built-in group per kind of module, in the
    // order of their first modules; each module names its group.
    if (login_.resultServerGroups().empty()) {
      Value groups = Value::array();
      Value modules = login_.resultServerModules();
      for (Value& module : modules) {
        Value group = defaultGroupForModule(moduleCode(module));
        module["group"] = group["id"];
        const int groupId = platform::intValue(group["id"].get<std::string>());
        bool listed = false;
        for (const Value& g : groups)
          if (platform::intValue(textMember(g, "id")) == groupId) listed = true;
        if (!listed) groups.push_back(std::move(group));
      }
      login_.setResultServerModules(std::move(modules));
      login_.setResultServerGroups(std::move(groups));
    }

    login_.setResultServerHeaderUrl(avatarURL(textMember(reply, "headpic")).render(""));
  }

  const std::string error = textMember(reply, "error");
  if (!error.empty()) login_.setResultServerMessage(error);

  if (hasSessionKey) {
    login_.setResultServerSessionKey(keyValue.get<std::string>());
    // A new session: what the last logout told the login screens is over,
    // and so is a reason an ending nobody carried out gave.
    flow_.setIsLogOut(false);
    login_.setSessionEndReason("");
    // The login holds for this run either way; an unwritten settings file
    // only forgets the remembered account until the next login writes it.
    (void)saveClientData();
  }
}

double Session::serverVersionNumber(const std::string& version) {
  // The leading decimal number, like a number reader stops at the second
  // dot: "4.5.9" reads as 4.5. Only digits and one dot are taken, so "1e9"
  // or "0x10" cannot pass for a large version.
  const std::string text = platform::trim(version);
  size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false, dot = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number += c;
      digits = true;
    } else if (c == '.' && !dot) {
      number += c;
      dot = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

bool Session::serverVersionAtLeast(const std::string& version, double minimum) {
  // Decimal texts such as "4.59" must count for 4.59 itself.
  return serverVersionNumber(version) >= minimum - 1e-9;
}

std::string Session::serverTypeForVersion(const std::string& version) {
  return serverVersionAtLeast(version, 4.0) ? "4" : "3";
}

void Session::saveServerVersionDefaults() const {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // Kept in memory when the file cannot be written: this run is unaffected,
  // and every login saves them again.
  (void)defaults.setString(serverTypeForVersion(config_.resultServerVersion()),
                           kDefaultsServerType);
  defaults.synchronize();
  (void)defaults.setString(config_.resultServerVersion(), kDefaultsServerVersion);
  defaults.synchronize();
}

void Session::endSession(std::string reason, const void* sender) {
  login_.setSessionEndReason(std::move(reason));
  platform::NotificationCenter::defaultCenter().post(services::notification::kLogout, sender);
}

}  // namespace nimbra
