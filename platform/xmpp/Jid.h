#pragma once
// An XMPP address: node "@" domain "/" resource, each part prepared with
// its stringprep profile (nodeprep, nameprep, resourceprep) so that two
// spellings of one account compare equal ("Wang" and "wang" are one node)
// and characters the protocol forbids are refused before anything is sent.
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace platform {

class Jid {
 public:
  Jid() = default;

  // Prepares each part; a refused part fails with the reason in words. The
  // node and the resource may be empty (a server or a bare address); the
  // domain may not.
  [[nodiscard]] static Result<Jid> make(std::string_view node, std::string_view domain,
                                        std::string_view resource = {});
  // "node@domain/resource", "node@domain" or "domain".
  [[nodiscard]] static Result<Jid> parse(std::string_view text);

  const std::string& node() const { return node_; }
  const std::string& domain() const { return domain_; }
  const std::string& resource() const { return resource_; }
  bool empty() const { return domain_.empty(); }

  // "node@domain" (or "domain").
  std::string bare() const;
  // The bare form with "/resource" when there is one.
  std::string full() const;
  // The same address without its resource.
  Jid bareJid() const;
  // The same node and domain with another resource (prepared).
  [[nodiscard]] Result<Jid> withResource(std::string_view resource) const;

  friend bool operator==(const Jid&, const Jid&) = default;

 private:
  std::string node_;
  std::string domain_;
  std::string resource_;
};

}  // namespace platform
