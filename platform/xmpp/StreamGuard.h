#pragma once
// The bounds of what the chat server may send on one stream, checked on
// the raw bytes before libstrophe's parser sees them (internal).
//
// libstrophe builds every stanza's whole tree and frees and prints it by
// recursion, with nothing to bound either: a stanza nested 90,000 deep runs
// its thread off the stack. This reader never builds anything and never
// recurses: it follows the markup a byte at a time (tags, quoted attribute
// values, comments, CDATA, processing instructions) and counts, for each
// top-level element of the stream (a stanza, or a stream-level element
// such as <stream:features/> or <a/>):
//   - its depth: the stanza is level 1, its children level 2, …
//   - its elements, itself included, and the children of each of them;
//   - its bytes, from its "<" to its last ">" (the stream's own opening
//     tag, and the whitespace between stanzas, are counted the same way
//     until the next top-level element ends).
// A document type declaration is refused outright: a stream may not carry
// one, and it is how entity expansion gets in. So is markup after the
// stream's root closed: a second root would be counted a level short.
//
// It is not a validator: whatever it lets through, libstrophe's parser
// still checks; it only makes sure that what reaches that parser is small
// and shallow whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmpp/Stanza.h"

namespace platform {

struct StreamBounds {
  // Real stanzas nest a dozen levels at most (a message with a form or a
  // published item); the body's own document is read with a bound of 32.
  size_t maxDepth = 64;
  // Each element costs libstrophe a few hundred bytes, so this holds one
  // stanza's tree to some tens of megabytes; the largest real stanza by
  // parts is the room list (2,000 rooms and their members).
  size_t maxElements = 100'000;
  // libstrophe appends a child by walking its parent's list of children,
  // so a parent of n children costs n²/2 steps (80,000 children take 8 s):
  // this keeps the worst stanza near half a second. It is the most members
  // a room may list, and more than the rooms a user may be in.
  size_t maxChildren = 5'000;
  // Pictures and voice clips come inline as Base64: a body document of up
  // to 4 MB is 5.4 MB of text. libstrophe renders what it read for the
  // client, which parses up to Stanza::kMaxBytes: half of that leaves room
  // for the rendering to grow (declared namespaces, escaped characters).
  size_t maxBytes = Stanza::kMaxBytes / 2;
};

class StreamGuard {
 public:
  enum class Verdict { Fine, TooDeep, TooManyElements, TooManyChildren, TooLarge, Declaration, AfterTheEnd };

  explicit StreamGuard(StreamBounds bounds = {}) : bounds_(bounds) {}

  // Reads the next bytes of the stream. Returns Fine, or the first bound
  // broken (then the stream is to be ended, and `passed()` says how many
  // bytes of `data` came before the fault). A fault is final: later calls
  // return it again.
  Verdict feed(std::string_view data);
  size_t passed() const { return passed_; }
  Verdict verdict() const { return verdict_; }

  // The stream restarts (after a SASL success): the next bytes open a new
  // one. Only sound where the old stream stopped: right after a top-level
  // <success/> with nothing but whitespace since, which is where the
  // client's parser restarts; anything else returns false and changes
  // nothing.
  [[nodiscard]] bool restartAfterSuccess();

  // The stream's root is open and no top-level element is under way.
  bool betweenElements() const { return depth_ == 1 && state_ == State::Text; }
  // The local name of the top-level element under way ("" between them).
  std::string currentElement() const;
  // The last top-level element that ended, from its "<" to its ">", when
  // capturing (see capture()).
  const std::string& lastElement() const { return element_; }
  // The opening tag of the stream's root and its qualified name.
  const std::string& rootTag() const { return rootTag_; }
  const std::string& rootName() const { return rootName_; }
  // Keep the text of each top-level element (for the few read before TLS).
  void capture(bool on) { capture_ = on; }
  // How many top-level elements have ended.
  uint64_t elementsEnded() const { return ended_; }

  // Words for a verdict, for the user.
  std::string describe(Verdict verdict) const;

 private:
  enum class State { Text, TagOpen, StartName, StartBody, Quoted, EndTag, Bang, Comment, CData, Instruction };

  Verdict fail(Verdict v, size_t at);
  void elementOpened();
  void elementClosed();
  void topLevelEnded();

  StreamBounds bounds_;
  Verdict verdict_ = Verdict::Fine;
  size_t passed_ = 0;
  State state_ = State::Text;
  size_t depth_ = 0;        // open elements, the stream's root included
  size_t elements_ = 0;     // of the top-level element under way
  // The children of each open element of the top-level element under way,
  // by depth (its own at index 2); never longer than maxDepth + 2.
  std::vector<size_t> children_;
  size_t bytes_ = 0;        // since the last top-level element ended
  char quote_ = 0;
  bool selfClosing_ = false;
  std::string bang_;        // the characters after "<!", up to 7
  unsigned tail_ = 0;       // the last characters of a comment, CDATA or instruction
  std::string name_;        // of the start tag being read (its first 64 characters)
  std::string topName_;     // local name of the top-level element under way
  std::string lastTop_;     // local name of the last top-level element that ended
  bool quietSinceLast_ = false;
  bool rootEnded_ = false;  // the stream's root opened and closed
  bool capture_ = false;
  bool recording_ = false;  // the bytes of the unit under way go to pending_
  std::string element_;
  std::string pending_;     // the captured text under way
  std::string rootTag_, rootName_;
  uint64_t ended_ = 0;
};

}  // namespace platform
