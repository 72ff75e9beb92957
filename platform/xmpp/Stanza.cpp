/*
 * Builds, reads, copies and writes single XML elements held as libxml2 trees. Each non-empty
 * Stanza owns one document, and the node pointers it hands out belong to that document: they die
 * when it is freed or replaced by assignment, and follow it when it is moved. Instance methods
 * mostly forward to static helpers that accept any node and answer null with an empty value, so
 * lookups can be chained without tests between them. Namespaces are pointers to declarations
 * inside a tree, which is why copying a node needs a further step.
 */
#include "platform/xmpp/Stanza.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <mutex>
#include <utility>

namespace platform {

void initializeXml() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished.
  std::call_once(once, [] { xmlInitParser(); });
}

namespace {

// The result points into `s`. A temporary string is fine as an argument because it lives to the
// end of the full expression that makes the libxml2 call.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

// Gives `node` the namespace `ns`, declared on it unless its parent's
// namespace is already the same.
void placeInNamespace(xmlNodePtr node, std::string_view ns) {
  std::string uri(ns);
  if (uri.empty()) return;
  xmlNodePtr parent = node->parent;
  // A root's parent is the document, which has no namespace field, hence the type test. A prefixed
  // declaration is not shared, since the child would then be written with the prefix: under <a
  // xmlns="u"> a child in "u" declares nothing, under <p:a xmlns:p="u"> it declares xmlns="u".
  if (parent && parent->type == XML_ELEMENT_NODE && parent->ns && str(parent->ns->href) == uri &&
      parent->ns->prefix == nullptr) {
    node->ns = parent->ns;
    return;
  }
  xmlNsPtr decl = xmlNewNs(node, x(uri), nullptr);
  xmlSetNs(node, decl);
}

}  // namespace

Stanza::Stanza(std::string_view name, std::string_view ns) {
  doc_ = xmlNewDoc(x("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc_, nullptr, x(std::string(name)), nullptr);
  xmlDocSetRootElement(doc_, root);
  placeInNamespace(root, ns);
}

Stanza::~Stanza() {
  if (doc_) xmlFreeDoc(doc_);
}

Stanza::Stanza(const Stanza& other) : doc_(other.doc_ ? xmlCopyDoc(other.doc_, 1) : nullptr) {}

Stanza& Stanza::operator=(const Stanza& other) {
  if (this != &other) {
    // The copy is made first and then swapped in, so the old document is freed when `copy` goes
    // out of scope. The prepared value described the old content and is dropped.
    Stanza copy(other);
    std::swap(doc_, copy.doc_);
    prepared_.reset();
  }
  return *this;
}

Stanza::Stanza(Stanza&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), prepared_(std::move(other.prepared_)) {}

Stanza& Stanza::operator=(Stanza&& other) noexcept {
  if (this != &other) {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
    prepared_ = std::move(other.prepared_);
  }
  return *this;
}

Result<Stanza> Stanza::parse(std::string_view xml) {
  // A stanza is a few kilobytes (a card with its photo a few hundred); a
  // larger one is refused before libxml2 sees it, whose length is an int.
  if (xml.size() > kMaxBytes)
    return Error(Error::Code::RefusedInput, "The chat server sent an element of " + std::to_string(xml.size()) +
                                                " bytes, more than the " + std::to_string(kMaxBytes) + " read.");
  // No network, no entity expansion, no DTD: the stream's text is data.
  // Without XML_PARSE_HUGE libxml2 refuses elements nested deeper than 256
  // before its recursion could exhaust the stack, and text nodes over 10 MB.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // No Stanza owns the document yet, so it is freed by hand. Past this test a parsed Stanza has a
  // root.
  if (!doc || !xmlDocGetRootElement(doc)) {
    if (doc) xmlFreeDoc(doc);
    return Error(Error::Code::BadReply, "The chat server sent an element that is not well-formed XML.");
  }
  return Stanza(doc);
}

Stanza Stanza::copyOf(const xmlNode* node) {
  if (!node) return Stanza();
  xmlDocPtr doc = xmlNewDoc(x("1.0"));
  // Copied for the new document, so that nothing in the result refers to the source document,
  // which may be freed first.
  xmlNodePtr copy = xmlDocCopyNode(const_cast<xmlNode*>(node), doc, 1);
  xmlDocSetRootElement(doc, copy);
  // Namespaces declared above the copied node travel with it.
  xmlReconciliateNs(doc, copy);
  return Stanza(doc);
}

xmlNodePtr Stanza::root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

std::string Stanza::name() const { return nameOf(root()); }
std::string Stanza::ns() const { return nsOf(root()); }
std::string Stanza::attribute(std::string_view name) const { return attributeOf(root(), name); }

bool Stanza::hasAttribute(std::string_view name) const {
  xmlNodePtr r = root();
  return r && xmlHasProp(r, x(std::string(name))) != nullptr;
}

Stanza& Stanza::setAttribute(std::string_view name, std::string_view value) {
  setAttributeOf(root(), name, value);
  return *this;
}

Stanza& Stanza::removeAttribute(std::string_view name) {
  if (xmlNodePtr r = root()) {
    // xmlRemoveProp() also frees the attribute, so pointers to it must not be used afterwards.
    if (xmlAttrPtr a = xmlHasProp(r, x(std::string(name)))) xmlRemoveProp(a);
  }
  return *this;
}

std::string Stanza::text() const { return textOf(root()); }

xmlNodePtr Stanza::addChild(std::string_view name, std::string_view ns, xmlNodePtr parent) {
  if (!parent) parent = root();
  if (!parent) return nullptr;
  xmlNodePtr node = xmlNewChild(parent, nullptr, x(std::string(name)), nullptr);
  if (ns.empty()) {
    // An element without a namespace of its own stays in its parent's
    // default namespace, as it reads in the text.
    if (parent->ns && parent->ns->prefix == nullptr) node->ns = parent->ns;
  } else {
    placeInNamespace(node, ns);
  }
  return node;
}

xmlNodePtr Stanza::addTextChild(std::string_view name, std::string_view text, std::string_view ns,
                                xmlNodePtr parent) {
  xmlNodePtr node = addChild(name, ns, parent);
  // Adds the text literally: "a<b&c" is stored as those characters and escaped on writing. Passing
  // it as content to xmlNewChild() would have "&" read as the start of an entity reference.
  if (node) xmlNodeAddContentLen(node, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  return node;
}

xmlNodePtr Stanza::addCopy(const xmlNode* node, xmlNodePtr parent) {
  if (!parent) parent = root();
  if (!parent || !node) return nullptr;
  xmlNodePtr copy = xmlDocCopyNode(const_cast<xmlNode*>(node), doc_, 1);
  xmlAddChild(parent, copy);
  // Has to follow xmlAddChild(), because the search for declarations in scope climbs from the copy
  // through its new parents.
  xmlReconciliateNs(doc_, copy);
  return copy;
}

xmlNodePtr Stanza::child(std::string_view name, std::string_view ns, const xmlNode* parent) const {
  return childOf(parent ? parent : root(), name, ns);
}

std::string Stanza::toString() const { return serialize(root()); }

std::string Stanza::nameOf(const xmlNode* node) { return node ? str(node->name) : std::string(); }

std::string Stanza::nsOf(const xmlNode* node) {
  return node && node->ns ? str(node->ns->href) : std::string();
}

std::string Stanza::attributeOf(const xmlNode* node, std::string_view name) {
  if (!node) return {};
  // Finds attributes without a namespace only, so "lang" does not match xml:lang. An absent
  // attribute gives null, which str() turns into "".
  xmlChar* value = xmlGetNoNsProp(node, x(std::string(name)));
  std::string out = str(value);
  xmlFree(value);
  return out;
}

std::string Stanza::textOf(const xmlNode* node) {
  std::string out;
  if (!node) return out;
  for (const xmlNode* c = node->children; c; c = c->next) {
    // Text inside child elements is left out: <a>x<b>y</b>z</a> gives "xz".
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) out += str(c->content);
  }
  return out;
}

void Stanza::setAttributeOf(xmlNodePtr node, std::string_view name, std::string_view value) {
  // Replaces the value when the attribute exists, so a name does not occur twice.
  if (node) xmlSetProp(node, x(std::string(name)), x(std::string(value)));
}

xmlNodePtr Stanza::childOf(const xmlNode* parent, std::string_view name, std::string_view ns) {
  if (!parent) return nullptr;
  for (xmlNodePtr c = parent->children; c; c = c->next) {
    // The list also holds text and comment nodes, such as the blanks between elements.
    if (c->type != XML_ELEMENT_NODE) continue;
    if (!name.empty() && str(c->name) != name) continue;
    if (!ns.empty() && nsOf(c) != ns) continue;
    return c;
  }
  return nullptr;
}

std::vector<xmlNodePtr> Stanza::childrenOf(const xmlNode* parent, std::string_view name,
                                           std::string_view ns) {
  // The matches are gathered in document order before the caller acts, so it may unlink them one
  // by one, which would break a walk along `next`.
  std::vector<xmlNodePtr> out;
  if (!parent) return out;
  for (xmlNodePtr c = parent->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (!name.empty() && str(c->name) != name) continue;
    if (!ns.empty() && nsOf(c) != ns) continue;
    out.push_back(c);
  }
  return out;
}

std::string Stanza::serialize(const xmlNode* node) {
  if (!node) return {};
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  xmlSaveTree(save, const_cast<xmlNode*>(node));
  // Flushes the output and frees the context. The buffer is complete only after this, so it must
  // not be read earlier.
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return out;
}

}  // namespace platform
