#pragma once
// One XML element of the chat stream as a libxml2 tree: a stanza (message,
// presence, iq) or a stream element. A Stanza owns its document; copies are
// deep. Callers that build or read bodies with libxml2 directly take the
// root node (root()) and use the tree as libxml2 gives it.
//
// Text is serialised compactly, without an XML declaration; a child whose
// namespace differs from its parent's declares it as its default.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

// Sets libxml2 up once for use from several threads (its parser keeps
// global tables); the XMPP client calls it before its thread starts.
void initializeXml();

class Stanza {
 public:
  Stanza() = default;
  // A new element `name`, in namespace `ns` when not empty.
  explicit Stanza(std::string_view name, std::string_view ns = {});
  ~Stanza();
  Stanza(const Stanza& other);
  Stanza& operator=(const Stanza& other);
  Stanza(Stanza&& other) noexcept;
  Stanza& operator=(Stanza&& other) noexcept;

  // The largest element text parse() reads.
  static constexpr size_t kMaxBytes = size_t{16} << 20;
  // Reads one element from its text (namespaces resolved); fails on
  // anything that is not one well-formed element, and refuses text larger
  // than kMaxBytes or nested deeper than libxml2's bound.
  [[nodiscard]] static Result<Stanza> parse(std::string_view xml);
  // A copy of `node` and its subtree.
  static Stanza copyOf(const xmlNode* node);

  bool empty() const { return doc_ == nullptr; }
  xmlNodePtr root() const;

  std::string name() const;
  std::string ns() const;
  // The attribute's value, "" when absent.
  std::string attribute(std::string_view name) const;
  bool hasAttribute(std::string_view name) const;
  Stanza& setAttribute(std::string_view name, std::string_view value);
  Stanza& removeAttribute(std::string_view name);
  // Shortcuts for the attributes every stanza has.
  std::string type() const { return attribute("type"); }
  std::string id() const { return attribute("id"); }
  std::string from() const { return attribute("from"); }
  std::string to() const { return attribute("to"); }

  // The concatenated text directly under the root.
  std::string text() const;

  // Appends an element under `parent` (the root when null) and returns it.
  xmlNodePtr addChild(std::string_view name, std::string_view ns = {}, xmlNodePtr parent = nullptr);
  // The same, holding `text`.
  xmlNodePtr addTextChild(std::string_view name, std::string_view text, std::string_view ns = {},
                          xmlNodePtr parent = nullptr);
  // Appends a copy of `node` (from any document) under `parent`.
  xmlNodePtr addCopy(const xmlNode* node, xmlNodePtr parent = nullptr);

  // The first child element of the root (or of `parent`) named `name`
  // (any name when empty) in namespace `ns` (any when empty), or null.
  xmlNodePtr child(std::string_view name, std::string_view ns = {}, const xmlNode* parent = nullptr) const;

  std::string toString() const;

  // What the stream's preparation (XmppConfig::prepare) made of a received
  // stanza on the stream's thread; null when none was made, and for every
  // stanza built or parsed here. A copy is a new element and has none.
  const std::shared_ptr<const void>& prepared() const { return prepared_; }
  void setPrepared(std::shared_ptr<const void> prepared) { prepared_ = std::move(prepared); }

  // Helpers over any node.
  static std::string nameOf(const xmlNode* node);
  static std::string nsOf(const xmlNode* node);
  static std::string attributeOf(const xmlNode* node, std::string_view name);
  static std::string textOf(const xmlNode* node);
  static void setAttributeOf(xmlNodePtr node, std::string_view name, std::string_view value);
  static xmlNodePtr childOf(const xmlNode* parent, std::string_view name, std::string_view ns = {});
  static std::vector<xmlNodePtr> childrenOf(const xmlNode* parent, std::string_view name = {},
                                            std::string_view ns = {});
  static std::string serialize(const xmlNode* node);

 private:
  explicit Stanza(xmlDocPtr doc) : doc_(doc) {}
  xmlDocPtr doc_ = nullptr;
  std::shared_ptr<const void> prepared_;
};

}  // namespace platform
