/*
 * Turns text into chat addresses whose parts are already in prepared form, so that comparing and
 * joining them is plain string work. parse() only splits the text; make() prepares the parts in
 * turn and stops at the first refusal. withResource() also goes through make(), so a new resource
 * meets the same rules.
 */
#include "platform/xmpp/Jid.h"

#include <stringprep.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// The protocol's limit for each part, in bytes after preparation.
constexpr size_t kMaxPartBytes = 1023;

Error refused(std::string message) { return Error(Error::Code::RefusedInput, std::move(message)); }

// Runs one stringprep profile over `part`; `what` names the part in the
// reason ("login", "server name", "resource").
Result<std::string> prepare(std::string_view part, const char* profile, const char* what) {
  char* out = nullptr;
  std::string input(part);
  // The flag makes code points unassigned in the profile's Unicode tables an error instead of
  // letting them through unprepared.
  int rc = stringprep_profile(input.c_str(), &out, profile, STRINGPREP_NO_UNASSIGNED);
  // Takes ownership before the result is looked at, so the buffer is freed on the error return
  // too.
  std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  if (rc != STRINGPREP_OK) {
    return refused(std::string("The ") + what + " \"" + input +
                   "\" holds characters a chat address cannot carry (" + stringprep_strerror(static_cast<Stringprep_rc>(rc)) +
                   ").");
  }
  std::string prepared(out ? out : "");
  if (prepared.size() > kMaxPartBytes)
    return refused(std::string("The ") + what + " is longer than a chat address allows.");
  return prepared;
}

}  // namespace

Result<Jid> Jid::make(std::string_view node, std::string_view domain, std::string_view resource) {
  Jid jid;
  if (!node.empty()) {
    auto n = prepare(node, "Nodeprep", "login");
    if (!n) return n.error();
    // A profile can map characters to nothing: a login made only of soft hyphens comes out empty.
    // Without this test it would silently become the address of the server itself.
    if (n->empty()) return refused("The login is empty once prepared for a chat address.");
    jid.node_ = std::move(*n);
  }
  // A trailing dot names the same host ("example.com." is "example.com").
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  // Tested after the dot is removed, so "." is refused as well.
  if (domain.empty()) return refused("A chat address needs a server name.");
  auto d = prepare(domain, "Nameprep", "server name");
  if (!d) return d.error();
  for (char c : *d) {
    // Nameprep keeps ASCII as it is; these would split or confuse the address.
    if (c == '@' || c == '/' || c == ' ' || c == '\\')
      return refused("The server name \"" + *d + "\" is not a host name.");
  }
  jid.domain_ = std::move(*d);
  if (!resource.empty()) {
    auto r = prepare(resource, "Resourceprep", "resource");
    if (!r) return r.error();
    jid.resource_ = std::move(*r);
  }
  return jid;
}

Result<Jid> Jid::parse(std::string_view text) {
  std::string_view node, rest = text;
  // The slash is looked for first because a resource may itself hold "@" or "/": "room@host/a@b/c"
  // gives node "room", domain "host" and resource "a@b/c".
  size_t slash = rest.find('/');
  std::string_view resource;
  if (slash != std::string_view::npos) {
    resource = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    // make() reads an empty resource as none given, so the dangling slash has to be caught here;
    // the empty node below is the same case.
    if (resource.empty()) return refused("The chat address \"" + std::string(text) + "\" ends in \"/\".");
  }
  size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    node = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (node.empty()) return refused("The chat address \"" + std::string(text) + "\" starts with \"@\".");
  }
  return make(node, rest, resource);
}

std::string Jid::bare() const { return node_.empty() ? domain_ : node_ + "@" + domain_; }

std::string Jid::full() const { return resource_.empty() ? bare() : bare() + "/" + resource_; }

Jid Jid::bareJid() const {
  // Dropping a part leaves the others prepared, so unlike withResource() this cannot fail.
  Jid copy = *this;
  copy.resource_.clear();
  return copy;
}

Result<Jid> Jid::withResource(std::string_view resource) const { return make(node_, domain_, resource); }

}  // namespace platform
