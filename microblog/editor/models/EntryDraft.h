#pragma once
// What the entry editor holds and decides, without a window: the kind of
// entry (a new one for today, the edit of an entry, the entry of a day
// that has none), the text, the mood, up to nine pictures with their
// server ids and places in the strip, the position with its address, and
// the save road (uploads, registrations, the save's parameters, the
// outcome). NewBlogViewController lays it out and forwards touches.
//
// Invariants of the save road:
// - A picture keeps the id it came with (an edit's pictures, whether or not
//   their image has arrived) or takes the id its registration answers; a
//   save sends every picture still in the strip, kept ids first in strip
//   order, then new ids in the order their registrations answered.
// - The save is sent once every picture has an id, and only then; a retry
//   uploads only the pictures that have none and are not on their way.
// - Every failed step ends the attempt with words for the user; the text is
//   never changed by saving (the sent content is built from a copy).
// - One save at a time: a second press while saving does nothing.
// - The save is a write the user can repeat: it goes under the draft's key
//   (core/RepeatableWrite.h). A save whose answer was lost ends saying the
//   server may have kept it; the next one that adds to its day (a new
//   entry, a missed day's) first asks the server for the day's entry
//   (models/DayEntry.h): holding the text last sent, nothing is sent again
//   and the save is done, the user told it was kept once; otherwise the
//   save goes (a text the user changed since as a write of its own).
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RepeatableWrite.h"
#include "core/text/WorkCenterUtility.h"
#include "microblog/editor/models/EntryServer.h"
#include "microblog/models/DayEntry.h"
#include "microblog/models/HttpTool.h"
#include "microblog/models/Records.h"
#include "platform/base/Result.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace nimbra::microblog {

enum class EntryKind { New = 1, Edit = 2, MissedDay = 3 };

struct DraftPicture {
  platform::Image::Ptr image;  // null while an edited entry's picture loads
  std::string imageid;         // "" until its registration answered
  bool kept = false;           // came with the edited entry
  size_t place = 0;            // its tile's place in the strip
  uint64_t serial = 0;         // tells answers for it apart
  int answered = 0;            // order of its registration's answer
  bool onItsWay = false;       // uploading or registering now
};

// The tiles' places in the picture strip: 64 points square, five to a
// row of 320 points, a second row below; the plus button follows the last.
struct StripPlaces {
  static constexpr double kWidth = 320;
  static constexpr double kTile = 64;
  // The strip shows two rows of five; an edited entry's pictures beyond
  // them are kept and sent back unseen.
  static constexpr size_t kShownPlaces = 10;
  static platform::Rect tileFrame(size_t place);
  // Where the plus button goes after a tile at `lastPlace` (none: empty).
  static platform::Point plusOrigin(std::optional<size_t> lastPlace);
};

enum class PositionState { Idle = 1, Positioning = 2, Found = 3, Failed = 4, Repositioning = 5 };

// What the screen does after a position event.
enum class PositionAction { None, ServicesOff, Start, OpenSheet, Stop };

// What an answer of the picture source sheet asks for.
enum class SourceAction { None, LimitReached, Library, Camera, NoCamera };

// What a tap on a tile does.
enum class TileAction { OpenViewer, HideBadges };

class EntryDraft {
 public:
  static constexpr size_t kMaxPictures = 9;
  static constexpr const char* kPicturePath = "/quelor/quelor.file.FileDownload?fileid=";

  struct Outcome {
    // AnswerLost: the save went and no answer said whether it was kept.
    enum class Kind { Saved, UploadFailed, SaveFailed, AnswerLost };
    Kind kind;
    // The first line the user reads ("Save success", "Failed to upload
    // pictures", "Save failure", "Not confirmed"), then the reason for a
    // failure, what the server may have done after a lost answer, or, for
    // a save found on the server, that it was kept once.
    std::string message;
    std::string reason;
  };

  // `status`: the entry being edited, or the day whose entry is written;
  // not read for a new entry. An edit starts from the entry's contents
  // (its text, every picture it has) and its mood when the contents are a
  // dictionary, else empty; confirmed unchanged, it sends back what it
  // was given.
  explicit EntryDraft(EntryKind kind, Status status = {});
  EntryDraft(const EntryDraft&) = delete;
  EntryDraft& operator=(const EntryDraft&) = delete;

  EntryKind kind() const { return kind_; }
  const Status& status() const { return status_; }
  // An edit that started from the entry: the screen says the text format
  // is lost.
  bool startedFromEntry() const { return startedFromEntry_; }

  std::string text;
  // What an edit offers of the entry's body: its plain text ("textstr"),
  // else the text of its markup ("htmlstr", line breaks kept), without the
  // line the client adds to a new entry's save.
  static std::string editableText(const platform::Value& contents);

  // ---- Mood ----
  const std::string& moodid() const { return moodid_; }
  bool happy() const { return moodid_ == "1"; }
  void toggleMood() { moodid_ = happy() ? "2" : "1"; }

  // ---- Pictures ----
  const std::vector<DraftPicture>& pictures() const { return pictures_; }
  size_t count() const { return pictures_.size(); }
  bool isFull() const { return pictures_.size() >= kMaxPictures; }
  // How many more the library may pick.
  size_t libraryAllowance() const { return kMaxPictures - std::min(kMaxPictures, pictures_.size()); }
  // Adds a picked picture after the last tile. Refused with its reason
  // when it did not decode or the strip is full.
  platform::Result<void> addPicture(const platform::Image::Ptr& image);
  // Deletes the picture at `index`; the others are laid again from the
  // first place, keeping their ids.
  void removePicture(size_t index);
  // An edited entry's picture arrived.
  void setPictureImage(size_t index, const platform::Image::Ptr& image);
  // The address of a picture that has an id (the server's download page).
  std::string pictureURL(size_t index) const;

  // ---- The strip and its badges ----
  bool stripShown() const { return stripShown_; }
  // The album button: shows or hides the strip; true when the source
  // sheet opens at once (shown with no picture).
  bool toggleStrip();
  void setStripShown(bool shown) { stripShown_ = shown; }
  bool badgesShown() const { return badgesShown_; }
  void longPress() { badgesShown_ = true; }
  TileAction tapTile() {
    if (!badgesShown_) return TileAction::OpenViewer;
    badgesShown_ = false;
    return TileAction::HideBadges;
  }
  // An answer of the source sheet: 0 library, 1 camera, any other cancel.
  SourceAction sourceAnswer(int index, bool cameraAvailable) const;

  // ---- Position (new entries only) ----
  bool hasPositionButton() const { return kind_ == EntryKind::New; }
  PositionState positionState() const { return positionState_; }
  // The words on the position button.
  std::string positionWords() const;
  PositionAction tapPosition(bool servicesOn);
  // A fix (WGS-84): kept converted, as "%f,%f"; returns the converted
  // position the address is asked for.
  platform::LocationCoordinate fix(const Coordinate& wgs84);
  void addressFound(const std::string& address);
  void positionFailed();
  // The position sheet: 0 looks again, 1 forgets the position.
  PositionAction sheetAnswer(int index);
  const std::string& location() const { return location_; }
  const std::string& locationText() const { return locationText_; }

  // ---- Leaving ----
  // Whether leaving would lose something: the text, the mood, the pictures
  // or the position differ from what the editor opened with (an edit
  // nobody changed leaves without a question).
  bool leavingAsks() const;

  // ---- Saving ----
  // The typed text as the server's content takes it: "<", ">" and "&"
  // written as entities.
  static std::string escapedText(const std::string& text);
  // The save request's operation as things stand (ids as they are now).
  BlogOperation saveOperation() const;

  enum class SaveStart { EmptyText, Busy, Started };
  SaveStart save();
  bool isSaving() const { return saving_; }
  // Told when saving starts or ends, and of each attempt's outcome.
  std::function<void()> onSavingChanged;
  std::function<void(const Outcome&)> onOutcome;

 private:
  void applyPreset();
  // The pictures as ids in strip order, new ones as "+serial".
  std::string pictureKey() const;
  void uploadMissing();
  void uploaded(uint64_t serial, const platform::Result<UploadedFile>& result);
  void registered(uint64_t serial, const platform::Result<std::string>& result);
  void sendIfComplete();
  // The save request, under the write's key.
  void send();
  // The day's entry asked for after a lost answer.
  void dayAnswered(const platform::Result<std::optional<Status>>& day);
  // The work day the save writes into.
  std::string workdate() const;
  void fail(Outcome::Kind kind, const std::string& reason);
  void finish(const Outcome& outcome);
  DraftPicture* bySerial(uint64_t serial);

  EntryKind kind_;
  Status status_;
  bool startedFromEntry_ = false;
  // What the editor opened with.
  std::string startText_, startMood_, startPictures_;
  std::string moodid_ = "1";
  std::vector<DraftPicture> pictures_;
  uint64_t nextSerial_ = 1;
  int answers_ = 0;
  bool stripShown_ = false;
  bool badgesShown_ = false;
  PositionState positionState_ = PositionState::Idle;
  std::string location_, locationText_;
  bool saving_ = false;
  bool saveSent_ = false;
  // The save as a write the user can repeat: its key, and the text and day
  // it last sent.
  RepeatableWrite write_;
  std::string sentText_, sentDay_;
  // Last: calls still out end unheard when the draft goes.
  EntryServer server_;
  DayEntry day_;
};

}  // namespace nimbra::microblog
