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
//
// Some top-level elements are not for libstrophe at all: the answers the
// client awaits that may be far larger than a stanza (a room list of
// 10,000 rooms, a roster of 100,000 contacts), which libstrophe's tree
// could not hold (see StreamBounds::maxChildren). Fed with a Router, the
// guard holds back each top-level element until it is whole: at its start
// tag it asks the router whether to carve the element out of the stream; a
// carved element's bytes go to the router instead of on, counted against
// the answer bounds, and one that breaks them is refused alone: the rest of
// it is skipped (only its depth followed, to find its end) and the stream
// goes on. Any other element is held back to its end and passed whole, so
// that one breaking the stream's bounds has given libstrophe nothing: the
// router may refuse it alone too (a stanza a peer wrote, which the server
// only forwarded), and it is skipped the same way.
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

// The bounds of an answer carved out of the stream: read by a reader of
// the client's own, element by element without a tree, off the main thread,
// so its children cost nothing each but their bytes. They are sized for
// a large organisation's real answers, not for libstrophe: a room list of
// 100,000 rooms or a room of 100,000 members, a roster of 100,000
// contacts. The bytes bound the text held while it arrives.
inline constexpr StreamBounds kAnswerBounds{
    .maxDepth = 64,
    // 100,000 roster items with a group each, or 10,000 rooms of 200
    // members on average.
    .maxElements = 2'000'000,
    .maxChildren = 100'000,
    // 2,000,000 elements of about 30 bytes each.
    .maxBytes = size_t{64} << 20,
};

class StreamGuard {
 public:
  enum class Verdict { Fine, TooDeep, TooManyElements, TooManyChildren, TooLarge, Declaration, AfterTheEnd };

  // Where the stream's bytes go when elements may be carved out of it.
  // Each call gets the next bytes of its kind in stream order.
  class Router {
   public:
    virtual ~Router() = default;
    // Bytes for libstrophe.
    virtual void pass(std::string_view bytes) = 0;
    // A top-level element's start tag is whole (from its "<" to its ">";
    // not called for an empty element, which is passed): true carves the
    // element out, start tag first, false passes it on.
    virtual bool carve(std::string_view startTag) = 0;
    // The next bytes of the element being carved.
    virtual void carved(std::string_view bytes) = 0;
    // The carved element ended: Fine, or the answer bound it broke (its
    // bytes from that one on were not handed to carved()).
    virtual void carveEnded(Verdict verdict) = 0;
    // A top-level element not carved broke the stream's bounds with
    // `verdict` (`startTag`: its start tag, or as much of it as came; none
    // of it was passed): true refuses it alone, and the rest of it is
    // skipped to its end (whatever the router passes now stands in its
    // place); false ends the stream.
    virtual bool refuseAlone(std::string_view startTag, Verdict verdict) { return false; }
  };

  explicit StreamGuard(StreamBounds bounds = {}, StreamBounds answerBounds = kAnswerBounds)
      : bounds_(bounds), answerBounds_(answerBounds) {}

  // Reads the next bytes of the stream. Returns Fine, or the first bound
  // broken (then the stream is to be ended, and `passed()` says how many
  // bytes of `data` came before the fault). A fault is final: later calls
  // return it again.
  Verdict feed(std::string_view data);
  // The same, handing every byte to `router` (passed, held or carved)
  // instead of saying how many passed: what passed before a fault has
  // been handed on; an element held back when it came is dropped.
  Verdict feed(std::string_view data, Router& router);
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
  // Words for an answer refused alone under the answer bounds.
  std::string describeAnswer(Verdict verdict) const;
  // Words for a stanza refused alone under the stream's bounds: what was
  // wrong with it ("nested deeper than 64 levels").
  std::string describeStanza(Verdict verdict) const;

 private:
  enum class State { Text, TagOpen, StartName, StartBody, Quoted, EndTag, Bang, Comment, CData, Instruction };
  // Where the bytes under way go: on, held (a top-level element's start
  // tag not yet whole, then, not carved, the element to its end), carved
  // out, or skipped (a carved element, or a held one, refused alone).
  enum class Route { Pass, Hold, Keep, Carve, Skip, Drop };
  bool skipping() const { return route_ == Route::Skip || route_ == Route::Drop; }

  // One feed under way: its bytes, where those not yet handed to the
  // router start, and the router (null when there is none).
  struct Feed {
    std::string_view data;
    size_t runStart = 0;
    Router* router = nullptr;
  };
  Verdict run(std::string_view data, Router* router);
  // The byte data[i] read in the state under way; Fine goes on, anything
  // else ends the stream (fail() has recorded it).
  Verdict step(Feed& feed, size_t i);
  Verdict inText(Feed& feed, size_t i, char c);
  Verdict inTagOpen(Feed& feed, size_t i, char c);
  void inStartBody(Feed& feed, size_t i, char c);
  Verdict inBang(Feed& feed, size_t i, char c);
  // The last byte of a comment, a CDATA section or an instruction ends it.
  void inMarkup(char c);
  // The start tag that began the stream, or one of a top-level element
  // (carved out, or held to its end), is whole at data[i].
  void startTagClosed(Feed& feed, size_t i);
  // A top-level element ended at data[i]: its route ends with it.
  void topLevelRouteEnds(Feed& feed, size_t i);
  // The bytes of data[from, to) go where the route under way sends them.
  void flush(std::string_view data, size_t from, size_t to, Router* router);
  // The element held back goes on, whole.
  void passHeld(Router* router);
  // A bound of the element under way is broken at data[at]: the stream
  // ends, or a carved element is refused alone (true: go on).
  bool breaks(Verdict v, std::string_view data, size_t at, size_t& runStart, Router* router);
  Verdict fail(Verdict v, size_t at);
  // The bounds in force: the answer bounds while an element is carved.
  const StreamBounds& limits() const { return route_ == Route::Carve ? answerBounds_ : bounds_; }
  void elementOpened();
  void elementClosed();
  void topLevelEnded();

  StreamBounds bounds_;
  StreamBounds answerBounds_;
  Route route_ = Route::Pass;
  std::string held_;         // the element held back, up to the last chunk
  size_t heldTag_ = 0;       // of which its start tag
  Verdict skipped_ = Verdict::Fine;  // why a carved element is skipped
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
