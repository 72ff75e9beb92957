// The settings property list "Nimbra.plist": the general keys, the list of
// servers and logins with the entry in use, and the migration of the older
// flat keys.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/MobileData.h"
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

std::string MobileData::settingsFilePath() {
  return platform::fs::join(platform::fs::documentsDir(), "Nimbra.plist");
}

Value MobileData::readClientData() {
  // An unreadable file is set aside (renamed), never overwritten: the client
  // starts with empty settings and the old file stays for recovery.
  auto value = platform::plist::readOwnedFile(settingsFilePath());
  if (!value || !value->is_object()) return Value::object();
  return *value;
}

std::vector<ServerSettings> MobileData::savedServers() {
  std::vector<ServerSettings> out;
  const Value dictionary = readClientData();
  auto config = dictionary.find(kKeyConfig);
  if (config == dictionary.end() || !config->is_object()) return out;
  auto list = config->find(kKeyServerList);
  if (list == config->end() || !list->is_array()) return out;
  for (const auto& entry : *list) {
    if (entry.is_object()) out.push_back(ServerSettings::fromValue(entry));
  }
  return out;
}

bool MobileData::saveClientData(const Value& dictionary) {
  // The file holds login passwords in plain text: owner only.
  const std::string path = settingsFilePath();
  // A folder that cannot be made shows as the failed write below.
  (void)platform::fs::makeDir(platform::fs::parentDir(path));
  return platform::plist::writeFile(path, dictionary, 0600).ok();
}

// ---------------------------------------------------------------------------
// Loading

void MobileData::loadClientData() {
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

void MobileData::loadNewClientData(const Value& dictionary) {
  if (!dictionary.is_object() || dictionary.empty()) return;

  auto setWhenText = [&](const char* key, std::string& field) {
    std::string value = textAt(dictionary, key);
    if (!value.empty()) field = value;
  };
  setWhenText(kKeyRequestTimeOut, serverTimeOut);
  setWhenText(kKeyBackground, clientBackgroundImageName);
  setWhenText(kKeyCheckVersionPolicy, clientCheckVersionPolicy);

  auto config = dictionary.find(kKeyConfig);
  if (config == dictionary.end() || !config->is_object()) return;
  auto list = config->find(kKeyServerList);
  if (list == config->end() || !list->is_array()) return;

  for (const auto& entry : *list) {
    if (!entry.is_object() || textAt(entry, ServerSettings::kUsed) != "1") continue;
    // Each field only when the entry holds a text for it; several entries
    // in use are applied in order, field by field.
    auto take = [&](const char* key, std::string& field) {
      std::string value = textAt(entry, key);
      if (!value.empty()) field = value;
    };
    take(ServerSettings::kServerID, serverID);
    take(ServerSettings::kServerName, serverName);
    take(ServerSettings::kServerProtocol, serverProtocol);
    take(ServerSettings::kServerIP, serverIP);
    take(ServerSettings::kServerPort, serverPort);
    take(ServerSettings::kServerContext, serverContext);
    take(ServerSettings::kLoginID, loginID);
    take(ServerSettings::kLoginPassword, loginPassword);
    take(ServerSettings::kLoginRememberMe, loginRememberMe);
    take(ServerSettings::kLoginAutoLogin, loginAutoLogin);
  }
}

void MobileData::loadOldClientData() {
  // File pass: found values overwrite the fields.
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
    set(loginID, read(kOldLoginID));
    set(loginPassword, read(kOldPassword));
    set(loginRememberMe, read(kOldRememberMe));
    set(loginAutoLogin, read(kOldAutoLogin));
    const std::string address = read(kOldAddress);
    if (!address.empty()) {
      const SplitAddress parts = splitAddress(address);
      set(serverIP, parts.host);
      set(serverPort, parts.port);
      set(serverContext, parts.context);
    }
    // In the file the host and port were only ever written under the short keys.
    set(serverIP, read(kOldHost, true));
    set(serverPort, read(kOldPort, true));
    set(serverID, read(kOldServerID));
    set(serverName, read(kOldServerName));
    set(serverContext, read(kOldContext));
    set(serverTimeOut, read(kOldTimeOut));
    set(serverProtocol, read(kOldProtocol));
    const std::string index = read(kOldBackgroundIndex);
    if (!index.empty()) clientBackgroundImageName = "bg_" + index + ".png";
    set(clientBackgroundImageName, read(kOldBackground));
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
  fill(loginID, read(kOldLoginID));
  fill(loginPassword, read(kOldPassword));
  fill(loginRememberMe, read(kOldRememberMe));
  fill(loginAutoLogin, read(kOldAutoLogin));
  const std::string address = read(kOldAddress);
  if (!address.empty()) {
    const SplitAddress parts = splitAddress(address);
    fill(serverIP, parts.host);
    fill(serverPort, parts.port);
    fill(serverContext, parts.context);
  }
  fill(serverIP, read(kOldHost));
  fill(serverPort, read(kOldPort));
  fill(serverID, read(kOldServerID));
  fill(serverName, read(kOldServerName));
  fill(serverContext, read(kOldContext));
  fill(serverTimeOut, read(kOldTimeOut));
  fill(serverProtocol, read(kOldProtocol));
  const std::string index = read(kOldBackgroundIndex);
  if (!index.empty()) fill(clientBackgroundImageName, "bg_" + index + ".png");
  fill(clientBackgroundImageName, read(kOldBackground));
}

// ---------------------------------------------------------------------------
// Saving

bool MobileData::saveClientData() {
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
  setGeneral(kKeyRequestTimeOut, serverTimeOut);
  setGeneral(kKeyBackground, clientBackgroundImageName);
  setGeneral(kKeyCheckVersionPolicy, clientCheckVersionPolicy);

  Value& config = dictionary[kKeyConfig];
  if (!config.contains(kKeyServerList) || !config[kKeyServerList].is_array()) {
    config[kKeyServerList] = Value::array();
  }
  Value& list = config[kKeyServerList];
  for (auto& entry : list) {
    if (entry.is_object()) entry[ServerSettings::kUsed] = "0";
  }

  ServerSettings current;
  current.serverProtocol = serverProtocol;
  current.serverIP = serverIP;
  current.serverPort = serverPort;
  current.serverContext = serverContext;

  Value* found = nullptr;
  for (auto& entry : list) {
    if (!entry.is_object()) continue;
    const ServerSettings saved = ServerSettings::fromValue(entry);
    if (!saved.sameServer(current)) continue;
    // A login without remember-me on a known server leaves the file as it
    // was, with its in-use marks and saved password.
    if (loginRememberMe != "1") return true;
    if (saved.loginID.empty() || saved.loginID == loginID) {
      found = &entry;
      break;
    }
  }

  const bool remember = loginRememberMe == "1";
  ServerSettings entry;
  entry.serverID = serverID;
  entry.serverName = serverName;
  entry.serverProtocol = serverProtocol;
  entry.serverIP = serverIP;
  entry.serverPort = serverPort;
  entry.serverContext = serverContext;
  entry.loginID = remember ? loginID : "";
  entry.loginPassword = remember ? loginPassword : "";
  entry.loginRememberMe = loginRememberMe;
  entry.loginAutoLogin = loginAutoLogin;
  entry.lastSaved = todayText();
  entry.used = "1";
  Value filled = entry.toValue();
  // A field that is unset leaves no key behind, not an empty text (nor the
  // value an earlier save wrote). Port and context path are always set
  // (the empty text stands for none); without remember-me the login id and
  // password are written as the empty text on purpose.
  std::vector<const char*> unset;
  auto dropWhenUnset = [&](const char* key, const std::string& field) {
    if (field.empty()) unset.push_back(key);
  };
  dropWhenUnset(ServerSettings::kServerID, serverID);
  dropWhenUnset(ServerSettings::kServerName, serverName);
  dropWhenUnset(ServerSettings::kServerProtocol, serverProtocol);
  dropWhenUnset(ServerSettings::kServerIP, serverIP);
  if (remember) {
    dropWhenUnset(ServerSettings::kLoginID, loginID);
    dropWhenUnset(ServerSettings::kLoginPassword, loginPassword);
  }
  dropWhenUnset(ServerSettings::kLoginRememberMe, loginRememberMe);
  dropWhenUnset(ServerSettings::kLoginAutoLogin, loginAutoLogin);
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
  } else if (!serverIP.empty()) {
    list.push_back(std::move(filled));
  }

  return saveClientData(dictionary);
}

}  // namespace nimbra
