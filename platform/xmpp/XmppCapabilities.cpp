/*
 * Maintains two tables for XEP-0115: one maps a full JID to the hash it last announced, the other
 * maps a hash to its verified features, so a feature lookup takes two steps. Incoming stanzas
 * arrive through the handler registered with the client; a presence fills the first table and may
 * start a query, whose checked reply fills the second and rewrites the JSON file. The same hash
 * function produces the client's own announcement and checks what contacts answer. Construction
 * completes the feature list, hashes it and loads the file before stanzas are handled.
 */
#include "platform/xmpp/XmppCapabilities.h"

#include <algorithm>
#include <tuple>
#include <nlohmann/json.hpp>

#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/JsonBounds.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform {

XmppCapabilities::XmppCapabilities(XmppClient& client, std::string node, std::vector<DiscoIdentity> identities,
                                   std::vector<std::string> features, std::string storageFile)
    : client_(client),
      node_(std::move(node)),
      identities_(std::move(identities)),
      features_(std::move(features)),
      storageFile_(std::move(storageFile)) {
  // Both namespaces must be in the list before it is hashed, because discovery replies list the
  // same features and the receiver recomputes the hash from them.
  for (const char* own : {kNsDiscoInfo, kNsCaps})
    if (std::find(features_.begin(), features_.end(), own) == features_.end()) features_.push_back(own);
  ver_ = verification(identities_, features_);
  // Loaded before the handler is registered, so hashes already in the file cause no new query.
  load();
  handler_ = client_.addHandler([this](const Stanza& stanza) { return onStanza(stanza); });
}

// Takes both lists by value: sorting makes the result independent of the caller's order and leaves
// the caller's lists as they were.
std::string XmppCapabilities::verification(std::vector<DiscoIdentity> identities, std::vector<std::string> features) {
  std::sort(identities.begin(), identities.end(), [](const DiscoIdentity& a, const DiscoIdentity& b) {
    return std::tie(a.category, a.type, a.lang, a.name) < std::tie(b.category, b.type, b.lang, b.name);
  });
  std::sort(features.begin(), features.end());
  std::string s;
  // Empty fields keep their slashes: identity client, phone, no lang, name App with features b and
  // a gives "client/phone//App<a<b<".
  for (const auto& i : identities) s += i.category + "/" + i.type + "/" + i.lang + "/" + i.name + "<";
  for (const auto& f : features) s += f + "<";
  // Chat runs on libstrophe, which brought OpenSSL: this finds it loaded.
  const auto& ssl = openSslLibrary();
  if (!ssl) return "";
  unsigned char digest[SHA_DIGEST_LENGTH];
  (*ssl)->SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), digest);
  return base64Encode(std::string_view(reinterpret_cast<char*>(digest), SHA_DIGEST_LENGTH));
}

void XmppCapabilities::decorate(Stanza& presence) const {
  xmlNodePtr c = presence.addChild("c", kNsCaps);
  Stanza::setAttributeOf(c, "hash", "sha-1");
  Stanza::setAttributeOf(c, "node", node_);
  Stanza::setAttributeOf(c, "ver", ver_);
}

// Returns nullopt while the JID has announced no hash or its hash is unverified; an empty vector
// means a verified answer without features.
std::optional<std::vector<std::string>> XmppCapabilities::features(const std::string& fullJid) const {
  auto jid = jids_.find(fullJid);
  if (jid == jids_.end()) return std::nullopt;
  auto known = known_.find(jid->second);
  if (known == known_.end()) return std::nullopt;
  return known->second;
}

// Returning true marks the stanza as taken, so XmppClient stops offering it; a presence returns
// false because other handlers need it too.
bool XmppCapabilities::onStanza(const Stanza& stanza) {
  if (stanza.name() == "iq" && stanza.type() == "get" && stanza.child("query", kNsDiscoInfo)) {
    answerDiscovery(stanza);
    return true;
  }
  if (stanza.name() == "presence" && stanza.type().empty()) {
    if (xmlNodePtr c = stanza.child("c", kNsCaps)) onCapsPresence(stanza, c);
  }
  return false;
}

void XmppCapabilities::answerDiscovery(const Stanza& iq) {
  std::string node = Stanza::attributeOf(iq.child("query", kNsDiscoInfo), "node");
  Stanza reply("iq");
  reply.setAttribute("id", iq.id());
  if (!iq.from().empty()) reply.setAttribute("to", iq.from());
  // A request may name no node or exactly the announced node#ver; another value, such as an
  // outdated hash, gets item-not-found.
  if (!node.empty() && node != node_ + "#" + ver_) {
    reply.setAttribute("type", "error");
    xmlNodePtr error = reply.addChild("error");
    Stanza::setAttributeOf(error, "type", "cancel");
    reply.addChild("item-not-found", "urn:ietf:params:xml:ns:xmpp-stanzas", error);
  } else {
    reply.setAttribute("type", "result");
    xmlNodePtr query = reply.addChild("query", kNsDiscoInfo);
    if (!node.empty()) Stanza::setAttributeOf(query, "node", node);
    for (const auto& i : identities_) {
      xmlNodePtr identity = reply.addChild("identity", {}, query);
      Stanza::setAttributeOf(identity, "category", i.category);
      Stanza::setAttributeOf(identity, "type", i.type);
      if (!i.name.empty()) Stanza::setAttributeOf(identity, "name", i.name);
      if (!i.lang.empty()) Stanza::setAttributeOf(identity, "xml:lang", i.lang);
    }
    for (const auto& f : features_) Stanza::setAttributeOf(reply.addChild("feature", {}, query), "var", f);
  }
  (void)client_.send(std::move(reply));  // an answer; its acknowledgement concerns nobody
}

void XmppCapabilities::onCapsPresence(const Stanza& presence, const xmlNode* c) {
  // Hashed capabilities only: the legacy form names no hash.
  if (Stanza::attributeOf(c, "hash") != "sha-1") return;
  std::string ver = Stanza::attributeOf(c, "ver");
  std::string node = Stanza::attributeOf(c, "node");
  std::string from = presence.from();
  if (ver.empty() || from.empty()) return;
  // Recorded before the hash is known, so all JIDs sharing it gain their features once one answer
  // is verified.
  jids_[from] = ver;
  if (known_.count(ver) || asking_[ver]) return;
  asking_[ver] = true;
  Stanza iq("iq");
  iq.setAttribute("type", "get").setAttribute("to", from);
  xmlNodePtr query = iq.addChild("query", kNsDiscoInfo);
  Stanza::setAttributeOf(query, "node", node + "#" + ver);
  // The callback also runs on error or timeout, and clears the asking mark first, so a later
  // presence with this hash can ask again.
  client_.sendIq(std::move(iq), [weak = weakFactory_.weak(), ver](Result<Stanza> reply) {
    XmppCapabilities* self = weak.get();
    if (!self) return;
    self->asking_.erase(ver);
    if (!reply) return;
    xmlNodePtr query = reply->child("query", kNsDiscoInfo);
    std::vector<DiscoIdentity> identities;
    std::vector<std::string> features;
    for (xmlNodePtr i : Stanza::childrenOf(query, "identity")) {
      // libxml2 returns an allocated copy, or null without a language; it is copied into the
      // identity before being freed.
      xmlChar* lang = xmlNodeGetLang(i);
      identities.push_back({Stanza::attributeOf(i, "category"), Stanza::attributeOf(i, "type"),
                            lang ? reinterpret_cast<const char*>(lang) : "", Stanza::attributeOf(i, "name")});
      xmlFree(lang);
    }
    for (xmlNodePtr f : Stanza::childrenOf(query, "feature")) features.push_back(Stanza::attributeOf(f, "var"));
    // An answer that does not hash to the announced value is not kept.
    if (verification(identities, features) != ver) return;
    self->known_[ver] = std::move(features);
    self->save();
  });
}

void XmppCapabilities::load() {
  if (storageFile_.empty()) return;
  auto text = fs::readFile(storageFile_);
  // The file is the client's own, but read as outside input: a damaged or
  // planted one too deep for the parser is left unread.
  if (!text || jsonOutOfBounds(*text)) return;
  // With exceptions off, malformed text yields a discarded value, which fails the object test and
  // leaves the table empty.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return;
  for (const auto& [ver, features] : json.items())
    if (features.is_array()) known_[ver] = features.get<std::vector<std::string>>();
}

void XmppCapabilities::save() const {
  if (storageFile_.empty()) return;
  // Writes the whole table, including entries loaded earlier, as one object keyed by hash.
  nlohmann::json json(known_);
  (void)fs::makeDir(fs::parentDir(storageFile_));
  // Unwritten capabilities are asked for again; nothing depends on the file.
  (void)fs::writeFileAtomic(storageFile_, json.dump(), 0600);
}

}  // namespace platform
