// The configuration reply: per-server options, branding image URLs, the
// chat-server setting and the welcome image.
#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

// A value of "config" as text: numbers and booleans as their text; absent,
// null and other kinds as "".
std::string configText(const Value& config, const char* key) {
  return platform::stringOf(config, key);
}

std::string orDefault(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

}  // namespace

std::string Session::builtInFooterText() { return "Nimbra 移动办公"; }

std::string Session::welcomeImageKey() const {
  return settings_.serverIP() + "_" + settings_.serverPort() + "_bgimgforwelcome";
}

ServerUrl Session::configImageURL(const std::string& value) const {
  if (platform::startsWith(value, "http")) return ServerUrl::fromText(value, "");
  return ServerUrl(platform::url::escapeUrl(settings_.serverAddress()) + "/downloadpic.do")
      .add("fileid", value);
}

std::shared_ptr<NetAccessCache> Session::privateCache() const {
  // Made by the request helper at each login for that user; before the
  // first login there is none, and no user folder is made for one.
  return NetAccess::sharedNetAccess().egoPrivateCache();
}

void Session::fetchWelcomeImage(const std::string& url, const std::string& key) {
  // A plain download of the picture, on the server road with the
  // serverTimeOut time-out: a server that stops answering cannot hold it.
  // The address comes from the configuration reply as text.
  ServerRequest request = loaderRequest(ServerUrl::fromText(url, login_.resultServerSessionKey()));
  ServerCallOptions options;
  options.recover = false;
  ServerCall::shared().fetchBytes(
      std::move(request),
      [key](const ServerReply& reply) {
        // A failed download keeps the image of the last good one.
        if (!reply.ok()) return;
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        // Unwritten, the next start shows the last image that was.
        (void)defaults.setData(platform::bytesOf(reply.bytes()), key);
        defaults.synchronize();
      },
      options);
}

void Session::analysisWithConfigJsonString(const std::string& text) {
  analyseConfig(platform::parseJson(text), text);
}

void Session::analysisWithConfigReply(const ServerReply& answer) {
  // The JSON as the server road read it (an error envelope too); the text
  // is only what the cache keeps.
  const Value& json = answer.json();
  analyseConfig(json, json.is_null() ? std::string() : answer.text());
}

void Session::analyseConfig(const Value& reply, const std::string& text) {
  const bool isObject = reply.is_object();
  const bool hasConfig = isObject && reply.contains("config") && reply["config"].is_object();

  // The server's words reach the screen whatever else the reply holds.
  auto passMessage = [&] {
    const std::string error = isObject ? platform::stringOf(reply, "error") : "";
    if (!error.empty()) login_.setResultServerMessage(error);
  };

  // A reply that is not a configuration (not JSON, an error page, an error
  // envelope) must not wipe the stored options, the chat-server setting or
  // the cached configuration; only its message is passed on.
  if (!hasConfig) {
    passMessage();
    return;
  }

  // The configuration applies all the same; without the copy the next start
  // has none until the server answers. Before a login there is no cache to
  // keep it in: the login makes one and the home asks again.
  if (auto cache = privateCache()) (void)cache->setString(text, kCacheServerConfig);

  const Value& config = reply["config"];
  auto& defaults = platform::UserDefaults::standardUserDefaults();

  // Phase 1: applied to every configuration.
  const std::string workflowView = configText(config, "workflowview");
  const std::string newSchedule = configText(config, "newschedule");
  const std::string preload = configText(config, "preload");
  config_.setOrginOrlithServer(configText(config, "orlithServer"));
  trustConfiguredServers();
  config_.setVersion(configText(config, "version"));
  config_.setHrmbtnshow(configText(config, "hrmbtnshow"));
  const std::pair<const char*, const std::string*> stored[] = {
      {"workflowview", &workflowView}, {"newschedule", &newSchedule}, {"preload", &preload}};
  // Defaults keep a value in memory when their file cannot be written, so
  // this run goes on with the new options; only the next start misses them.
  for (const auto& [key, value] : stored) {
    if (value->empty()) (void)defaults.removeObjectForKey(key);
    else (void)defaults.setString(*value, key);
  }
  defaults.synchronize();

  // Phase 2: only a configuration that says something.
  if (config.empty()) {
    passMessage();
    return;
  }

  const std::string logo = configText(config, "logo");
  config_.setResultServerLogoUrl(logo.empty() ? "" : configImageURL(logo).render(""));

  const std::string welcomeKey = welcomeImageKey();
  const std::string background = configText(config, "bgimg");
  if (background.empty()) {
    config_.setResultServerBgUrl("");
    (void)defaults.removeObjectForKey(welcomeKey);  // as above
    defaults.synchronize();
  } else {
    config_.setResultServerBgUrl(configImageURL(background).render(""));
    fetchWelcomeImage(config_.resultServerBgUrl(), welcomeKey);
  }

  config_.setResultServerVersion(orDefault(configText(config, "version"), "3.0"));
  config_.setResultServerPageSize(configText(config, "pagesize"));

  std::string welcome = configText(config, "welcom");
  if (welcome.empty()) welcome = configText(config, "welcometitle");
  if (welcome.empty() || welcome == "null") welcome = platform::localizedString("Welcome", "");
  config_.setResultServerWelcomeText(welcome);

  config_.setResultServerHeadText(configText(config, "headtext"));

  std::string footer = configText(config, "footext");
  if (footer.empty()) footer = configText(config, "loginpageinfo");
  config_.setResultServerFootText(orDefault(footer, builtInFooterText()));

  config_.setResultServerCompany(configText(config, "company"));
  config_.setResultServerShowRememberMe(orDefault(configText(config, "showrememberme"), "1"));
  config_.setResultServerShowAutologin(orDefault(configText(config, "showautologin"), "1"));
  config_.setResultServerShowCreate(orDefault(configText(config, "showcreate"), "0"));
  config_.setResultServerShowAccountSwitch(orDefault(configText(config, "showaccountswitch"), "1"));
  config_.setResultServerPreload(orDefault(preload, "0"));
  config_.setResultServerCachetime(orDefault(configText(config, "cachetime"), "30"));

  passMessage();
}

}  // namespace nimbra
