// The settings property list "Nimbra.plist": the general keys, the list of
// servers and logins with the entry in use, and the migration of the older
// flat keys.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

namespace {

using platform::Value;

// The text of a member; anything that is not a text (or a number written as
// one) reads as "".
std::string textAt(const Value& dictionary, const std::string& key) {
  if (!dictionary.is_object()) return "";
  return platform::stringOf(dictionary, key);
}

// Older flat keys: a long and a short spelling of each setting.
struct OldKey {
  const char* longKey;   // nullptr when the setting has none
  const char* shortKey;
};

constexpr OldKey kOldLoginID{"com.quelor.lumbrae.mobile.loginid", "com.quelor.mobile.loginid"};
constexpr OldKey kOldPassword{"com.quelor.lumbrae.mobile.loginpw", "com.quelor.mobile.loginpw"};
constexpr OldKey kOldRememberMe{"com.quelor.lumbrae.mobile.rememberme",
                                "com.quelor.mobile.rememberme"};
constexpr OldKey kOldAutoLogin{"com.quelor.lumbrae.mobile.autologin",
                               "com.quelor.mobile.autologin"};
constexpr OldKey kOldAddress{"com.quelor.lumbrae.mobile.server.url", "com.quelor.mobile.server.url"};
constexpr OldKey kOldHost{"com.quelor.lumbrae.mobile.server.ip", "com.quelor.mobile.server.ip"};
constexpr OldKey kOldPort{"com.quelor.lumbrae.mobile.server.port", "com.quelor.mobile.server.port"};
constexpr OldKey kOldServerID{"com.quelor.lumbrae.mobile.server.id", "com.quelor.mobile.server.id"};
constexpr OldKey kOldServerName{"com.quelor.lumbrae.mobile.server.name",
                                "com.quelor.mobile.server.name"};
constexpr OldKey kOldContext{"com.quelor.lumbrae.mobile.server.context",
                             "com.quelor.mobile.server.context"};
constexpr OldKey kOldTimeOut{"com.quelor.lumbrae.mobile.server.requesttimeout",
                             "com.quelor.mobile.server.requesttimeout"};
constexpr OldKey kOldProtocol{"com.quelor.lumbrae.mobile.server.protocol",
                              "com.quelor.mobile.server.protocol"};
constexpr OldKey kOldBackgroundIndex{nullptr, "com.quelor.mobile.bg.index"};
constexpr OldKey kOldBackground{nullptr, "com.quelor.mobile.bg"};

// Host, port and context path of an older whole address
// "host[:port][/context]".
struct SplitAddress {
  std::string host, port, context;
};

SplitAddress splitAddress(const std::string& address) {
  SplitAddress out;
  const size_t colon = address.rfind(':');
  const size_t slash = address.rfind('/');
  if (colon != std::string::npos) {
    out.host = address.substr(0, colon);
    if (slash != std::string::npos && slash > colon) {
      out.port = address.substr(colon + 1, slash - colon - 1);
      out.context = address.substr(slash + 1);
    } else {
      // A "/" before the last ":" belongs to the host part; the port runs
      // to the end.
      out.port = address.substr(colon + 1);
    }
  } else if (slash != std::string::npos) {
    out.host = address.substr(0, slash);
    out.context = address.substr(slash + 1);
  } else {
    out.host = address;
  }
  return out;
}

std::string todayText() {
  const auto parts = platform::dates::components(platform::Clock::now());
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d", parts.year, parts.month, parts.day);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// ServerSettings

ServerSettings ServerSettings::fromValue(const Value& entry) {
  ServerSettings s;
  s.serverID = textAt(entry, kServerID);
  s.serverName = textAt(entry, kServerName);
  s.serverProtocol = textAt(entry, kServerProtocol);
  s.serverIP = textAt(entry, kServerIP);
  s.serverPort = textAt(entry, kServerPort);
  s.serverContext = textAt(entry, kServerContext);
  s.loginID = textAt(entry, kLoginID);
  s.loginPassword = textAt(entry, kLoginPassword);
  s.loginRememberMe = textAt(entry, kLoginRememberMe);
  s.loginAutoLogin = textAt(entry, kLoginAutoLogin);
  s.lastSaved = textAt(entry, kLastSaved);
  s.used = textAt(entry, kUsed);
  return s;
}

Value ServerSettings::toValue() const {
  Value entry = Value::object();
  entry[kServerID] = serverID;
  entry[kServerName] = serverName;
  entry[kServerProtocol] = serverProtocol;
  entry[kServerIP] = serverIP;
  entry[kServerPort] = serverPort;
  entry[kServerContext] = serverContext;
  entry[kLoginID] = loginID;
  entry[kLoginPassword] = loginPassword;
  entry[kLoginRememberMe] = loginRememberMe;
  entry[kLoginAutoLogin] = loginAutoLogin;
  entry[kLastSaved] = lastSaved;
  entry[kUsed] = used;
  return entry;
}

bool ServerSettings::sameServer(const ServerSettings& other) const {
  return serverProtocol == other.serverProtocol && serverIP == other.serverIP &&
         serverPort == other.serverPort && serverContext == other.serverContext;
}

// ---------------------------------------------------------------------------
// Reading and writing the file

std::string Session::settingsFilePath() {
  return platform::fs::join(platform::fs::documentsDir(), "Nimbra.plist");
}

Value Session::readClientData() {
  const std::string path = settingsFilePath();
  // A save not yet on disk is what the file is about to hold.
  if (auto pending = platform::BackgroundWriter::shared().pending(path)) {
    if (!*pending) return Value::object();
    auto value = platform::plist::parse(**pending);
    return value && value->is_object() ? *value : Value::object();
  }
  // An unreadable file is set aside (renamed), never overwritten: the client
  // starts with empty settings and the old file stays for recovery.
  auto value = platform::plist::readOwnedFile(path);
  if (!value || !value->is_object()) return Value::object();
  return *value;
}

namespace {

// The server list of a settings dictionary; empty when it has none.
Value serverList(const Value& dictionary) {
  auto config = dictionary.find(Session::kKeyConfig);
  if (config == dictionary.end() || !config->is_object()) return Value::array();
  auto list = config->find(Session::kKeyServerList);
  if (list == config->end() || !list->is_array()) return Value::array();
  return *list;
}

}  // namespace

std::vector<ServerSettings> Session::savedServers() {
  std::vector<ServerSettings> out;
  for (const auto& entry : serverList(readClientData())) {
    if (entry.is_object()) out.push_back(ServerSettings::fromValue(entry));
  }
  return out;
}

platform::Result<void> Session::saveClientData(const Value& dictionary, StorageDone done) {
  // The file holds login passwords in plain text: owner only. The writer
  // makes a missing folder, or tells why it could not.
  auto handed = platform::plist::writeFileInBackground(settingsFilePath(), dictionary, platform::fs::kPrivateFileMode,
                                                       done);
  if (!handed && done) platform::dispatchMain([done, error = handed.error()] { done(error); });
  return handed;
}

// ---------------------------------------------------------------------------
// Loading

void Session::loadClientData() {
  const Value dictionary = readClientData();
  auto config = dictionary.find(kKeyConfig);
  if (config != dictionary.end() && config->is_object() && !config->empty()) {
    loadNewClientData(dictionary);
    return;
  }
  loadOldClientData();
  // Moves the older keys into the current format; when that cannot be
  // written they are read from the old places again at the next start.
  (void)saveClientData();
}

SavedSettings Session::savedSettings() const {
  SavedSettings saved;
  saved.requestTimeOut = settings_.serverTimeOut();
  saved.background = settings_.clientBackgroundImageName();
  saved.checkVersionPolicy = settings_.clientCheckVersionPolicy();
  ServerSettings& entry = saved.entry;
  entry.serverID = settings_.serverID();
  entry.serverName = settings_.serverName();
  entry.serverProtocol = settings_.serverProtocol();
  entry.serverIP = settings_.serverIP();
  entry.serverPort = settings_.serverPort();
  entry.serverContext = settings_.serverContext();
  entry.loginID = login_.loginID();
  entry.loginPassword = login_.loginPassword();
  entry.loginRememberMe = login_.loginRememberMe();
  entry.loginAutoLogin = login_.loginAutoLogin();
  return saved;
}

void Session::applySavedSettings(const SavedSettings& saved) {
  settings_.setServerTimeOut(saved.requestTimeOut);
  settings_.setClientBackgroundImageName(saved.background);
  settings_.setClientCheckVersionPolicy(saved.checkVersionPolicy);
  const ServerSettings& entry = saved.entry;
  settings_.setServerID(entry.serverID);
  settings_.setServerName(entry.serverName);
  settings_.setServerProtocol(entry.serverProtocol);
  settings_.setServerIP(entry.serverIP);
  settings_.setServerPort(entry.serverPort);
  settings_.setServerContext(entry.serverContext);
  login_.setLoginID(entry.loginID);
  login_.setLoginPassword(entry.loginPassword);
  login_.setLoginRememberMe(entry.loginRememberMe);
  login_.setLoginAutoLogin(entry.loginAutoLogin);
}

namespace {

// The members of an entry that the entry in use gives the active server and
// login, in the order they are read.
constexpr std::string ServerSettings::*kEntryFields[] = {
    &ServerSettings::serverID,        &ServerSettings::serverName,
    &ServerSettings::serverProtocol,  &ServerSettings::serverIP,
    &ServerSettings::serverPort,      &ServerSettings::serverContext,
    &ServerSettings::loginID,         &ServerSettings::loginPassword,
    &ServerSettings::loginRememberMe, &ServerSettings::loginAutoLogin,
};

// General keys of the file and the setting each one gives.
struct GeneralKey {
  const char* key;
  std::string SavedSettings::*field;
};
constexpr GeneralKey kGeneralKeys[] = {
    {Session::kKeyRequestTimeOut, &SavedSettings::requestTimeOut},
    {Session::kKeyBackground, &SavedSettings::background},
    {Session::kKeyCheckVersionPolicy, &SavedSettings::checkVersionPolicy},
};

}  // namespace

void Session::loadNewClientData(const Value& dictionary) {
  if (!dictionary.is_object() || dictionary.empty()) return;

  // Each setting only when the file holds a text for it.
  SavedSettings saved = savedSettings();
  for (const GeneralKey& general : kGeneralKeys) {
    std::string value = textAt(dictionary, general.key);
    if (!value.empty()) saved.*general.field = std::move(value);
  }

  for (const auto& entry : serverList(dictionary)) {
    if (!entry.is_object() || textAt(entry, ServerSettings::kUsed) != "1") continue;
    // Several entries in use are applied in order, field by field.
    const ServerSettings found = ServerSettings::fromValue(entry);
    for (auto field : kEntryFields) {
      if (!(found.*field).empty()) saved.entry.*field = found.*field;
    }
  }
  applySavedSettings(saved);
}

void Session::loadOldClientData() {
  SavedSettings saved = savedSettings();
  ServerSettings& entry = saved.entry;

  // File pass: found values overwrite the settings.
  const Value file = readClientData();
  if (!file.empty()) {
    auto read = [&](const OldKey& key, bool shortOnly = false) {
      if (key.longKey && !shortOnly) {
        std::string value = textAt(file, key.longKey);
        if (!value.empty()) return value;
      }
      return textAt(file, key.shortKey);
    };
    auto set = [](std::string& field, const std::string& value) {
      if (!value.empty()) field = value;
    };
    set(entry.loginID, read(kOldLoginID));
    set(entry.loginPassword, read(kOldPassword));
    set(entry.loginRememberMe, read(kOldRememberMe));
    set(entry.loginAutoLogin, read(kOldAutoLogin));
    const std::string address = read(kOldAddress);
    if (!address.empty()) {
      const SplitAddress parts = splitAddress(address);
      set(entry.serverIP, parts.host);
      set(entry.serverPort, parts.port);
      set(entry.serverContext, parts.context);
    }
    // In the file the host and port were only ever written under the short keys.
    set(entry.serverIP, read(kOldHost, true));
    set(entry.serverPort, read(kOldPort, true));
    set(entry.serverID, read(kOldServerID));
    set(entry.serverName, read(kOldServerName));
    set(entry.serverContext, read(kOldContext));
    set(saved.requestTimeOut, read(kOldTimeOut));
    set(entry.serverProtocol, read(kOldProtocol));
    const std::string index = read(kOldBackgroundIndex);
    if (!index.empty()) saved.background = "bg_" + index + ".png";
    set(saved.background, read(kOldBackground));
  }

  // User-defaults pass: fills only what is still empty; the keys stay.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  auto read = [&](const OldKey& key) -> std::string {
    if (key.longKey) {
      std::string value = defaults.stringForKey(key.longKey).value_or("");
      if (!value.empty()) return value;
    }
    return defaults.stringForKey(key.shortKey).value_or("");
  };
  auto fill = [](std::string& field, const std::string& value) {
    if (field.empty() && !value.empty()) field = value;
  };
  fill(entry.loginID, read(kOldLoginID));
  fill(entry.loginPassword, read(kOldPassword));
  fill(entry.loginRememberMe, read(kOldRememberMe));
  fill(entry.loginAutoLogin, read(kOldAutoLogin));
  const std::string address = read(kOldAddress);
  if (!address.empty()) {
    const SplitAddress parts = splitAddress(address);
    fill(entry.serverIP, parts.host);
    fill(entry.serverPort, parts.port);
    fill(entry.serverContext, parts.context);
  }
  fill(entry.serverIP, read(kOldHost));
  fill(entry.serverPort, read(kOldPort));
  fill(entry.serverID, read(kOldServerID));
  fill(entry.serverName, read(kOldServerName));
  fill(entry.serverContext, read(kOldContext));
  fill(saved.requestTimeOut, read(kOldTimeOut));
  fill(entry.serverProtocol, read(kOldProtocol));
  const std::string index = read(kOldBackgroundIndex);
  if (!index.empty()) fill(saved.background, "bg_" + index + ".png");
  fill(saved.background, read(kOldBackground));

  applySavedSettings(saved);
}

// ---------------------------------------------------------------------------
// Saving

platform::Result<void> Session::saveClientData(StorageDone done) {
  Value dictionary = readClientData();
  {
    auto config = dictionary.find(kKeyConfig);
    if (config == dictionary.end() || !config->is_object()) {
      // Without the current format nothing else of the file is kept.
      dictionary = Value::object();
      dictionary[kKeyConfig] = Value::object();
    }
  }

  auto setGeneral = [&](const char* key, const std::string& field) {
    if (field.empty()) {
      dictionary.erase(key);
    } else {
      dictionary[key] = field;
    }
  };
  const SavedSettings now = savedSettings();
  for (const GeneralKey& general : kGeneralKeys) setGeneral(general.key, now.*general.field);

  Value& config = dictionary[kKeyConfig];
  if (!config.contains(kKeyServerList) || !config[kKeyServerList].is_array()) {
    config[kKeyServerList] = Value::array();
  }
  Value& list = config[kKeyServerList];
  // A login without remember-me on a known server leaves the server list as
  // it was, with its in-use marks and saved password. The client's own
  // choices above are written all the same: an update offer declined with
  // "Never" must stay declined at the next start.
  if (now.entry.loginRememberMe != "1") {
    for (const auto& entry : list) {
      if (entry.is_object() && ServerSettings::fromValue(entry).sameServer(now.entry))
        return saveClientData(dictionary, std::move(done));
    }
  }
  for (auto& entry : list) {
    if (entry.is_object()) entry[ServerSettings::kUsed] = "0";
  }

  Value* found = nullptr;
  for (auto& entry : list) {
    if (!entry.is_object()) continue;
    const ServerSettings saved = ServerSettings::fromValue(entry);
    if (!saved.sameServer(now.entry)) continue;
    if (saved.loginID.empty() || saved.loginID == now.entry.loginID) {
      found = &entry;
      break;
    }
  }

  ServerSettings entry = now.entry;
  if (entry.loginRememberMe != "1") {
    entry.loginID.clear();
    entry.loginPassword.clear();
  }
  entry.lastSaved = todayText();
  // Assigned as a string, not as a literal: GCC 12 inlines the literal's
  // copy here and then warns of an overlap it cannot have (-Wrestrict).
  entry.used = std::string("1");
  Value filled = entry.toValue();
  // A field that is unset leaves no key behind, not an empty text (nor the
  // value an earlier save wrote). Port and context path are always set
  // (the empty text stands for none); without remember-me the login id and
  // password are written as the empty text on purpose.
  std::vector<const char*> unset;
  auto dropWhenUnset = [&](const char* key, const std::string& field) {
    if (field.empty()) unset.push_back(key);
  };
  const ServerSettings& given = now.entry;
  dropWhenUnset(ServerSettings::kServerID, given.serverID);
  dropWhenUnset(ServerSettings::kServerName, given.serverName);
  dropWhenUnset(ServerSettings::kServerProtocol, given.serverProtocol);
  dropWhenUnset(ServerSettings::kServerIP, given.serverIP);
  if (given.loginRememberMe == "1") {
    dropWhenUnset(ServerSettings::kLoginID, given.loginID);
    dropWhenUnset(ServerSettings::kLoginPassword, given.loginPassword);
  }
  dropWhenUnset(ServerSettings::kLoginRememberMe, given.loginRememberMe);
  dropWhenUnset(ServerSettings::kLoginAutoLogin, given.loginAutoLogin);
  for (const char* key : unset) filled.erase(key);

  if (found) {
    // Keys of the entry in their fixed order, then anything else it held
    // (keys of its own that this client does not write).
    for (auto it = found->begin(); it != found->end(); ++it) {
      if (filled.contains(it.key())) continue;
      const bool entryKey = std::any_of(unset.begin(), unset.end(),
                                        [&](const char* key) { return it.key() == key; });
      if (!entryKey) filled[it.key()] = it.value();
    }
    *found = std::move(filled);
  } else if (!now.entry.serverIP.empty()) {
    list.push_back(std::move(filled));
  }

  return saveClientData(dictionary, std::move(done));
}

}  // namespace nimbra
