#pragma once
// Entity capabilities (XEP-0115), hashed form only: the client announces
// its own identity and features as a SHA-1 verification string in the <c/>
// element of its presence and answers the service-discovery requests for
// it; a contact's <c/> with a hash not seen before is asked for once, the
// answer checked against the hash and kept (in a JSON file) for every
// contact that shows the same hash. Presences with the legacy form (no
// hash attribute) are ignored. Use on the main thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

inline constexpr const char* kNsCaps = "http://jabber.org/protocol/caps";
inline constexpr const char* kNsDiscoInfo = "http://jabber.org/protocol/disco#info";

struct DiscoIdentity {
  std::string category;
  std::string type;
  std::string lang;
  std::string name;
};

class XmppCapabilities {
 public:
  XmppCapabilities(XmppClient& client, std::string node, std::vector<DiscoIdentity> identities,
                   std::vector<std::string> features, std::string storageFile);
  XmppCapabilities(const XmppCapabilities&) = delete;
  XmppCapabilities& operator=(const XmppCapabilities&) = delete;

  // The verification string of XEP-0115 section 5.1 (no forms).
  static std::string verification(std::vector<DiscoIdentity> identities, std::vector<std::string> features);

  const std::string& ver() const { return ver_; }
  // Adds the <c/> element to an outgoing presence.
  void decorate(Stanza& presence) const;
  // The features a contact's resource announced, once known and verified.
  std::optional<std::vector<std::string>> features(const std::string& fullJid) const;

 private:
  bool onStanza(const Stanza& stanza);
  void answerDiscovery(const Stanza& iq);
  void onCapsPresence(const Stanza& presence, const xmlNode* c);
  void load();
  void save() const;

  XmppClient& client_;
  std::string node_;
  std::vector<DiscoIdentity> identities_;
  std::vector<std::string> features_;
  std::string ver_;
  std::string storageFile_;
  std::map<std::string, std::vector<std::string>> known_;  // ver -> features
  std::map<std::string, std::string> jids_;                // full JID -> ver
  std::map<std::string, bool> asking_;                     // ver being asked for
  Subscription handler_;
  WeakPtrFactory<XmppCapabilities> weakFactory_{this};
};

}  // namespace platform
