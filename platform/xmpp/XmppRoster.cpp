/*
 * Keeps the contact list in memory and on disk, and the resources of each contact that are online.
 * The constructor loads the stored list, then registers for stanzas and connects; a connect that
 * starts a new session triggers a fetch. A fetch reply replaces the whole list, while a push
 * changes single entries; both go through applyItem, then save and notify. version_ has to
 * describe items_ at all times, because the server uses it to decide whether to send the list
 * again.
 */
#include "platform/xmpp/XmppRoster.h"

#include <nlohmann/json.hpp>

#include "platform/base/Files.h"
#include "platform/base/JsonBounds.h"

namespace platform {

namespace {
constexpr const char* kNsRoster = "jabber:iq:roster";
}

XmppRoster::XmppRoster(XmppClient& client, std::string storageFile)
    : client_(client), storageFile_(std::move(storageFile)) {
  // Loaded before the handlers are registered, so the first fetch can already send the stored
  // version.
  load();
  handler_ = client_.addHandler([this](const Stanza& stanza) { return onStanza(stanza); });
  connected_ = client_.onConnect([this](bool resumed) {
    available_.clear();
    // A resumed session goes on with its stream of pushes, so the list needs no new fetch.
    if (!resumed) fetch();
  });
}

std::set<std::string> XmppRoster::availableResources(const std::string& bareJid) const {
  auto it = available_.find(bareJid);
  return it == available_.end() ? std::set<std::string>{} : it->second;
}

void XmppRoster::fetch() {
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  xmlNodePtr query = iq.addChild("query", kNsRoster);
  Stanza::setAttributeOf(query, "ver", version_);
  // The reply may arrive after this object is destroyed; the weak pointer then yields null and the
  // reply is dropped.
  client_.sendIq(std::move(iq), [weak = weakFactory_.weak()](Result<Stanza> reply) {
    XmppRoster* self = weak.get();
    if (self) self->onFetched(reply);
  });
}

void XmppRoster::onFetched(const Result<Stanza>& reply) {
  {
    if (!reply) return;  // kept as stored; the next session asks again
    xmlNodePtr query = reply->child("query", kNsRoster);
    if (!query) return;  // an empty result: the stored version is current
    // The reply is the full roster: contacts missing from it must go, which applyItem alone would
    // not do.
    items_.clear();
    for (xmlNodePtr item : Stanza::childrenOf(query, "item")) applyItem(item);
    version_ = Stanza::attributeOf(query, "ver");
    save();
    if (onChange_) onChange_();
  }
}

bool XmppRoster::onStanza(const Stanza& stanza) {
  // Returns true for roster pushes, even one that onPush ignores for its sender; presences are
  // read here but still return false.
  if (stanza.name() == "iq" && stanza.type() == "set" && stanza.child("query", kNsRoster)) {
    onPush(stanza);
    return true;
  }
  if (stanza.name() == "presence") onPresence(stanza);
  return false;
}

void XmppRoster::onPush(const Stanza& iq) {
  // Only the server may push (no "from", or our own bare address).
  std::string from = iq.from();
  if (!from.empty() && from != client_.boundJid().bare()) return;
  xmlNodePtr query = iq.child("query", kNsRoster);
  for (xmlNodePtr item : Stanza::childrenOf(query, "item")) applyItem(item);
  std::string version = Stanza::attributeOf(query, "ver");
  // A push without a version keeps the old one, whereas onFetched takes whatever the reply holds.
  if (!version.empty()) version_ = version;
  Stanza result("iq");
  result.setAttribute("type", "result").setAttribute("id", iq.id());
  (void)client_.send(std::move(result));  // an answer the server does not acknowledge to anyone
  save();
  if (onChange_) onChange_();
}

void XmppRoster::applyItem(const xmlNode* node) {
  auto jid = Jid::parse(Stanza::attributeOf(node, "jid"));
  if (!jid) return;
  std::string bare = jid->bare();
  std::string subscription = Stanza::attributeOf(node, "subscription");
  if (subscription == "remove") {
    items_.erase(bare);
    return;
  }
  RosterItem item{bare, Stanza::attributeOf(node, "name"), subscription.empty() ? "none" : subscription, {}};
  for (xmlNodePtr group : Stanza::childrenOf(node, "group")) item.groups.push_back(Stanza::textOf(group));
  // Replaces the entire entry: a name or group absent from the new item is lost, not merged.
  items_[bare] = std::move(item);
}

void XmppRoster::onPresence(const Stanza& presence) {
  auto from = Jid::parse(presence.from());
  if (!from) return;
  std::string bare = from->bare();
  std::string type = presence.type();
  if (type.empty()) {
    available_[bare].insert(from->resource());
  } else if (type == "unavailable") {
    // With "phone" and "laptop" online, "phone" leaving keeps "laptop". The last one leaving keeps
    // an empty set, which reads the same as an unknown contact.
    available_[bare].erase(from->resource());
  } else if (type == "subscribe") {
    auto it = items_.find(bare);
    // "to", "from" and "both" are accepted at once; "none" goes to the handler like a stranger, or
    // is dropped if no handler is set.
    if (it != items_.end() && it->second.subscription != "none") {
      Stanza answer("presence");
      answer.setAttribute("to", bare).setAttribute("type", "subscribed");
      (void)client_.send(std::move(answer));  // settled by the contact's own presence
    } else if (onRequest_) {
      onRequest_(bare);
    }
  }
}

void XmppRoster::load() {
  if (storageFile_.empty()) return;
  auto text = fs::readFile(storageFile_);
  // The file is the client's own, but read as outside input: a damaged or
  // planted one too deep for the parser is left unread.
  if (!text || jsonOutOfBounds(*text)) return;
  // Exceptions are off: malformed text gives a discarded value, which fails the object check and
  // leaves list and version empty.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return;
  version_ = json.value("version", "");
  for (const auto& entry : json.value("items", nlohmann::json::array())) {
    RosterItem item{entry.value("jid", ""), entry.value("name", ""), entry.value("subscription", "none"),
                    entry.value("groups", std::vector<std::string>{})};
    if (!item.jid.empty()) items_[item.jid] = std::move(item);
  }
}

void XmppRoster::save() const {
  if (storageFile_.empty()) return;
  nlohmann::json items = nlohmann::json::array();
  for (const auto& [jid, item] : items_)
    items.push_back({{"jid", item.jid}, {"name", item.name}, {"subscription", item.subscription}, {"groups", item.groups}});
  // Version and items share one file, so they cannot be stored out of step.
  nlohmann::json json = {{"version", version_}, {"items", items}};
  (void)fs::makeDir(fs::parentDir(storageFile_));
  // A roster that could not be written is fetched whole at the next session.
  (void)fs::writeFileAtomic(storageFile_, json.dump(), 0600);
}

}  // namespace platform
