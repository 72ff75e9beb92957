/*
 * Holds one process-wide set of hosts and suffixes, and applies whichever settings the caller
 * passes to page text and links. Neither function reads the shared object itself.
 */
#include "content/ServerPageSettings.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace nimbra {

ServerPageSettings ServerPageSettings::defaults() {
  ServerPageSettings s;
  s.webFontHost = "fonts.googleapis.com";
  s.scriptHost = "ajax.googleapis.com";
  s.refusedPortalSuffixes = {"10086.cn", "10010.com", "189.cn"};
  return s;
}

ServerPageSettings& ServerPageSettings::shared() {
  static ServerPageSettings* settings = [] {
    auto* made = new ServerPageSettings(defaults());
    // The hook overwrites the object in place and nothing frees it, so references handed out by
    // shared() stay valid across a reset.
    platform::registerResetHook([made] { *made = defaults(); });
    return made;
  }();
  return *settings;
}

std::string patchServerPage(const std::string& html, const ServerPageSettings& settings) {
  std::string out = html;
  // An empty host turns its rewrite off; the other one still runs.
  if (!settings.webFontHost.empty()) {
    const std::string fontLink = "<link href='http://" + settings.webFontHost +
                                 "/css?family=Arvo' rel='stylesheet' type='text/css'>";
    out = platform::replaceAll(out, fontLink, "");
  }
  if (!settings.scriptHost.empty()) {
    const std::string script = "<script src=\"http://" + settings.scriptHost +
                               "/ajax/libs/jquery/1.6.2/jquery.min.js\"></script>";
    out = platform::replaceAll(out, script, std::string("<script src=\"") + kServerScriptCopy + "\"></script>");
  }
  return out;
}

bool isRefusedPortal(const std::string& link, const ServerPageSettings& settings) {
  for (const auto& suffix : settings.refusedPortalSuffixes) {
    // find returns 0 for an empty suffix, so without the first check one blank entry would refuse
    // every link.
    if (!suffix.empty() && link.find(suffix) != std::string::npos) return true;
  }
  return false;
}

}  // namespace nimbra
