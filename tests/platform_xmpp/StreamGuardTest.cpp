// The stream's bounds on raw bytes: what could make the guard count less
// than libstrophe's parser builds (markup inside quotes, comments, CDATA,
// instructions, bytes split anywhere) and the one place the stream
// restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xmpp/StreamGuard.h"

namespace {

using platform::StreamBounds;
using platform::StreamGuard;
using Verdict = StreamGuard::Verdict;

// The root is left unclosed, so what a case appends becomes its children. The root is no level of
// a stanza: "<m><x><y/></x></m>" after it is three deep, not four.
const std::string kStream =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' version='1.0'>";

// Small bounds, so each case shows its edge.
StreamBounds small() {
  StreamBounds b;
  // Each bound is the last value still allowed: a third level passes and a fourth is refused.
  b.maxDepth = 3;
  // The stanza's own element counts too: two elements with two children each make 1 + 2 + 4 = 7,
  // one too many, though no parent has more than 3 children.
  b.maxElements = 6;
  b.maxChildren = 3;
  // Tags count as well as text: "<m>" and "</m>" take 7 bytes, so 193 of text make exactly 200 and
  // 194 go past.
  b.maxBytes = 200;
  return b;
}

TEST(StreamGuard, CountsWhatTheParserWouldBuildAndNothingElse) {
  struct Case {
    const char* name;
    std::string stanzas;  // after the stream's opening
    Verdict verdict;
  } cases[] = {
      {"three levels", "<m><x><y/></x></m>", Verdict::Fine},
      {"four levels", "<m><x><y><z/></y></x></m>", Verdict::TooDeep},
      {"quoted markup ends no tag", "<m a='/>' b=\"/>\"><x><y><z/></y></x></m>", Verdict::TooDeep},
      {"markup in CDATA, comments and instructions is text",
       "<m><![CDATA[<a><a><a><a>]]><!-- <a><a><a> --><?p <a><a><a>?></m>", Verdict::Fine},
      {"a comment ends at its own end only", "<m><!-- --> <x><y><z/></y></x> --></m>", Verdict::TooDeep},
      {"three children", "<m><a/><a/><a/></m>", Verdict::Fine},
      {"four children", "<m><a/><a/><a/><a>x</a></m>", Verdict::TooManyChildren},
      {"children counted per parent", "<m><a><b/><b/><b/></a><a/></m>", Verdict::Fine},
      {"seven elements", "<m><a><b/><b/></a><a><b/><b/></a></m>", Verdict::TooManyElements},
      {"bounds are per stanza",
       "<m><x><y/></x></m><m><a><b/><b/></a><a><b/></a></m><m><a><b/><b/></a><a><b/></a></m>", Verdict::Fine},
      {"bytes over the bound", "<m>" + std::string(194, 'x') + "</m>", Verdict::TooLarge},
      {"bytes at the bound", "<m>" + std::string(193, 'x') + "</m><m>" + std::string(193, 'x') + "</m>",
       Verdict::Fine},
      {"a tag that never ends", "<m a='" + std::string(300, 'x'), Verdict::TooLarge},
      {"a document type", "<!DOCTYPE m [<!ENTITY a 'b'>]><m/>", Verdict::Declaration},
      {"nothing after the stream's end", "<m/></stream:stream> <m><a><b/></a></m>", Verdict::AfterTheEnd},
      {"stream-level elements are bounded too", "<stream:features><a><b><c/></b></a></stream:features>",
       Verdict::TooDeep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = kStream + c.stanzas;
    StreamGuard whole(small());
    EXPECT_EQ(whole.feed(text), c.verdict);
    // The same bytes a byte at a time: a bound cannot hide in a split.
    StreamGuard split(small());
    Verdict last = Verdict::Fine;
    // Only the last answer is kept, so an early refusal shows here because it stands for the bytes
    // that follow.
    for (char ch : text) last = split.feed(std::string_view(&ch, 1));
    EXPECT_EQ(last, c.verdict);
    if (c.verdict != Verdict::Fine) {
      // passed() counts the bytes let through, so after a refusal it must stay short of the whole
      // text.
      EXPECT_LT(whole.passed(), text.size());
      EXPECT_FALSE(whole.describe(c.verdict).empty());
    }
  }
}

TEST(StreamGuard, TheDeepestRealAttackIsRefusedAtTheBoundWithTheStanzaNamed) {
  std::string text = kStream + "<message>";
  for (int i = 0; i < 90'000; ++i) text += "<a>";
  StreamGuard guard;
  EXPECT_EQ(guard.feed(text), Verdict::TooDeep);
  // The name is that of the top-level element still open, not of the "<a>" that crossed the bound.
  EXPECT_EQ(guard.currentElement(), "message");
  // What passed holds the stanza up to its 64th level and no more.
  EXPECT_EQ(guard.passed(), kStream.size() + 9 + 63 * 3 + 1);
  // An end tag would bring the depth down by one, yet the refusal is not taken back.
  EXPECT_EQ(guard.feed("</a>"), Verdict::TooDeep);  // final
}

TEST(StreamGuard, RestartsOnlyRightAfterASuccess) {
  const std::string success = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
  struct Case {
    const char* name;
    std::string before;
    bool restarts;
  } cases[] = {
      {"after success", success, true},
      {"whitespace after it", success + "\n ", true},
      {"after another element", "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>", false},
      {"an element after it", success + "<m>", false},
      {"text after it", success + "x", false},
      {"inside an element", "<m>" + success, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamGuard guard(small());
    ASSERT_EQ(guard.feed(kStream + c.before), Verdict::Fine);
    EXPECT_EQ(guard.restartAfterSuccess(), c.restarts);
    if (!c.restarts) continue;
    // The new stream opens and its stanzas are counted from its root.
    EXPECT_EQ(guard.feed(kStream + "<m><x><y/></x></m>"), Verdict::Fine);
    // The stanza has closed, so the guard is back at the root although the stream itself is still
    // open.
    EXPECT_TRUE(guard.betweenElements());
    EXPECT_EQ(guard.feed("<m><x><y><z/></y></x></m>"), Verdict::TooDeep);
  }
}

// A router that carves the top-level elements whose start tag names
// "carve", refuses alone those that name "alone", and records what went
// where.
class RecordingRouter : public StreamGuard::Router {
 public:
  // False leaves the verdict to end the stream; true makes the guard skip the element to its end
  // and go on. The tag may be cut short when the bytes run out inside it, so it is searched, not
  // parsed.
  bool refuseAlone(std::string_view startTag, Verdict verdict) override {
    if (startTag.find("alone") == std::string_view::npos) return false;
    passed += "[refused:" + std::to_string(int(verdict)) + "]";
    return true;
  }
  void pass(std::string_view bytes) override { passed += bytes; }
  // True sends the element to carved() instead of pass(). An empty one such as "<iq carve='3'/>"
  // goes to pass() all the same.
  bool carve(std::string_view startTag) override {
    tags.emplace_back(startTag);
    return startTag.find("carve") != std::string_view::npos;
  }
  void carved(std::string_view bytes) override { current += bytes; }
  void carveEnded(Verdict verdict) override {
    // After a refusal, what was collected is not a whole answer, so the verdict's number is
    // recorded in its place.
    answers.push_back(verdict == Verdict::Fine ? current : "refused:" + std::to_string(int(verdict)));
    // Without this, the part of a refused answer would stand in front of the next one, as when
    // tooWide is followed by big.
    current.clear();
    // Where the element stood, what libstrophe gets instead.
    passed += "[stand-in]";
  }
  std::string passed, current;
  std::vector<std::string> tags, answers;
};

TEST(StreamGuard, CarvesTheElementsItIsToldToAndRefusesOnePastTheAnswerBoundsAlone) {
  // Starting from small() keeps depth 3 and 200 bytes for answers too; only width and count are
  // raised.
  StreamBounds answers = small();
  answers.maxChildren = 5;
  answers.maxElements = 9;
  const std::string big = "<iq carve='1'><q><i/><i/><i/><i/><i/></q></iq>";  // 5 children: past the stanza bounds
  // The sixth "<i/>" is the first to break a bound: q then has 6 children against 5, while the
  // elements are 8 of 9. The fourth level, y, comes later, so TooManyChildren is the verdict
  // expected.
  const std::string tooWide = "<iq carve='2'><q><i/><i/><i/><i/><i/><i/><x><y><z/></y></x></q></iq>";
  struct Case {
    const char* name;
    std::string stanzas;
    std::string passed;                // what libstrophe gets
    std::vector<std::string> answers;  // carved, in order
    // What feed() returns: still Fine when the router refuses a stanza alone or a carved answer is
    // refused.
    Verdict verdict;
  } cases[] = {
      {"nothing carved", "<m a='1'>x</m> <m/>", "<m a='1'>x</m> <m/>", {}, Verdict::Fine},
      {"an answer past the stanza bounds read whole, in its place", "<m/>" + big + "<m/>",
       "<m/>[stand-in]<m/>", {big}, Verdict::Fine},
      {"an empty element is passed", "<iq carve='3'/><m/>", "<iq carve='3'/><m/>", {}, Verdict::Fine},
      {"comments and the stream's end are no elements", "<!-- c --><m/></stream:stream>",
       "<!-- c --><m/></stream:stream>", {}, Verdict::Fine},
      {"one past the answer bounds is refused alone, the stream goes on", "<m/>" + tooWide + big + "<m/>",
       "<m/>[stand-in][stand-in]<m/>", {"refused:" + std::to_string(int(Verdict::TooManyChildren)), big},
       Verdict::Fine},
      {"an answer too deep is skipped to its end", "<iq carve='4'><a><b><c><d><e/></d></c></b></a></iq><m/>",
       "[stand-in]<m/>", {"refused:" + std::to_string(int(Verdict::TooDeep))}, Verdict::Fine},
      // Held to its end, so libstrophe gets nothing of the element that
      // ends the stream.
      {"what is not carved keeps the stanza bounds", "<m/><m><a/><a/><a/><a/></m>", "<m/>", {},
       Verdict::TooManyChildren},
      {"a stanza past them may be refused alone, in its place", "<m/><m alone='1'><a/><a/><a/><a/></m><m>x</m>",
       "<m/>[refused:" + std::to_string(int(Verdict::TooManyChildren)) + "]<m>x</m>", {}, Verdict::Fine},
      {"one too deep is skipped to its end", "<m alone='2'><a><b><c><d/></c></b></a></m><m/>",
       "[refused:" + std::to_string(int(Verdict::TooDeep)) + "]<m/>", {}, Verdict::Fine},
      {"one whose start tag breaks the bytes is refused before the tag ends",
       "<m alone='" + std::string(300, 'x') + "'><a/></m><m/>",
       "[refused:" + std::to_string(int(Verdict::TooLarge)) + "]<m/>", {}, Verdict::Fine},
      {"eight in a row, then a text", [] {
         // Together these hold 8 * 33 = 264 bytes and 40 elements, so counts carried from one to
         // the next would refuse the short text at the end.
         std::string eight;
         for (int i = 0; i < 8; ++i) eight += "<m alone='1'><a/><a/><a/><a/></m>";
         return eight + "<m>text</m>";
       }(),
       [] {
         std::string eight;
         for (int i = 0; i < 8; ++i) eight += "[refused:" + std::to_string(int(Verdict::TooManyChildren)) + "]";
         return eight + "<m>text</m>";
       }(),
       {}, Verdict::Fine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = kStream + c.stanzas;
    RecordingRouter whole;
    StreamGuard guard(small(), answers);
    EXPECT_EQ(guard.feed(text, whole), c.verdict);
    EXPECT_EQ(whole.passed, kStream + c.passed);
    EXPECT_EQ(whole.answers, c.answers);
    // A byte at a time: the same, whatever the splits.
    RecordingRouter split;
    StreamGuard bytewise(small(), answers);
    Verdict last = Verdict::Fine;
    // The view is good for one turn of the loop only, so bytes held back for a later call must
    // have been copied.
    for (char ch : text) last = bytewise.feed(std::string_view(&ch, 1), split);
    EXPECT_EQ(last, c.verdict);
    EXPECT_EQ(split.passed, whole.passed);
    EXPECT_EQ(split.answers, whole.answers);
    // No case lists the tags it expects; this checks that carve() is asked about the same start
    // tags whatever the splits.
    EXPECT_EQ(split.tags, whole.tags);
  }
}

}  // namespace
