/*
 * Turns the picture hash in a contact's presence into a file on disk, and reads and writes vCards
 * through IQ requests. onStanza compares the announced hash with the stored one and calls fetch
 * when they differ; the reply goes through parse, which bounds and decodes the picture, and then
 * storeAvatar, which writes the file and the index and tells the handler. Two maps carry state
 * between these steps: hashes_ describes the stored pictures and is reloaded from index.json at
 * construction, while pending_ covers requests under way and is not saved.
 */
#include "platform/xmpp/XmppVCards.h"

#include <nlohmann/json.hpp>

#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/JsonBounds.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform {

namespace {
constexpr const char* kNsVCard = "vcard-temp";
constexpr const char* kNsVCardUpdate = "vcard-temp:x:update";

// The digest names the picture's file and is compared as text with the hash in a presence, so its
// letter case matters. Empty when the OpenSSL library is not available.
std::string sha1Hex(const Bytes& bytes) {
  const auto& ssl = openSslLibrary();
  if (!ssl) return "";
  unsigned char digest[SHA_DIGEST_LENGTH];
  (*ssl)->SHA1(bytes.data(), bytes.size(), digest);
  return hexString(Bytes(digest, digest + SHA_DIGEST_LENGTH), false);
}

// Base64 in a vCard may be broken into lines.
std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') out += c;
  return out;
}
}  // namespace

XmppVCards::XmppVCards(XmppClient& client, std::string avatarDir) : client_(client), dir_(std::move(avatarDir)) {
  // The index comes before the handler, so that the first presence is already compared with the
  // stored hashes.
  loadIndex();
  handler_ = client_.addHandler([this](const Stanza& stanza) { return onStanza(stanza); });
}

// A missing PHOTO or an empty BINVAL is no failure: photo stays empty, though photoType may be
// set.
Result<VCard> XmppVCards::parse(const Stanza& iq) {
  xmlNodePtr card = iq.child("vCard", kNsVCard);
  VCard out;
  if (!card) return out;  // no card: an empty one
  out.fullName = Stanza::textOf(Stanza::childOf(card, "FN"));
  out.nickname = Stanza::textOf(Stanza::childOf(card, "NICKNAME"));
  xmlNodePtr photo = Stanza::childOf(card, "PHOTO");
  if (photo) {
    out.photoType = Stanza::textOf(Stanza::childOf(photo, "TYPE"));
    // Blanks go before the size estimate below, which would otherwise count line breaks as picture
    // data.
    std::string encoded = withoutBlanks(Stanza::textOf(Stanza::childOf(photo, "BINVAL")));
    if (!encoded.empty()) {
      // Four characters of Base64 carry three bytes; checked before decoding.
      if (encoded.size() / 4 * 3 > kMaxPhotoBytes + 2)
        return Error(Error::Code::RefusedInput, "The contact's card holds a picture larger than " +
                                                    std::to_string(kMaxPhotoBytes / 1024) + " KB; it was not taken.");
      auto bytes = base64Decode(encoded);
      if (!bytes) return Error(Error::Code::BadReply, "The contact's card holds a picture that cannot be read.");
      // The estimate cannot tell 1048576 bytes from 1048577 or 1048578, so the decoded size
      // decides.
      if (bytes->size() > kMaxPhotoBytes)
        return Error(Error::Code::RefusedInput, "The contact's card holds a picture larger than " +
                                                    std::to_string(kMaxPhotoBytes / 1024) + " KB; it was not taken.");
      out.photo = std::move(*bytes);
    }
  }
  return out;
}

void XmppVCards::fetch(const std::string& bareJid, std::function<void(Result<VCard>)> done) {
  Stanza iq("iq");
  iq.setAttribute("type", "get");
  // Without a "to", the account's own server answers with the user's own card.
  if (!bareJid.empty()) iq.setAttribute("to", bareJid);
  iq.addChild("vCard", kNsVCard);
  // Holds only the callback, and parse is static, so the reply needs nothing of this object.
  client_.sendIq(std::move(iq), [done = std::move(done)](Result<Stanza> reply) {
    if (!reply) {
      // A contact without a card answers item-not-found: an empty card.
      if (reply.error().message().find("item-not-found") != std::string::npos) return done(VCard{});
      return done(reply.error());
    }
    done(parse(*reply));
  });
}

void XmppVCards::publish(const VCard& card, std::function<void(Result<void>)> done) {
  Stanza iq("iq");
  iq.setAttribute("type", "set");
  xmlNodePtr v = iq.addChild("vCard", kNsVCard);
  if (!card.fullName.empty()) iq.addTextChild("FN", card.fullName, {}, v);
  if (!card.nickname.empty()) iq.addTextChild("NICKNAME", card.nickname, {}, v);
  if (!card.photo.empty()) {
    xmlNodePtr photo = iq.addChild("PHOTO", {}, v);
    iq.addTextChild("TYPE", card.photoType, {}, photo);
    iq.addTextChild("BINVAL", base64Encode(card.photo), {}, photo);
  }
  client_.sendIq(std::move(iq), [done = std::move(done)](Result<Stanza> reply) {
    if (!reply) return done(reply.error());
    done(success());
  });
}

std::optional<std::string> XmppVCards::avatarFile(const std::string& bareJid) const {
  auto it = hashes_.find(bareJid);
  if (it == hashes_.end() || it->second.empty()) return std::nullopt;
  std::string path = fs::join(dir_, it->second);
  if (!fs::exists(path)) return std::nullopt;
  return path;
}

bool XmppVCards::onStanza(const Stanza& stanza) {
  // An available presence has no type; others, such as "unavailable" or "subscribe", are passed
  // over.
  if (stanza.name() != "presence" || !stanza.type().empty()) return false;
  xmlNodePtr update = stanza.child("x", kNsVCardUpdate);
  xmlNodePtr photo = Stanza::childOf(update, "photo");
  if (!photo) return false;  // the sender says nothing about its avatar
  auto from = Jid::parse(stanza.from());
  if (!from) return false;
  std::string bare = from->bare();
  std::string hash = Stanza::textOf(photo);
  auto known = hashes_.find(bare);
  // The second test keeps repeated presences, say from two devices of one contact, from requesting
  // the same picture twice while the first request runs.
  if ((known != hashes_.end() && known->second == hash) || pending_[bare] == hash) return false;
  pending_[bare] = hash;
  // The reply may come after this object is gone, hence the weak pointer.
  fetch(bare, [weak = weakFactory_.weak(), bare](Result<VCard> card) {
    XmppVCards* self = weak.get();
    if (!self) return;
    // Cleared before the result is looked at, so that after a failed fetch the next presence
    // naming this hash tries again.
    self->pending_.erase(bare);
    if (card) self->storeAvatar(bare, *card);
  });
  return false;
}

void XmppVCards::storeAvatar(const std::string& bareJid, const VCard& card) {
  // Taken from the bytes received, not from the presence, so the file name always matches the
  // content.
  std::string hash = card.photo.empty() ? std::string() : sha1Hex(card.photo);
  if (!hash.empty()) {
    (void)fs::makeDir(dir_);
    // A picture that could not be written is fetched again at the next presence.
    if (!fs::writeFileAtomic(fs::join(dir_, hash), stringFromBytes(card.photo), 0600)) return;
  }
  // Set only once the file is written, and before the handler runs, so that a handler calling
  // avatarFile gets the new picture.
  hashes_[bareJid] = hash;
  saveIndex();
  if (onAvatar_) onAvatar_(bareJid);
}

void XmppVCards::loadIndex() {
  auto text = fs::readFile(fs::join(dir_, "index.json"));
  // The file is the client's own, but read as outside input: a damaged or
  // planted one too deep for the parser is left unread.
  if (!text || jsonOutOfBounds(*text)) return;
  // With exceptions turned off, malformed text gives a discarded value, which the object test
  // below rejects; the map then stays empty.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return;
  for (const auto& [jid, hash] : json.items())
    if (hash.is_string()) hashes_[jid] = hash.get<std::string>();
}

void XmppVCards::saveIndex() const {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [jid, hash] : hashes_) json[jid] = hash;
  (void)fs::makeDir(dir_);
  // Without the index the avatars are fetched again; nothing is lost.
  (void)fs::writeFileAtomic(fs::join(dir_, "index.json"), json.dump(), 0600);
}

}  // namespace platform
