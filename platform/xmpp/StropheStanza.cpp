#include "platform/xmpp/StropheStanza.h"

#include "platform/xmpp/StropheLibrary.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kNsClient = "jabber:client";

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Text with its line ends as XML reads them: CR LF and a lone CR are LF.
// Null when `text` needs no change (nearly always).
const char* lineEndsRead(const char* text, std::string& out) {
  if (!std::strchr(text, '\r')) return nullptr;
  out.clear();
  for (const char* c = text; *c; ++c) {
    if (*c != '\r') {
      out += *c;
      continue;
    }
    out += '\n';
    if (c[1] == '\n') ++c;
  }
  return out.c_str();
}

// An attribute value as XML reads it: its line ends first, then every
// tab, line feed and carriage return a space. Null when unchanged.
const char* valueRead(const char* value, std::string& out) {
  if (!std::strpbrk(value, "\t\n\r")) return nullptr;
  const char* ends = lineEndsRead(value, out);
  std::string read = ends ? out : std::string(value);
  for (char& c : read)
    if (c == '\t' || c == '\n') c = ' ';
  out = std::move(read);
  return out.c_str();
}

// The element's namespace as libstrophe keeps it; null without one.
const char* nsAttribute(const StropheApi& lib, xmpp_stanza_t* element) {
  return lib.stanza_get_attribute(element, "xmlns");
}

// Gives `node` its attributes and namespace from `element`, whose parent
// in libstrophe's tree is `parent` (null for the stanza itself).
void copyElement(const StropheApi& lib, xmpp_stanza_t* element, xmpp_stanza_t* parent, xmlNodePtr node,
                 std::string& scratch, std::vector<const char*>& attributes) {
  const char* ns = nsAttribute(lib, element);
  bool declares = ns != nullptr;
  if (declares && parent) {
    const char* inherited = nsAttribute(lib, parent);
    declares = !inherited || std::strcmp(inherited, ns) != 0;
  } else if (declares) {
    declares = std::strcmp(ns, kNsClient) != 0;
  }
  if (declares && *ns) {
    node->ns = xmlNewNs(node, x(ns), nullptr);
  } else if (!declares && node->parent && node->parent->type == XML_ELEMENT_NODE) {
    // Every namespace in this tree is a default one: the parent's is the
    // default in scope.
    node->ns = node->parent->ns;
  }
  const int count = lib.stanza_get_attribute_count(element);
  if (count <= 0) return;
  attributes.resize(size_t(count) * 2);
  const int filled = lib.stanza_get_attributes(element, attributes.data(), count * 2);
  for (int i = 0; i + 1 < filled; i += 2) {
    const char* name = attributes[size_t(i)];
    const char* value = attributes[size_t(i) + 1];
    if (!name || !value || std::strcmp(name, "xmlns") == 0) continue;
    const char* read = valueRead(value, scratch);
    xmlNewProp(node, x(name), x(read ? read : value));
  }
}

}  // namespace

Stanza stanzaFromStrophe(xmpp_stanza_t* element) {
  // An element of libstrophe's exists: so does the library.
  const StropheApi& lib = strophe();
  if (!element || !lib.stanza_is_tag(element)) return Stanza();
  const char* name = lib.stanza_get_name(element);
  if (!name || !*name) return Stanza();
  Stanza out(name);
  xmlNodePtr root = out.root();
  // As a parsed document's: its serialisation writes text and attribute
  // values in UTF-8, not as character references.
  if (!root->doc->encoding) root->doc->encoding = xmlStrdup(x("UTF-8"));
  std::string scratch;
  std::vector<const char*> attributes;
  copyElement(lib, element, nullptr, root, scratch, attributes);

  // Depth first without recursion: each level is the element whose
  // children are being copied, its node, and the next child to copy.
  struct Level {
    xmpp_stanza_t* element;
    xmlNodePtr node;
    xmpp_stanza_t* next;
  };
  std::vector<Level> levels;
  levels.push_back({element, root, lib.stanza_get_children(element)});
  while (!levels.empty()) {
    Level& level = levels.back();
    xmpp_stanza_t* child = level.next;
    if (!child) {
      levels.pop_back();
      continue;
    }
    level.next = lib.stanza_get_next(child);
    if (lib.stanza_is_text(child)) {
      const char* text = lib.stanza_get_text_ptr(child);
      if (!text || !*text) continue;
      const char* read = lineEndsRead(text, scratch);
      // xmlAddChild joins it to a text node before it.
      xmlAddChild(level.node, xmlNewDocText(root->doc, x(read ? read : text)));
      continue;
    }
    if (!lib.stanza_is_tag(child)) continue;
    const char* childName = lib.stanza_get_name(child);
    if (!childName || !*childName) continue;
    xmlNodePtr node = xmlNewDocNode(root->doc, nullptr, x(childName), nullptr);
    xmlAddChild(level.node, node);
    xmpp_stanza_t* parent = level.element;
    copyElement(lib, child, parent, node, scratch, attributes);
    // `level` may move with the vector: it is not used past this point.
    levels.push_back({child, node, lib.stanza_get_children(child)});
  }
  return out;
}

}  // namespace platform
