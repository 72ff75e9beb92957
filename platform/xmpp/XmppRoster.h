#pragma once
// The roster of the account (RFC 6121) with its storage: fetched at each
// new session (with the stored version, so an unchanged roster is not sent
// again), kept current by the server's pushes, and written to a JSON file so
// the contacts are known before the stream is up. Presence subscription
// requests from contacts already in the roster are accepted on their own;
// others are left to the delegate. The available resources of each contact
// are tracked from their presences. Use on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

struct RosterItem {
  std::string jid;           // bare
  std::string name;
  std::string subscription;  // none, to, from, both
  std::vector<std::string> groups;
  bool operator==(const RosterItem&) const = default;
};

class XmppRoster {
 public:
  // `storageFile` holds the roster between runs ("" keeps it in memory).
  XmppRoster(XmppClient& client, std::string storageFile);
  XmppRoster(const XmppRoster&) = delete;
  XmppRoster& operator=(const XmppRoster&) = delete;

  const std::map<std::string, RosterItem>& items() const { return items_; }
  const std::string& version() const { return version_; }
  // Resources of `bareJid` that are available now.
  std::set<std::string> availableResources(const std::string& bareJid) const;

  // Called after each change of the items (fetch or push).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // A subscription request from someone not in the roster.
  void setOnSubscriptionRequest(std::function<void(const std::string& bareJid)> handler) {
    onRequest_ = std::move(handler);
  }

  // Fetches the roster now (done at each new session on its own).
  void fetch();

 private:
  bool onStanza(const Stanza& stanza);
  void onFetched(const Result<Stanza>& reply);
  void onPush(const Stanza& iq);
  void onPresence(const Stanza& presence);
  void applyItem(const xmlNode* item);
  void load();
  void save() const;

  XmppClient& client_;
  std::string storageFile_;
  std::string version_;
  std::map<std::string, RosterItem> items_;
  std::map<std::string, std::set<std::string>> available_;
  std::function<void()> onChange_;
  std::function<void(const std::string&)> onRequest_;
  Subscription handler_;
  Subscription connected_;
  WeakPtrFactory<XmppRoster> weakFactory_{this};
};

}  // namespace platform
