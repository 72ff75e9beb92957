#pragma once
// What the client knows of the public hosts that server pages reference: the
// web-font and script hosts whose references the item page rewrites before
// it shows a page, and the mobile carriers' portals that pages may not open
// in the client.
//
// Older servers write two references to public hosts into every page: a
// stylesheet link of the "Arvo" web font and a plain-HTTP script element
// loading jQuery 1.6.2. On a phone without internet access, or behind a
// proxy, both stall the page, so the font link is dropped and the script
// comes from the server's own copy ("/js/libs/jquery-1.6.2.min.js").
#include <string>
#include <vector>

namespace nimbra {

struct ServerPageSettings {
  // Host of the web-font service in the stylesheet link.
  std::string webFontHost;
  // Host that serves jQuery 1.6.2 in the script element.
  std::string scriptHost;
  // Domain suffixes of the carriers' portals: a link holding one is not
  // loaded.
  std::vector<std::string> refusedPortalSuffixes;

  // The hosts of the public services and the three carriers' portals.
  static ServerPageSettings defaults();
  // The settings in use (main thread). Tests set their own; every test
  // starts with the defaults.
  static ServerPageSettings& shared();
};

// Where the rewritten script element points.
inline constexpr const char* kServerScriptCopy = "/js/libs/jquery-1.6.2.min.js";

// `html` with every font link removed and every script element replaced by
// the server's copy, matched as the exact texts the servers write.
std::string patchServerPage(const std::string& html, const ServerPageSettings& settings);

// Whether `link` points into one of the refused portals.
bool isRefusedPortal(const std::string& link, const ServerPageSettings& settings);

}  // namespace nimbra
