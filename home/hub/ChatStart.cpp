/*
 * Walks the login's module list and starts one chat login per chat entry; without an engine or a
 * module array it returns 0.
 */
#include "home/hub/ChatStart.h"

#include <string>

#include "core/Registry.h"
#include "core/Services.h"
#include "core/Session.h"
#include "platform/base/Strings.h"

namespace nimbra::hub {

int ChatStart::start() {
  auto chat = services::Registry::get<services::ChatEngine>();
  if (!chat) return 0;
  const platform::Value& modules = session_.login().resultServerModules();
  if (!modules.is_array()) return 0;
  int started = 0;
  for (const platform::Value& entry : modules) {
    // Checked anew for each entry, so a setting without "|true" ends the loop before any further
    // login.
    if (session_.config().orginOrlithServer().find("|true") == std::string::npos) break;
    if (platform::intValue(platform::stringOf(entry, "module")) != kChatModule) continue;
    chat->loginMessgeServicer();
    ++started;
  }
  return started;
}

}  // namespace nimbra::hub
