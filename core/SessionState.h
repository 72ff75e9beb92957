#pragma once
// The session's parts: the client's identity, the active server and login,
// and what one screen of a login hands to a later one, one class per
// concern. Each keeps its fields private and is changed only through its
// setters, which carry the product's field names ("serverIP" is read with
// serverIP() and written with setServerIP()). Session holds one of each and
// hands them out as identity(), settings(), config(), login(), push(),
// updateCheck(), viewSettings(), flow(), calendarAccess() and
// scheduleHandOver(). Main thread only.
//
// Texts are UTF-8; an empty text stands for "unset".
#include <string>
#include <utility>

#include "platform/base/Value.h"

namespace nimbra {

// One server entry of the settings file: a server (protocol, host, port,
// context path) together with one login on it. Several entries may share a
// server when they hold different login ids.
struct ServerSettings {
  // Keys of an entry, in the fixed order the client reads and writes them.
  static constexpr const char* kServerID = "com.quelor.mobile.server.id";
  static constexpr const char* kServerName = "com.quelor.mobile.server.name";
  static constexpr const char* kServerProtocol = "com.quelor.mobile.server.protocol";
  static constexpr const char* kServerIP = "com.quelor.mobile.server.ip";
  static constexpr const char* kServerPort = "com.quelor.mobile.server.port";
  static constexpr const char* kServerContext = "com.quelor.mobile.server.context";
  static constexpr const char* kLoginID = "com.quelor.mobile.loginid";
  static constexpr const char* kLoginPassword = "com.quelor.mobile.loginpw";
  static constexpr const char* kLoginRememberMe = "com.quelor.mobile.rememberme";
  static constexpr const char* kLoginAutoLogin = "com.quelor.mobile.autologin";
  static constexpr const char* kLastSaved = "com.quelor.mobile.server.last";
  static constexpr const char* kUsed = "com.quelor.mobile.server.used";

  std::string serverID;
  std::string serverName;
  std::string serverProtocol;
  std::string serverIP;
  std::string serverPort;
  std::string serverContext;
  std::string loginID;
  std::string loginPassword;      // plain text; empty unless remember-me was on
  std::string loginRememberMe;    // "1" / "0"
  std::string loginAutoLogin;     // "1" / "0"
  std::string lastSaved;          // "%d-%d-%d", year-month-day without leading zeros
  std::string used;               // "1" for the entry in use

  // Reads an entry dictionary; missing or non-text members give "".
  static ServerSettings fromValue(const platform::Value& entry);
  // The entry dictionary with its twelve keys in order.
  platform::Value toValue() const;
  // The same server (protocol, host, port and context all equal).
  bool sameServer(const ServerSettings& other) const;
};

// What the settings file gives a run: its general keys and the server and
// login of the entry in use (an entry's lastSaved and used are not taken).
// The loaders fill one of these and the session applies it whole, so no
// loader reaches into the components' fields.
struct SavedSettings {
  std::string requestTimeOut;
  std::string background;
  std::string checkVersionPolicy;
  ServerSettings entry;
};

// The client as the server sees it: what the device says of itself, set
// when the session is made, and the two keys that arrive later (the
// push token from the app delegate, the chat server's key).
class ClientIdentity {
 public:
  // "iPhone"
  const std::string& clientType() const { return clientType_; }
  void setClientType(std::string value) { clientType_ = std::move(value); }
  // the device id
  const std::string& clientUDID() const { return clientUDID_; }
  void setClientUDID(std::string value) { clientUDID_ = std::move(value); }
  // the bundle version
  const std::string& clientVersion() const { return clientVersion_; }
  void setClientVersion(std::string value) { clientVersion_ = std::move(value); }
  // system name
  const std::string& clientOS() const { return clientOS_; }
  void setClientOS(std::string value) { clientOS_ = std::move(value); }
  // system version text
  const std::string& clientOSVersion() const { return clientOSVersion_; }
  void setClientOSVersion(std::string value) { clientOSVersion_ = std::move(value); }
  // locale country code ("CN")
  const std::string& clientCountry() const { return clientCountry_; }
  void setClientCountry(std::string value) { clientCountry_ = std::move(value); }
  // first preferred language ("zh")
  const std::string& clientLanguage() const { return clientLanguage_; }
  void setClientLanguage(std::string value) { clientLanguage_ = std::move(value); }
  // push device token (lower-case hex), from the app delegate
  const std::string& clientToken() const { return clientToken_; }
  void setClientToken(std::string value) { clientToken_ = std::move(value); }
  // from the chat server, read by the account switch
  const std::string& clientKeyValua() const { return clientKeyValua_; }
  void setClientKeyValua(std::string value) { clientKeyValua_ = std::move(value); }

 private:
  std::string clientType_;
  std::string clientUDID_;
  std::string clientVersion_;
  std::string clientOS_;
  std::string clientOSVersion_;
  std::string clientCountry_;
  std::string clientLanguage_;
  std::string clientToken_;
  std::string clientKeyValua_;
};

// The active server (the in-use entry of the settings file) with the
// request time-out and the client's own choices that the file keeps beside
// it.
class ClientSettings {
 public:
  const std::string& serverID() const { return serverID_; }
  void setServerID(std::string value) { serverID_ = std::move(value); }
  const std::string& serverName() const { return serverName_; }
  void setServerName(std::string value) { serverName_ = std::move(value); }
  // "http" or "https"
  const std::string& serverProtocol() const { return serverProtocol_; }
  void setServerProtocol(std::string value) { serverProtocol_ = std::move(value); }
  // host name or address
  const std::string& serverIP() const { return serverIP_; }
  void setServerIP(std::string value) { serverIP_ = std::move(value); }
  // "" when none
  const std::string& serverPort() const { return serverPort_; }
  void setServerPort(std::string value) { serverPort_ = std::move(value); }
  // context path, "" when none
  const std::string& serverContext() const { return serverContext_; }
  void setServerContext(std::string value) { serverContext_ = std::move(value); }
  // whole seconds, "60" by default
  const std::string& serverTimeOut() const { return serverTimeOut_; }
  void setServerTimeOut(std::string value) { serverTimeOut_ = std::move(value); }
  // "bg_<n>.png" or ""
  const std::string& clientBackgroundImageName() const { return clientBackgroundImageName_; }
  void setClientBackgroundImageName(std::string value) { clientBackgroundImageName_ = std::move(value); }
  // "0" by default
  const std::string& clientCheckVersionPolicy() const { return clientCheckVersionPolicy_; }
  void setClientCheckVersionPolicy(std::string value) { clientCheckVersionPolicy_ = std::move(value); }

  // "protocol://host[:port][/context]", not escaped: the address every
  // server URL starts from.
  std::string serverAddress() const {
    std::string address = serverProtocol_ + "://" + serverIP_;
    if (!serverPort_.empty()) address += ":" + serverPort_;
    if (!serverContext_.empty()) address += "/" + serverContext_;
    return address;
  }

 private:
  std::string serverID_;
  std::string serverName_;
  std::string serverProtocol_;
  std::string serverIP_;
  std::string serverPort_;
  std::string serverContext_;
  std::string serverTimeOut_;
  std::string clientBackgroundImageName_;
  std::string clientCheckVersionPolicy_;
};

// What the server says of itself: the values of the configuration reply
// and the server version (which a login reply may also name).
class ServerConfig {
 public:
  const std::string& resultServerLogoUrl() const { return resultServerLogoUrl_; }
  void setResultServerLogoUrl(std::string value) { resultServerLogoUrl_ = std::move(value); }
  const std::string& resultServerBgUrl() const { return resultServerBgUrl_; }
  void setResultServerBgUrl(std::string value) { resultServerBgUrl_ = std::move(value); }
  // also taken from a login reply that names one
  const std::string& resultServerVersion() const { return resultServerVersion_; }
  void setResultServerVersion(std::string value) { resultServerVersion_ = std::move(value); }
  const std::string& resultServerPageSize() const { return resultServerPageSize_; }
  void setResultServerPageSize(std::string value) { resultServerPageSize_ = std::move(value); }
  const std::string& resultServerFootText() const { return resultServerFootText_; }
  void setResultServerFootText(std::string value) { resultServerFootText_ = std::move(value); }
  // also from the login reply's "createworkflow"
  const std::string& resultServerShowCreate() const { return resultServerShowCreate_; }
  void setResultServerShowCreate(std::string value) { resultServerShowCreate_ = std::move(value); }
  const std::string& resultServerPreload() const { return resultServerPreload_; }
  void setResultServerPreload(std::string value) { resultServerPreload_ = std::move(value); }
  const std::string& resultServerCachetime() const { return resultServerCachetime_; }
  void setResultServerCachetime(std::string value) { resultServerCachetime_ = std::move(value); }
  // chat server the configuration names
  const std::string& orginOrlithServer() const { return orginOrlithServer_; }
  void setOrginOrlithServer(std::string value) { orginOrlithServer_ = std::move(value); }
  // the chat server address in use: the configured one when the
  // configuration turns chat on ("<host>|true"), set by the chat engine;
  // "" while there is none
  const std::string& orlithServer() const { return orlithServer_; }
  void setOrlithServer(std::string value) { orlithServer_ = std::move(value); }
  // sent to the update check
  const std::string& version() const { return version_; }
  void setVersion(std::string value) { version_ = std::move(value); }
  const std::string& hrmbtnshow() const { return hrmbtnshow_; }
  void setHrmbtnshow(std::string value) { hrmbtnshow_ = std::move(value); }
  const std::string& resultServerWelcomeText() const { return resultServerWelcomeText_; }
  void setResultServerWelcomeText(std::string value) { resultServerWelcomeText_ = std::move(value); }
  const std::string& resultServerHeadText() const { return resultServerHeadText_; }
  void setResultServerHeadText(std::string value) { resultServerHeadText_ = std::move(value); }
  const std::string& resultServerCompany() const { return resultServerCompany_; }
  void setResultServerCompany(std::string value) { resultServerCompany_ = std::move(value); }
  const std::string& resultServerShowRememberMe() const { return resultServerShowRememberMe_; }
  void setResultServerShowRememberMe(std::string value) { resultServerShowRememberMe_ = std::move(value); }
  const std::string& resultServerShowAutologin() const { return resultServerShowAutologin_; }
  void setResultServerShowAutologin(std::string value) { resultServerShowAutologin_ = std::move(value); }
  const std::string& resultServerShowAccountSwitch() const { return resultServerShowAccountSwitch_; }
  void setResultServerShowAccountSwitch(std::string value) { resultServerShowAccountSwitch_ = std::move(value); }

 private:
  std::string resultServerLogoUrl_;
  std::string resultServerBgUrl_;
  std::string resultServerVersion_;
  std::string resultServerPageSize_;
  std::string resultServerFootText_;
  std::string resultServerShowCreate_;
  std::string resultServerPreload_;
  std::string resultServerCachetime_;
  std::string orginOrlithServer_;
  std::string orlithServer_;
  std::string version_;
  std::string hrmbtnshow_;
  std::string resultServerWelcomeText_;
  std::string resultServerHeadText_;
  std::string resultServerCompany_;
  std::string resultServerShowRememberMe_;
  std::string resultServerShowAutologin_;
  std::string resultServerShowAccountSwitch_;
};

// The login: what the user typed (the account and the challenge answers)
// and what the login reply and the user query returned (session key,
// modules, menu groups, quick-new items, the current user), with the last
// message the server gave.
class LoginState {
 public:
  const std::string& loginID() const { return loginID_; }
  void setLoginID(std::string value) { loginID_ = std::move(value); }
  // plain; saved only with remember-me "1"
  const std::string& loginPassword() const { return loginPassword_; }
  void setLoginPassword(std::string value) { loginPassword_ = std::move(value); }
  // "1" / "0"
  const std::string& loginRememberMe() const { return loginRememberMe_; }
  void setLoginRememberMe(std::string value) { loginRememberMe_ = std::move(value); }
  // "1" / "0"
  const std::string& loginAutoLogin() const { return loginAutoLogin_; }
  void setLoginAutoLogin(std::string value) { loginAutoLogin_ = std::move(value); }
  // challenge answers, never saved
  const std::string& loginAuthcode() const { return loginAuthcode_; }
  void setLoginAuthcode(std::string value) { loginAuthcode_ = std::move(value); }
  const std::string& loginDynapass() const { return loginDynapass_; }
  void setLoginDynapass(std::string value) { loginDynapass_ = std::move(value); }
  const std::string& loginTokenpass() const { return loginTokenpass_; }
  void setLoginTokenpass(std::string value) { loginTokenpass_ = std::move(value); }
  const std::string& resultServerSessionKey() const { return resultServerSessionKey_; }
  void setResultServerSessionKey(std::string value) { resultServerSessionKey_ = std::move(value); }
  const platform::Value& resultServerModules() const { return resultServerModules_; }
  void setResultServerModules(platform::Value value) { resultServerModules_ = std::move(value); }
  const platform::Value& resultServerGroups() const { return resultServerGroups_; }
  void setResultServerGroups(platform::Value value) { resultServerGroups_ = std::move(value); }
  // quick-new items
  const platform::Value& resultServerCanNews() const { return resultServerCanNews_; }
  void setResultServerCanNews(platform::Value value) { resultServerCanNews_ = std::move(value); }
  // avatar URL
  const std::string& resultServerHeaderUrl() const { return resultServerHeaderUrl_; }
  void setResultServerHeaderUrl(std::string value) { resultServerHeaderUrl_ = std::move(value); }
  const std::string& resultServerCurrentId() const { return resultServerCurrentId_; }
  void setResultServerCurrentId(std::string value) { resultServerCurrentId_ = std::move(value); }
  const std::string& resultServerCurrentName() const { return resultServerCurrentName_; }
  void setResultServerCurrentName(std::string value) { resultServerCurrentName_ = std::move(value); }
  // last "error" text of a reply, for the next screen that shows one
  const std::string& resultServerMessage() const { return resultServerMessage_; }
  void setResultServerMessage(std::string value) { resultServerMessage_ = std::move(value); }
  // Why the session ended, kept from the moment it is ended until the
  // logout reads it (Session::endSession); "" for a logout of the
  // user's own.
  const std::string& sessionEndReason() const { return sessionEndReason_; }
  void setSessionEndReason(std::string value) { sessionEndReason_ = std::move(value); }

 private:
  std::string loginID_;
  std::string loginPassword_;
  std::string loginRememberMe_;
  std::string loginAutoLogin_;
  std::string loginAuthcode_;
  std::string loginDynapass_;
  std::string loginTokenpass_;
  std::string resultServerSessionKey_;
  platform::Value resultServerModules_ = platform::Value::array();
  platform::Value resultServerGroups_ = platform::Value::array();
  platform::Value resultServerCanNews_ = platform::Value::array();
  std::string resultServerHeaderUrl_;
  std::string resultServerCurrentId_;
  std::string resultServerCurrentName_;
  std::string resultServerMessage_;
  std::string sessionEndReason_;
};

// The remote notification being shown: its message and where it points.
class PushMessage {
 public:
  const std::string& resultPushMessage() const { return resultPushMessage_; }
  void setResultPushMessage(std::string value) { resultPushMessage_ = std::move(value); }
  const std::string& resultPushMessageFromID() const { return resultPushMessageFromID_; }
  void setResultPushMessageFromID(std::string value) {
    resultPushMessageFromID_ = std::move(value);
  }
  const std::string& resultPushMessageToID() const { return resultPushMessageToID_; }
  void setResultPushMessageToID(std::string value) { resultPushMessageToID_ = std::move(value); }
  const std::string& resultPushMessageFromName() const { return resultPushMessageFromName_; }
  void setResultPushMessageFromName(std::string value) {
    resultPushMessageFromName_ = std::move(value);
  }
  const std::string& resultPushMessageDetail() const { return resultPushMessageDetail_; }
  void setResultPushMessageDetail(std::string value) {
    resultPushMessageDetail_ = std::move(value);
  }
  const std::string& resultPushMessageModule() const { return resultPushMessageModule_; }
  void setResultPushMessageModule(std::string value) {
    resultPushMessageModule_ = std::move(value);
  }
  const std::string& resultPushMessageScope() const { return resultPushMessageScope_; }
  void setResultPushMessageScope(std::string value) { resultPushMessageScope_ = std::move(value); }

 private:
  std::string resultPushMessage_;
  std::string resultPushMessageFromID_;
  std::string resultPushMessageToID_;
  std::string resultPushMessageFromName_;
  std::string resultPushMessageDetail_;
  std::string resultPushMessageModule_;
  std::string resultPushMessageScope_;
};

// What the update check found: the newest client and where to get it.
class UpdateCheck {
 public:
  const std::string& resultCheckedClientName() const { return resultCheckedClientName_; }
  void setResultCheckedClientName(std::string value) {
    resultCheckedClientName_ = std::move(value);
  }
  const std::string& resultCheckedClientVersion() const { return resultCheckedClientVersion_; }
  void setResultCheckedClientVersion(std::string value) {
    resultCheckedClientVersion_ = std::move(value);
  }
  const std::string& resultCheckedClientDescription() const {
    return resultCheckedClientDescription_;
  }
  void setResultCheckedClientDescription(std::string value) {
    resultCheckedClientDescription_ = std::move(value);
  }
  const std::string& resultCheckedClientLog() const { return resultCheckedClientLog_; }
  void setResultCheckedClientLog(std::string value) { resultCheckedClientLog_ = std::move(value); }
  const std::string& resultCheckedClientURL() const { return resultCheckedClientURL_; }
  void setResultCheckedClientURL(std::string value) { resultCheckedClientURL_ = std::move(value); }

 private:
  std::string resultCheckedClientName_;
  std::string resultCheckedClientVersion_;
  std::string resultCheckedClientDescription_;
  std::string resultCheckedClientLog_;
  std::string resultCheckedClientURL_;
};

// The client's fixed view settings (only the session's initialiser
// assigns them); they win over the server's texts where they are set.
class ViewSettings {
 public:
  // "1"
  const std::string& resultConfigScheduleView() const { return resultConfigScheduleView_; }
  void setResultConfigScheduleView(std::string value) {
    resultConfigScheduleView_ = std::move(value);
  }
  const std::string& resultConfigWorkflowView() const { return resultConfigWorkflowView_; }
  void setResultConfigWorkflowView(std::string value) {
    resultConfigWorkflowView_ = std::move(value);
  }
  const std::string& resultConfigWelcomeText() const { return resultConfigWelcomeText_; }
  void setResultConfigWelcomeText(std::string value) {
    resultConfigWelcomeText_ = std::move(value);
  }
  const std::string& resultConfigHeadText() const { return resultConfigHeadText_; }
  void setResultConfigHeadText(std::string value) { resultConfigHeadText_ = std::move(value); }
  const std::string& resultConfigFootText() const { return resultConfigFootText_; }
  void setResultConfigFootText(std::string value) { resultConfigFootText_ = std::move(value); }
  const std::string& resultConfigRequestTimeOut() const { return resultConfigRequestTimeOut_; }
  void setResultConfigRequestTimeOut(std::string value) {
    resultConfigRequestTimeOut_ = std::move(value);
  }

 private:
  std::string resultConfigScheduleView_;
  std::string resultConfigWorkflowView_;
  std::string resultConfigWelcomeText_;
  std::string resultConfigHeadText_;
  std::string resultConfigFootText_;
  std::string resultConfigRequestTimeOut_;
};

// What the screens of a session's beginning and end hand to one another:
// the pattern lock's state and how the last session ended, read by the
// login screens that follow.
class LoginFlow {
 public:
  // The user chose "forgot the pattern": the next login asks for the
  // password and a new pattern.
  bool isForgetPassword() const { return isForgetPassword_; }
  void setIsForgetPassword(bool value) { isForgetPassword_ = value; }
  // The pattern lock was shown (or is not wanted) in this run.
  bool isAlreadyShow() const { return isAlreadyShow_; }
  void setIsAlreadyShow(bool value) { isAlreadyShow_ = value; }
  // Set by a logout for the login screens that follow it (no auto-login,
  // the password not offered again); a login reply with a session key,
  // which begins the next session, takes it away.
  bool isLogOut() const { return isLogOut_; }
  void setIsLogOut(bool value) { isLogOut_ = value; }
  // An account switch is under way: the silent re-login that follows it
  // takes the flag away.
  bool isChangeAccount() const { return isChangeAccount_; }
  void setIsChangeAccount(bool value) { isChangeAccount_ = value; }
  // The configuration was loaded in this session.
  bool loadConfig() const { return loadConfig_; }
  void setLoadConfig(bool value) { loadConfig_ = value; }
  // 111 after a logout, else 0.
  int type() const { return type_; }
  void setType(int value) { type_ = value; }

 private:
  bool isForgetPassword_ = false;
  bool isAlreadyShow_ = false;
  bool isLogOut_ = false;
  bool isChangeAccount_ = false;
  bool loadConfig_ = false;
  int type_ = 0;
};

// Whether the user let the client use the device calendar (asked once a
// run, before the schedules are copied there).
class CalendarAccess {
 public:
  bool clientCanAccessToCalendar() const { return clientCanAccessToCalendar_; }
  void setClientCanAccessToCalendar(bool value) { clientCanAccessToCalendar_ = value; }

 private:
  bool clientCanAccessToCalendar_ = false;
};

// The person the next new schedule entry is made for, left by the screen
// that offered "new schedule" (a person card, the personal centre) for the
// schedule form, which takes it once.
class ScheduleHandOver {
 public:
  const std::string& ToUserName() const { return ToUserName_; }
  void setToUserName(std::string value) { ToUserName_ = std::move(value); }
  const std::string& ToUserId() const { return ToUserId_; }
  void setToUserId(std::string value) { ToUserId_ = std::move(value); }

 private:
  std::string ToUserName_;
  std::string ToUserId_;
};

}  // namespace nimbra
