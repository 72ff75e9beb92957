/*
 * The switch is read and written under a key built from the prepared id, so spellings that prepare
 * alike share one setting, stored as the text "on" or "off".
 */
#include "im/ConversationSettings.h"

#include "platform/base/UserDefaults.h"
#include "platform/xmpp/Jid.h"

namespace nimbra::im {

namespace {
constexpr const char* kSwitchPrefix = "chat.notifications.";
// Any domain does: only the node is read back.
constexpr const char* kSomeDomain = "conference.invalid";
}  // namespace

std::string preparedChatId(const std::string& id) {
  if (id.empty()) return id;
  auto jid = platform::Jid::make(id, kSomeDomain);
  return jid ? jid->node() : id;
}

std::string notificationSwitchKey(const std::string& id) { return kSwitchPrefix + preparedChatId(id); }

bool notificationsOn(const std::string& id) {
  if (id.empty()) return true;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  if (auto value = defaults.stringForKey(notificationSwitchKey(id))) return *value != "off";
  // Reached only while the new key holds no string. The bare id is looked up as given, not
  // prepared, and anything but "off" means on.
  auto older = defaults.stringForKey(id);
  return !(older && *older == "off");
}

platform::Result<void> setNotificationsOn(const std::string& id, bool on) {
  return platform::UserDefaults::standardUserDefaults().setString(on ? "on" : "off", notificationSwitchKey(id));
}

}  // namespace nimbra::im
