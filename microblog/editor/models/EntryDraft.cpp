/*
 * Keeps the state of one entry while it is written or edited, and turns it into a server write.
 * The constructor takes over an existing entry when editing and notes the starting text, mood and
 * pictures, against which leavingAsks() later compares. save() opens an attempt: pictures without
 * an id are uploaded and then registered, and sendIfComplete() holds the write back until no
 * picture lacks an id. If an earlier write's fate is unknown, the day is fetched before anything
 * is sent again. saving_ and saveSent_ guard the attempt, and finish() clears both before it
 * reports the outcome.
 */
#include "microblog/editor/models/EntryDraft.h"

#include <algorithm>
#include <cstdio>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/RichText.h"

namespace nimbra::microblog {

using platform::Error;
using platform::Point;
using platform::Rect;
using platform::Result;
using platform::Value;

namespace {

// Empty items are kept, because applyPreset() uses an item's index as its place: "12,,34" gives
// "12", "" and "34". An empty text gives one empty item, not an empty list.
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

std::string joinNonEmpty(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ",";
    out += part;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The strip

Rect StripPlaces::tileFrame(size_t place) {
  // A tile that ends exactly at kWidth stays in the first row; the next one moves back by the full
  // width and down one tile. The wrap happens once, so places are expected to fit two rows.
  Rect frame(static_cast<double>(place) * kTile, 0, kTile, kTile);
  if (frame.maxX() > kWidth) {
    frame.origin.x -= kWidth;
    frame.origin.y += kTile;
  }
  return frame;
}

// The button stands 10 to the right of the last tile. When that tile exactly fills the first row,
// the button opens the second row instead. Without a last place the strip is empty and it takes
// the first spot.
Point StripPlaces::plusOrigin(std::optional<size_t> lastPlace) {
  if (!lastPlace) return Point(10, 10);
  const Rect tile = tileFrame(*lastPlace);
  if (tile.minY() > 0) return Point(tile.maxX() + 10, 74);
  if (tile.maxX() != kWidth) return Point(tile.maxX() + 10, 10);
  return Point(10, 74);
}

// ---------------------------------------------------------------------------
// Making

EntryDraft::EntryDraft(EntryKind kind, Status status) : kind_(kind), status_(std::move(status)) {
  // The preset has to come before the start values are noted, or an edit would count as changed
  // the moment it opens.
  if (kind_ == EntryKind::Edit) applyPreset();
  startText_ = text;
  startMood_ = moodid_;
  startPictures_ = pictureKey();
}

// Names the pictures in order, for comparison only: a kept picture 7 and an added one with serial
// 3 give "7,+3,". Added pictures go by serial because their id is filled in during a save, which
// must not look like a change by the user.
std::string EntryDraft::pictureKey() const {
  std::string key;
  for (const DraftPicture& p : pictures_) key += (p.kept ? p.imageid : "+" + std::to_string(p.serial)) + ",";
  return key;
}

// Compares values instead of noting that something was touched, so text typed and deleted again,
// or a picture added and removed, does not ask. The draft starts without a location, so having one
// is a change in itself.
bool EntryDraft::leavingAsks() const {
  return text != startText_ || moodid_ != startMood_ || pictureKey() != startPictures_ || !location_.empty();
}

std::string EntryDraft::editableText(const Value& contents) {
  // The plain text when the server sends one, else the text of the markup
  // (line breaks kept, entities read as the characters they name).
  std::string text = platform::stringOf(contents, "textstr");
  if (text.empty()) text = platform::RichText::parse(platform::stringOf(contents, "htmlstr")).plainText;
  // The line a new entry's save ends with is the client's own, not the
  // user's, and so are the blank lines before it.
  text = platform::replaceAll(text, "</br>", "");
  // Non-breaking spaces become plain ones before the trim below, which looks at single bytes and
  // would not recognise them. For example, "Hi\n</br>" has lost its marker by now and the trim
  // leaves "Hi".
  text = platform::replaceAll(text, "\u00A0", " ");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

void EntryDraft::applyPreset() {
  const Value& contents = status_.contents;
  if (!contents.is_object()) return;
  startedFromEntry_ = true;
  text = editableText(contents);
  // The entry keeps its mood unless the user changes it.
  if (const std::string mood = platform::stringOf(status_.appItemVo, "id"); !mood.empty()) moodid_ = mood;
  // Every picture the entry has: the limit is for adding pictures, and an
  // edit sends back every id it was given.
  const std::vector<std::string> ids = splitAtCommas(platform::stringOf(contents, "imageids"));
  // With "12,,34" the pictures get places 0 and 2, and the gap at 1 remains.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].empty() || ids[i] == "(null)") continue;
    DraftPicture picture;
    picture.imageid = ids[i];
    picture.kept = true;
    // An empty item keeps its place: the pictures after it stay where the
    // entry's list puts them.
    picture.place = i;
    picture.serial = nextSerial_++;
    // Places rise along the list, which is why looking at the last picture is enough to tell
    // whether one lies beyond the strip.
    pictures_.push_back(std::move(picture));
  }
  // Places beyond the strip's two rows are laid again from the first.
  if (!pictures_.empty() && pictures_.back().place >= kMaxPictures)
    for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i].place = i;
}

// ---------------------------------------------------------------------------
// Pictures

Result<void> EntryDraft::addPicture(const platform::Image::Ptr& image) {
  if (!image || image->size().width <= 0 || image->size().height <= 0)
    return Error(Error::Code::RefusedInput, platform::localizedString("The picture could not be read"));
  if (isFull())
    return Error(Error::Code::RefusedInput, platform::localizedString("Only") + std::to_string(kMaxPictures) +
                                                platform::localizedString("is permitted"));
  DraftPicture picture;
  picture.image = image;
  // Counts on from the last place, not from the number of pictures, so a gap stays open: after
  // places 0 and 2 comes 3.
  picture.place = pictures_.empty() ? 0 : pictures_.back().place + 1;
  // Gaps can use up the places before the pictures do. Closing them makes room: pictures at 0 and
  // kMaxPictures - 1 move to 0 and 1, and the new one gets 2.
  if (picture.place >= kMaxPictures) {
    for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i].place = i;
    picture.place = pictures_.size();
  }
  picture.serial = nextSerial_++;
  pictures_.push_back(std::move(picture));
  return {};
}

// Indexes and places shift here, but serials do not, so upload answers still find the right
// picture. The badges go even when the index is out of range.
void EntryDraft::removePicture(size_t index) {
  badgesShown_ = false;
  if (index >= pictures_.size()) return;
  pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i].place = i;
  // A picture that went while the save waited for it no longer holds it up.
  if (saving_) sendIfComplete();
}

// Changes only what is shown. A kept picture already has an id, so giving it an image does not
// make uploadMissing() send it.
void EntryDraft::setPictureImage(size_t index, const platform::Image::Ptr& image) {
  if (index < pictures_.size() && image) pictures_[index].image = image;
}

std::string EntryDraft::pictureURL(size_t index) const {
  if (index >= pictures_.size() || pictures_[index].imageid.empty()) return "";
  return HttpTool::getBaseURLSring() + kPicturePath + pictures_[index].imageid;
}

// True only when the strip has just opened with no pictures in it; hiding it gives false.
bool EntryDraft::toggleStrip() {
  stripShown_ = !stripShown_;
  return stripShown_ && pictures_.empty();
}

// The limit is checked first, so a full draft answers LimitReached whatever index was chosen.
SourceAction EntryDraft::sourceAnswer(int index, bool cameraAvailable) const {
  if (isFull()) return SourceAction::LimitReached;
  if (index == 0) return SourceAction::Library;
  if (index == 1) return cameraAvailable ? SourceAction::Camera : SourceAction::NoCamera;
  return SourceAction::None;
}

// ---------------------------------------------------------------------------
// Position

std::string EntryDraft::positionWords() const {
  switch (positionState_) {
    case PositionState::Idle: return platform::localizedString("Keyin Location");
    case PositionState::Positioning: return platform::localizedString("Positioning");
    case PositionState::Found: return locationText_;
    case PositionState::Failed: return platform::localizedString("Positioning failure, please try again");
    case PositionState::Repositioning: return platform::localizedString("Repositioning");
  }
  return "";
}

// Only an idle position with services on starts a search. Found and Failed keep their state until
// sheetAnswer() decides, and taps during a running search do nothing, so it is not started twice.
PositionAction EntryDraft::tapPosition(bool servicesOn) {
  if (!hasPositionButton()) return PositionAction::None;
  switch (positionState_) {
    case PositionState::Idle:
      if (!servicesOn) return PositionAction::ServicesOff;
      positionState_ = PositionState::Positioning;
      return PositionAction::Start;
    case PositionState::Found:
    case PositionState::Failed: return PositionAction::OpenSheet;
    default: return PositionAction::None;
  }
}

// Stores the converted position, not the raw one, as "latitude,longitude" with six decimals, so
// 39.9 is written "39.900000". The state stays as it is until the address answer or a failure
// arrives.
platform::LocationCoordinate EntryDraft::fix(const Coordinate& wgs84) {
  const Coordinate mars = WorkCenterUtility::transformToMars(wgs84);
  char text[64];
  std::snprintf(text, sizeof text, "%f,%f", mars.latitude, mars.longitude);
  location_ = text;
  return platform::LocationCoordinate{mars.latitude, mars.longitude};
}

void EntryDraft::addressFound(const std::string& address) {
  // A clear position is not brought back by an answer still on its way.
  if (positionState_ == PositionState::Idle) return;
  locationText_ = address;
  positionState_ = PositionState::Found;
}

void EntryDraft::positionFailed() {
  if (positionState_ == PositionState::Idle) return;
  positionState_ = PositionState::Failed;
}

// Searching again keeps the old position and its words until new ones replace them. Clearing goes
// back to Idle, the state in which addressFound() and positionFailed() ignore late answers.
PositionAction EntryDraft::sheetAnswer(int index) {
  if (index == 0) {
    positionState_ = PositionState::Repositioning;
    return PositionAction::Start;
  }
  if (index == 1) {
    positionState_ = PositionState::Idle;
    location_.clear();
    locationText_.clear();
    return PositionAction::Stop;
  }
  return PositionAction::None;
}

// ---------------------------------------------------------------------------
// Saving

std::string EntryDraft::escapedText(const std::string& text) {
  return escapeMarkup(text);
}

BlogOperation EntryDraft::saveOperation() const {
  const auto& login = Session::current().login();
  BlogOperation op(kind_ == EntryKind::Edit ? "updateBlog" : "saveBlog");
  op.field("userid", login.resultServerCurrentId());
  op.field("workdate", workdate());
  // Built from a copy: the text on the screen stays as typed.
  op.field("content", escapedText(text) + (kind_ == EntryKind::New ? "\n</br>" : ""));
  op.field("moodid", moodid_);
  // Kept ids go first, in list order, followed by the added ones in the order their registrations
  // were answered. With 7 kept, and two added pictures of which the second was answered first as 8
  // and the other as 9, the field is "7,8,9".
  std::vector<std::string> ids;
  for (const DraftPicture& p : pictures_)
    if (p.kept) ids.push_back(p.imageid);
  // Pointers into pictures_ hold here because nothing changes the list before they are used.
  std::vector<const DraftPicture*> fresh;
  for (const DraftPicture& p : pictures_)
    if (!p.kept && !p.imageid.empty()) fresh.push_back(&p);
  std::sort(fresh.begin(), fresh.end(), [](auto* a, auto* b) { return a->answered < b->answered; });
  for (const DraftPicture* p : fresh) ids.push_back(p->imageid);
  op.field("imageids", joinNonEmpty(ids));
  std::string location;
  // The address follows the coordinates after a comma, as in "39.900000,116.400000,address".
  // Without a position the field is still sent, but empty.
  if (hasPositionButton() && !location_.empty()) location = location_ + "," + locationText_;
  op.field("location", location);
  if (kind_ == EntryKind::Edit) {
    op.field("blogid", status_.Id);
    op.field("discussid", status_.Id);
  }
  return op;
}

// Empty text is refused before a running save is noticed, and neither refusal changes any state.
// Text made only of spaces is not empty here.
EntryDraft::SaveStart EntryDraft::save() {
  if (text.empty()) return SaveStart::EmptyText;
  if (saving_) return SaveStart::Busy;
  saving_ = true;
  saveSent_ = false;
  if (onSavingChanged) onSavingChanged();
  uploadMissing();
  // Sends at once when no picture is missing an id. Otherwise it returns quietly and registered()
  // calls it again after each successful answer.
  sendIfComplete();
  return SaveStart::Started;
}

// Answers carry a serial, not an index or pointer, since the list may have shifted or moved in
// memory meanwhile. Null means the picture was removed.
DraftPicture* EntryDraft::bySerial(uint64_t serial) {
  for (DraftPicture& p : pictures_)
    if (p.serial == serial) return &p;
  return nullptr;
}

void EntryDraft::uploadMissing() {
  // Collected first, so that the upload loop does not walk pictures_ while an answer may be
  // changing it. onItsWay keeps a later save from uploading a picture whose earlier upload is
  // still running.
  std::vector<std::pair<uint64_t, platform::Image::Ptr>> missing;
  for (DraftPicture& p : pictures_)
    if (p.imageid.empty() && !p.onItsWay && p.image) {
      p.onItsWay = true;
      missing.emplace_back(p.serial, p.image);
    }
  for (const auto& [serial, image] : missing)
    server_.upload(image, [this, serial = serial](const Result<UploadedFile>& r) { uploaded(serial, r); });
}

void EntryDraft::uploaded(uint64_t serial, const Result<UploadedFile>& result) {
  if (!result) {
    // Clearing the mark lets the next save upload this picture again. On success it stays set
    // until registered() has the answer, as the picture has no id before that.
    if (DraftPicture* p = bySerial(serial)) p->onItsWay = false;
    return fail(Outcome::Kind::UploadFailed, result.error().message());
  }
  server_.registerPicture(*result, [this, serial](const Result<std::string>& r) { registered(serial, r); });
}

void EntryDraft::registered(uint64_t serial, const Result<std::string>& result) {
  DraftPicture* picture = bySerial(serial);
  if (picture) picture->onItsWay = false;
  if (!result) return fail(Outcome::Kind::UploadFailed, result.error().message());
  if (picture) {
    picture->imageid = *result;
    // The rising count records the order of answers, by which saveOperation() sorts the added
    // pictures.
    picture->answered = ++answers_;
  }
  sendIfComplete();
}

// A new entry's day is read afresh at each call, so send() notes the day it used in sentDay_ for a
// later look.
std::string EntryDraft::workdate() const {
  return kind_ == EntryKind::New ? WorkCenterUtility::getWorkDate() : status_.workdate;
}

void EntryDraft::sendIfComplete() {
  if (!saving_ || saveSent_) return;
  for (const DraftPicture& p : pictures_)
    if (p.imageid.empty()) return;
  // Set before the fetch or the send, so that another answer or a removed picture cannot start a
  // second write in the same attempt.
  saveSent_ = true;
  // An edit replaces the entry's body: sent twice, it is there once. A
  // save into a day adds to it, so after a lost answer the day is looked
  // at first.
  if (kind_ != EntryKind::Edit && write_.unsure())
    return day_.fetch("", sentDay_, [this](const Result<std::optional<Status>>& day) { dayAnswered(day); });
  send();
}

// Decides whether the earlier write arrived. If the day cannot be read, nothing is sent and the
// attempt fails; if the day has no entry or lacks the last sent text, the write goes out again.
void EntryDraft::dayAnswered(const Result<std::optional<Status>>& day) {
  if (!saving_) return;
  if (!day) return fail(Outcome::Kind::AnswerLost, keptUnknownWords() + " " + day.error().message());
  if (*day && entryHoldsText(**day, sentText_)) {
    // The server has the text last sent: that write is done.
    write_.done();
    // Text changed since that write still has to be sent, so only unchanged text ends the attempt
    // here.
    if (text == sentText_)
      return finish(Outcome{Outcome::Kind::Saved, platform::localizedString("Save success"), alreadyKeptWords()});
  }
  send();
}

void EntryDraft::send() {
  BlogOperation operation = saveOperation();
  operation.field(kWriteKeyField, write_.key());
  // Noted before the request goes out, because after a lost answer the next attempt looks for this
  // text on this day, whatever the user has typed since.
  sentText_ = text;
  sentDay_ = workdate();
  server_.save(operation, [this](const Result<void>& r) {
    if (!r) {
      // The error is handed over before unsure() is asked, and that answer separates a write that
      // may have been kept from one that failed.
      write_.ended(r.error());
      if (write_.unsure())
        return fail(Outcome::Kind::AnswerLost, r.error().message() + " " + mayHaveKeptWords());
      return fail(Outcome::Kind::SaveFailed, r.error().message());
    }
    write_.done();
    finish(Outcome{Outcome::Kind::Saved, platform::localizedString("Save success"), ""});
  });
}

void EntryDraft::fail(Outcome::Kind kind, const std::string& reason) {
  // Only the first failure of an attempt is told; later answers of the
  // same attempt still give their pictures ids for the next one.
  if (!saving_) return;
  const char* message = kind == Outcome::Kind::SaveFailed   ? "Save failure"
                        : kind == Outcome::Kind::AnswerLost ? "AnswerLost"
                                                            : "Failed to upload pictures";
  finish(Outcome{kind, platform::localizedString(message), reason});
}

void EntryDraft::finish(const Outcome& outcome) {
  // Both flags are cleared before the callbacks run, so a save() started from one of them is not
  // turned away as Busy.
  saving_ = false;
  saveSent_ = false;
  if (onSavingChanged) onSavingChanged();
  if (onOutcome) onOutcome(outcome);
}

}  // namespace nimbra::microblog
