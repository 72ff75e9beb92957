/*
 * Follows an XML stream byte by byte without building a tree, and ends it when an element breaks
 * the bounds on depth, parts, children or size. run() gives each byte to step(), whose state
 * outlives the call, so a tag may be split between feeds. With a Router, an element directly under
 * the root is held until its start tag is whole, then carved out or kept to its end and passed.
 * Bytes travel in runs: feed.runStart marks the first one not yet handed on, and flush() delivers
 * the run under the current route.
 */
#include "platform/xmpp/StreamGuard.h"

namespace platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string localName(const std::string& qualified) {
  // "stream:features" gives "features"; a name without a prefix is returned whole.
  size_t colon = qualified.rfind(':');
  return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// Longer names are cut to this many bytes, so a name that never ends cannot fill memory.
constexpr size_t kNameKept = 64;

}  // namespace

StreamGuard::Verdict StreamGuard::fail(Verdict v, size_t at) {
  verdict_ = v;
  // The bytes of the current feed before the offending one.
  passed_ = at;
  return v;
}

StreamGuard::Verdict StreamGuard::feed(std::string_view data) { return run(data, nullptr); }

StreamGuard::Verdict StreamGuard::feed(std::string_view data, Router& router) { return run(data, &router); }

void StreamGuard::flush(std::string_view data, size_t from, size_t to, Router* router) {
  if (!router || from >= to) return;
  const std::string_view bytes = data.substr(from, to - from);
  // The route in force decides where the run goes, so callers flush before they change route_ and
  // then move runStart themselves. Skip and Drop discard the bytes.
  switch (route_) {
    case Route::Pass: router->pass(bytes); break;
    case Route::Hold:
    case Route::Keep: held_.append(bytes); break;
    case Route::Carve: router->carved(bytes); break;
    case Route::Skip:
    case Route::Drop: break;
  }
}

void StreamGuard::passHeld(Router* router) {
  router->pass(held_);
  held_.clear();
  // A large stanza's room is not kept for the small ones after it.
  if (held_.capacity() > (size_t{1} << 20)) std::string().swap(held_);
}

// Decides whether a broken bound costs one element or the whole stream. True means that only the
// element is given up and parsing goes on; on false the caller must fail().
bool StreamGuard::breaks(Verdict v, std::string_view data, size_t at, size_t& runStart, Router* router) {
  if (route_ == Route::Carve) {
    // An answer past its bounds is refused alone: what follows of it is
    // only followed to its end, and the stream goes on after it.
    flush(data, runStart, at, router);
    runStart = at;
    route_ = Route::Skip;
    // Kept until the element ends, when topLevelRouteEnds() tells the router why it was cut short.
    skipped_ = v;
    return true;
  }
  if ((route_ == Route::Hold || route_ == Route::Keep) && router) {
    // A held element has given libstrophe nothing yet: the router may
    // refuse it alone.
    std::string_view tag(held_);
    // Declared outside the branch because `tag` views it until refuseAlone() returns. While on
    // Hold the start tag is unfinished: its beginning may lie in held_ from earlier feeds and the
    // rest in this one, so they are joined. On Keep it is the first heldTag_ bytes of held_.
    std::string partial;
    if (route_ == Route::Hold) {
      partial = held_;
      partial.append(data.substr(runStart, at - runStart));
      tag = partial;
    } else {
      tag = tag.substr(0, heldTag_);
    }
    if (router->refuseAlone(tag, v)) {
      held_.clear();
      runStart = at;
      route_ = Route::Drop;
      return true;
    }
    held_.clear();
  }
  // Bytes already on the Pass route still go out up to the fault, while those of a held element
  // have been discarded.
  if (route_ == Route::Pass) flush(data, runStart, at, router);
  return false;
}

StreamGuard::Verdict StreamGuard::run(std::string_view data, Router* router) {
  // A verdict is final: later feeds get the same answer and none of their bytes pass.
  if (verdict_ != Verdict::Fine) {
    passed_ = 0;
    return verdict_;
  }
  Feed feed{data, 0, router};
  for (size_t i = 0; i < data.size(); ++i) {
    const Verdict v = step(feed, i);
    if (v != Verdict::Fine) return v;
  }
  // An element still on Hold or Keep moves into held_ here, so the next feed can start a new run
  // at 0 and continue it.
  flush(data, feed.runStart, data.size(), router);
  passed_ = data.size();
  return Verdict::Fine;
}

// Called when an element directly under the root has ended, with `i` at its closing '>'. Whatever
// the route was, the stream is back on Pass afterwards.
void StreamGuard::topLevelRouteEnds(Feed& feed, size_t i) {
  switch (route_) {
    case Route::Pass:
      return;
    case Route::Hold:  // an empty element: passed, like the bytes after it
      // held_ contains only what earlier feeds brought. This feed's part stays in the run and goes
      // out later under Pass, so the order is kept.
      passHeld(feed.router);
      break;
    case Route::Keep:  // whole: passed at once
      // The element's last bytes must join held_ before it is passed.
      flush(feed.data, feed.runStart, i + 1, feed.router);
      feed.runStart = i + 1;
      passHeld(feed.router);
      break;
    case Route::Drop:
      feed.runStart = i + 1;
      break;
    case Route::Carve:
      flush(feed.data, feed.runStart, i + 1, feed.router);
      feed.runStart = i + 1;
      feed.router->carveEnded(Verdict::Fine);
      break;
    case Route::Skip:
      feed.runStart = i + 1;
      feed.router->carveEnded(skipped_);
      break;
  }
  route_ = Route::Pass;
}

StreamGuard::Verdict StreamGuard::step(Feed& feed, size_t i) {
  const char c = feed.data[i];
  const bool counting = !skipping();
  // Exactly maxBytes bytes are accepted and the next one breaks the bound. When breaks() saves the
  // stream, the byte is still processed below, because the element has to be followed to its end.
  if (counting && ++bytes_ > limits().maxBytes &&
      !breaks(Verdict::TooLarge, feed.data, i, feed.runStart, feed.router))
    return fail(Verdict::TooLarge, i);
  if (recording_) pending_ += c;
  switch (state_) {
    case State::Text:
      return inText(feed, i, c);
    case State::TagOpen:
      return inTagOpen(feed, i, c);
    case State::StartName:
      if (!isSpace(c) && c != '/' && c != '>') {
        if (name_.size() < kNameKept) name_ += c;
        break;
      }
      // Saved now because nested elements overwrite name_.
      if (depth_ == 2) topName_ = name_;
      state_ = State::StartBody;
      // The character that ends the name already belongs to the body: in <a> the '>' must also
      // close the tag.
      inStartBody(feed, i, c);
      break;
    case State::StartBody:
      inStartBody(feed, i, c);
      break;
    case State::Quoted:
      // Within quotes '>' and '/' mean nothing; otherwise <a b=">"> would seem to end at the first
      // '>'.
      if (c == quote_) state_ = State::StartBody;
      break;
    case State::EndTag:
      if (c == '>') {
        state_ = State::Text;
        // Lowers depth_, so it must run before the test for 1 below, which then means that an
        // element directly under the root has ended. The name in the end tag is not compared; only
        // the depth counts.
        elementClosed();
        if (feed.router && depth_ == 1) topLevelRouteEnds(feed, i);
      }
      break;
    case State::Bang:
      return inBang(feed, i, c);
    case State::Comment:
    case State::CData:
    case State::Instruction:
      inMarkup(c);
      break;
  }
  return Verdict::Fine;
}

StreamGuard::Verdict StreamGuard::inText(Feed& feed, size_t i, char c) {
  if (c == '<') {
    if (rootEnded_) {
      // Hands on what came before the stray '<' and leaves that byte out.
      flush(feed.data, feed.runStart, i, feed.router);
      return fail(Verdict::AfterTheEnd, i);
    }
    state_ = State::TagOpen;
    if (depth_ <= 1) {
      quietSinceLast_ = false;
      recording_ = capture_;
      // step() looked at recording_ before this byte turned it on, so the '<' is put in here.
      // Assigning also clears what a recorded comment left behind.
      if (recording_) pending_.assign(1, '<');
    }
    // A top-level element is held back until its start tag is whole.
    if (feed.router && depth_ == 1) {
      // Text before the '<' leaves under the old route; the '<' is the first byte of the held run.
      flush(feed.data, feed.runStart, i, feed.router);
      feed.runStart = i;
      route_ = Route::Hold;
    }
  } else if (depth_ <= 1 && !isSpace(c)) {
    // Anything but blanks between elements ends the quiet that restartAfterSuccess() asks for.
    quietSinceLast_ = false;
  }
  return Verdict::Fine;
}

StreamGuard::Verdict StreamGuard::inTagOpen(Feed& feed, size_t i, char c) {
  if (c == '/' || c == '?' || c == '!') {
    if (route_ == Route::Hold) {  // not an element: nothing to hold
      // If the '<' was the last byte of the previous feed it sits in held_ and must go out before
      // this feed's bytes.
      passHeld(feed.router);
      route_ = Route::Pass;
    }
  }
  if (c == '/') {
    state_ = State::EndTag;
    return Verdict::Fine;
  }
  if (c == '?') {
    state_ = State::Instruction;
    tail_ = 0;
    return Verdict::Fine;
  }
  if (c == '!') {
    state_ = State::Bang;
    bang_.clear();
    return Verdict::Fine;
  }
  // An element starts here, whatever its name turns out to be: counting at
  // the first character is what keeps a tag that never ends from escaping
  // the bounds.
  if (depth_ >= 1 && !skipping()) {
    if (depth_ == 1) elements_ = 0;
    const StreamBounds& b = limits();
    Verdict broken = Verdict::Fine;
    // depth_ is still the parent's, which equals the new element's level counted from 1 below the
    // root. With maxDepth 3 an element under the root has 1, its child 2 and its grandchild 3; one
    // level further is too deep. The root's own children have no count limit, since a stream may
    // carry elements without end.
    if (depth_ > b.maxDepth) broken = Verdict::TooDeep;
    else if (++elements_ > b.maxElements) broken = Verdict::TooManyElements;
    else if (depth_ >= 2 && ++children_[depth_] > b.maxChildren) broken = Verdict::TooManyChildren;
    if (broken != Verdict::Fine && !breaks(broken, feed.data, i, feed.runStart, feed.router)) return fail(broken, i);
  }
  // Counted while skipping too, as the end of a refused element is found by depth alone.
  ++depth_;
  if (!skipping()) {
    // Left alone while skipping, so a refused element cannot make the vector grow with its depth.
    // The slot is set to 0 because an earlier element at the same depth may have used it.
    if (children_.size() <= depth_) children_.resize(depth_ + 1);
    children_[depth_] = 0;
  }
  name_.assign(1, c);
  selfClosing_ = false;
  state_ = State::StartName;
  return Verdict::Fine;
}

void StreamGuard::inStartBody(Feed& feed, size_t i, char c) {
  if (c == '"' || c == '\'') {
    quote_ = c;
    state_ = State::Quoted;
  } else if (c == '/') {
    selfClosing_ = true;
  } else if (c == '>') {
    state_ = State::Text;
    if (selfClosing_) {
      elementClosed();
      if (feed.router && depth_ == 1) topLevelRouteEnds(feed, i);
    } else {
      startTagClosed(feed, i);
    }
  } else if (!isSpace(c)) {
    // A '/' counts as the closing one only when nothing but blanks stands between it and '>': in
    // <a / b> the b cancels it.
    selfClosing_ = false;
  }
}

void StreamGuard::startTagClosed(Feed& feed, size_t i) {
  if (depth_ == 1) {
    // The stream's root is open: its tag is the unit just read.
    rootTag_ = pending_;
    rootName_ = name_;
    recording_ = false;
    // The root's start tag is not charged to the first element after it.
    bytes_ = 0;
  } else if (depth_ == 2 && route_ == Route::Hold) {
    // The start tag is whole: the element is carved out or passed.
    held_.append(feed.data.substr(feed.runStart, i + 1 - feed.runStart));
    feed.runStart = i + 1;
    if (feed.router->carve(held_)) {
      route_ = Route::Carve;
      feed.router->carved(held_);
      held_.clear();
    } else {
      // Held to its end: passed whole, or refused alone.
      route_ = Route::Keep;
      // Marks where the start tag ends within held_, so that breaks() can still show it to the
      // router after content has been added.
      heldTag_ = held_.size();
    }
  }
}

StreamGuard::Verdict StreamGuard::inBang(Feed& feed, size_t i, char c) {
  bang_ += c;
  static constexpr std::string_view kComment = "--", kCData = "[CDATA[";
  if (bang_ == kComment) {
    state_ = State::Comment;
    tail_ = 0;
  } else if (bang_ == kCData) {
    state_ = State::CData;
    // The text after "<!" is refused at the first character that fits neither opening: "[CD" may
    // still become CDATA, while "D" cannot be either. bang_ therefore stays short.
    tail_ = 0;
  } else if (!kComment.starts_with(bang_) && !kCData.starts_with(bang_)) {
    // breaks() is not asked, so a declaration ends the whole stream even inside an element that
    // could have been refused alone.
    if (route_ == Route::Pass) flush(feed.data, feed.runStart, i, feed.router);
    held_.clear();
    return fail(Verdict::Declaration, i);
  }
  return Verdict::Fine;
}

void StreamGuard::inMarkup(char c) {
  // Holds the last three bytes, so an end mark split between feeds is still found. It starts at 0
  // after the opening, so the dashes of "<!--" do not count towards "-->". An instruction ends
  // with two bytes, hence the shorter mask below.
  tail_ = ((tail_ << 8) | static_cast<unsigned char>(c)) & 0xFFFFFFu;
  const bool over = state_ == State::Comment ? tail_ == (('-' << 16) | ('-' << 8) | '>')
                    : state_ == State::CData ? tail_ == ((']' << 16) | (']' << 8) | '>')
                                             : (tail_ & 0xFFFFu) == (('?' << 8) | '>');
  if (over) {
    state_ = State::Text;
    if (depth_ <= 1) recording_ = false;
  }
}

void StreamGuard::elementClosed() {
  // An end tag with nothing open is libstrophe's parser's to refuse.
  if (depth_ == 0) return;
  --depth_;
  // The depth has just been lowered: 1 means a child of the root ended, 0 the root itself.
  if (depth_ == 1) topLevelEnded();
  if (depth_ == 0) {  // the stream ended
    recording_ = false;
    rootEnded_ = true;
  }
}

void StreamGuard::topLevelEnded() {
  ++ended_;
  lastTop_ = localName(topName_);
  topName_.clear();
  quietSinceLast_ = true;
  bytes_ = 0;
  elements_ = 0;
  if (recording_) element_ = std::move(pending_);
  // Gives the string a known empty state after the move, and drops its content when nothing was
  // recorded.
  pending_.clear();
  recording_ = false;
}

std::string StreamGuard::currentElement() const { return depth_ >= 2 ? localName(topName_) : std::string(); }

bool StreamGuard::restartAfterSuccess() {
  // The new stream may begin only if "success" was the last element and nothing but blanks
  // followed it.
  if (verdict_ != Verdict::Fine || !betweenElements() || !quietSinceLast_ || lastTop_ != "success") return false;
  // The server answers the restart with a new root tag, which at the present depth would be taken
  // for an element inside the old stream. Bounds and the capture setting carry over.
  StreamGuard fresh(bounds_, answerBounds_);
  fresh.capture_ = capture_;
  *this = std::move(fresh);
  return true;
}

std::string StreamGuard::describe(Verdict verdict) const {
  switch (verdict) {
    case Verdict::Fine:
      return "The chat stream is in order.";
    case Verdict::TooDeep:
      return "The chat server sent an element nested deeper than " + std::to_string(bounds_.maxDepth) +
             " levels; the client ended the stream.";
    case Verdict::TooManyElements:
      return "The chat server sent an element of more than " + std::to_string(bounds_.maxElements) +
             " parts; the client ended the stream.";
    case Verdict::TooManyChildren:
      return "The chat server sent an element with more than " + std::to_string(bounds_.maxChildren) +
             " children; the client ended the stream.";
    case Verdict::TooLarge:
      // The shift turns bytes into whole megabytes, rounding down: 16777216 reads as 16.
      return "The chat server sent an element larger than " + std::to_string(bounds_.maxBytes >> 20) +
             " MB; the client ended the stream.";
    case Verdict::Declaration:
      return "The chat server sent a document type declaration, which a chat stream may not carry; the client "
             "ended the stream.";
    case Verdict::AfterTheEnd:
      return "The chat server sent more after it ended the stream; the client ended the connection.";
  }
  return {};
}

std::string StreamGuard::describeStanza(Verdict verdict) const {
  // These are fragments for a caller's sentence, not sentences of their own.
  switch (verdict) {
    case Verdict::TooDeep:
      return "nested deeper than " + std::to_string(bounds_.maxDepth) + " levels";
    case Verdict::TooManyElements:
      return "of more than " + std::to_string(bounds_.maxElements) + " parts";
    case Verdict::TooManyChildren:
      return "with more than " + std::to_string(bounds_.maxChildren) + " children in one element";
    case Verdict::TooLarge:
      return "larger than " + std::to_string(bounds_.maxBytes >> 20) + " MB";
    default:
      return "not readable";
  }
}

std::string StreamGuard::describeAnswer(Verdict verdict) const {
  // Quotes answerBounds_, where describe() quotes bounds_. Verdicts not tied to a bound fall
  // through to describe().
  switch (verdict) {
    case Verdict::TooDeep:
      return "The chat server's answer was nested deeper than " + std::to_string(answerBounds_.maxDepth) +
             " levels; the client did not take it.";
    case Verdict::TooManyElements:
      return "The chat server's answer had more than " + std::to_string(answerBounds_.maxElements) +
             " parts; the client did not take it.";
    case Verdict::TooManyChildren:
      return "The chat server's answer listed more than " + std::to_string(answerBounds_.maxChildren) +
             " entries in one place; the client did not take it.";
    case Verdict::TooLarge:
      return "The chat server's answer was larger than " + std::to_string(answerBounds_.maxBytes >> 20) +
             " MB; the client did not take it.";
    default:
      return describe(verdict);
  }
}

}  // namespace platform
