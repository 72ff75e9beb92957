#pragma once
// vCards (XEP-0054) and the avatars they carry (XEP-0153): a contact's card
// fetched on request, the own card published, and avatars kept on disk by
// the SHA-1 of the picture. A contact's presence names its avatar's hash;
// when it differs from the one stored, the card is fetched again and the
// new picture stored, so avatars follow their owners without asking. Use on
// the main thread.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

struct VCard {
  std::string fullName;
  std::string nickname;
  std::string photoType;  // "image/png", ...
  Bytes photo;
};

class XmppVCards {
 public:
  // Avatars and their index live in `avatarDir`.
  XmppVCards(XmppClient& client, std::string avatarDir);
  XmppVCards(const XmppVCards&) = delete;
  XmppVCards& operator=(const XmppVCards&) = delete;

  // The card of `bareJid` ("" for the own card).
  void fetch(const std::string& bareJid, std::function<void(Result<VCard>)> done);
  void publish(const VCard& card, std::function<void(Result<void>)> done);
  // The stored avatar of `bareJid`, when there is one.
  std::optional<std::string> avatarFile(const std::string& bareJid) const;
  // Called when a contact's stored avatar changed.
  void setOnAvatarChange(std::function<void(const std::string& bareJid)> handler) { onAvatar_ = std::move(handler); }

  // The largest avatar taken from a card. Avatars are shown at a few dozen
  // points and kept on disk for every contact; a picture beyond this is
  // refused (the avatar stored before stays), not decoded.
  static constexpr size_t kMaxPhotoBytes = size_t{1} << 20;
  // A card reply read; fails with the reason when its picture does not
  // decode or is larger than kMaxPhotoBytes.
  static Result<VCard> parse(const Stanza& iq);

 private:
  bool onStanza(const Stanza& stanza);
  void storeAvatar(const std::string& bareJid, const VCard& card);
  void loadIndex();
  void saveIndex() const;

  XmppClient& client_;
  std::string dir_;
  std::map<std::string, std::string> hashes_;  // bare JID -> SHA-1 of the stored picture
  std::map<std::string, std::string> pending_;  // bare JID -> hash being fetched
  std::function<void(const std::string&)> onAvatar_;
  Subscription handler_;
  WeakPtrFactory<XmppVCards> weakFactory_{this};
};

}  // namespace platform
