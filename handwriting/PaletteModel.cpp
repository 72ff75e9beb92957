/*
 * Holds what the palette knows: the words and the cursor for the next cell, the pen, the rubber,
 * the open picker and the key of the uploaded picture. The opener's setters fill it, start() then
 * works out cursor and colours, and the user's choices change it until confirm decides which
 * picture is wanted. upload encodes that picture on a worker and passes it to free functions that
 * carry an UploadJob by value, so replies and retries need nothing of the model. handOver packs
 * the state under the keys that the setters and start() read back. A word's tag holds its row and
 * column in one number, from which restoring, undo and the picture's height are worked out.
 */
#include "handwriting/PaletteModel.h"

#include <algorithm>

#include "core/Session.h"
#include "core/Services.h"
#include "home/services/Home.h"
#include "platform/base/Crypto.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/ValueReading.h"

namespace nimbra::handwriting {

using platform::Image;
using platform::Rect;
using platform::Value;
using services::PaletteOpener;

namespace {

namespace n = services::notification;
constexpr const char* kShowLoadingView = "showLoadingView";
constexpr const char* kHideLoadingView = "hideLoadingView";

// Read afresh on each call; a setting that was never stored counts as not "1".
bool styleIsOne() {
  return platform::UserDefaults::standardUserDefaults().stringForKey(services::kStyleDefaultsKey).value_or("") == "1";
}

// Notices go out on behalf of the opener: the process screen takes its
// busy notices only from its own panels.
const void* senderFor(const std::weak_ptr<services::PaletteDelegate>& delegate) {
  // The cast to const void* yields the address of the whole object. A PaletteDelegate base may sit
  // at another address inside it, and an observer comparing senders would then not match. An
  // opener that has gone gives a null sender.
  auto opener = delegate.lock();
  return opener ? dynamic_cast<const void*>(opener.get()) : nullptr;
}

void post(const char* name, const void* sender, Value info = nullptr) {
  platform::NotificationCenter::defaultCenter().post(name, sender, std::move(info));
}

// The notice that tells the opener the drawing was cleared.
void postCleared(const void* sender) { post(styleIsOne() ? n::kProcessPaletteView : n::kProcessPalette, sender); }

// Clamped before the cast, so a huge number cannot overflow int: 5000000000 becomes 1000. A
// missing key or a value that is not a whole number gives nothing, and callers keep what they
// have.
std::optional<int> wholeNumber(const Value& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return std::nullopt;
  auto n = platform::wholeNumberOf(object[key]);
  if (!n) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(*n, -1000, 1000));
}

// Missing and non-binary values both come back empty, which the caller takes as no picture.
std::string bytesIn(const Value& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return {};
  const Value& v = object[key];
  if (v.is_binary()) return std::string(v.get_binary().begin(), v.get_binary().end());
  return {};
}

Value binaryOf(const std::string& bytes) { return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

// What an upload needs once the palette has gone.
struct UploadJob {
  // Weak, so that a running upload does not keep the opener alive.
  std::weak_ptr<services::PaletteDelegate> delegate;
  // Copied when the upload starts, because asking again after the opener has gone would give Page.
  PaletteOpener opener = PaletteOpener::Page;
  std::optional<std::string> type;
  std::string key;
  // The busy notice that confirm posted, or empty when it posted none; endBusy picks the matching
  // hide notice by it.
  std::string loadingNotice;
  PaletteModel::Alert alert;
};

// A failure posts kHideLoading whatever was shown, and a "showLoadingView" indicator gets its own
// hide notice as well. The !failed test keeps kHideLoading from going out twice. A success with no
// busy notice posts nothing.
void endBusy(const UploadJob& job, bool failed) {
  const void* sender = senderFor(job.delegate);
  if (failed) post(n::kHideLoading, sender);
  if (job.loadingNotice == kShowLoadingView) post(kHideLoadingView, sender);
  else if (job.loadingNotice == n::kShowLoading && !failed) post(n::kHideLoading, sender);
}

// The picture as it goes up, kept until the server has it: a refused
// upload is sent again from here, whoever opened the palette (which has
// closed by then).
struct Encoded {
  std::string jpeg;
  std::string base64;
  // Read back from the JPEG, so it shows the picture as it is sent, after compression.
  Image::Ptr decoded;
};

// Declared ahead because the two functions need each other: sending ends in uploadEnded, whose
// retry sends again.
void uploadEnded(const UploadJob& job, const PaletteServer& server, const std::shared_ptr<const Encoded>& picture,
                 const platform::Result<PaletteUpload>& reply);

// The reply holds copies of the job and the server and shares the encoded picture, so a retry can
// start from it without encoding again.
void sendUpload(const UploadJob& job, const PaletteServer& server, const std::shared_ptr<const Encoded>& picture) {
  (void)server.upload(job.type, job.key, picture->base64,
                      [job, server, picture](platform::Result<PaletteUpload> reply) {
                        uploadEnded(job, server, picture, reply);
                      });
}

void uploadEnded(const UploadJob& job, const PaletteServer& server, const std::shared_ptr<const Encoded>& picture,
                 const platform::Result<PaletteUpload>& reply) {
  // A cancelled upload ends without an alert and without a retry.
  if (!reply && reply.error().is(platform::Error::Code::Cancelled)) {
    endBusy(job, false);
    return;
  }
  if (!reply) {
    endBusy(job, true);
    if (job.alert) {
      // The drawing is not lost: "Try again" sends the same picture under
      // the same key, with the busy indicator up again.
      job.alert(platform::localizedString("Failed in upload data"),
                platform::localizedString("Error Reason") + "(" + reply.error().message() + ")",
                [job, server, picture] {
                  // endBusy has taken the indicator down, so a retry raises the same one again. An
                  // upload of words has no notice and shows none.
                  if (!job.loadingNotice.empty())
                    post(job.loadingNotice.c_str(), senderFor(job.delegate),
                         Value{{"label", platform::localizedString("Processing date")}});
                  sendUpload(job, server, picture);
                });
    }
    return;
  }
  const std::string& jpeg = picture->jpeg;
  auto opener = job.delegate.lock();
  // How the result travels depends on the kind of opener: pages and the main screen are called
  // directly if still alive, while the approval panel gets a notice with the key and the JPEG
  // bytes.
  switch (job.opener) {
    case PaletteOpener::Page:
    case PaletteOpener::MainScreen:
      if (opener) opener->uploadFinished(job.key, reply->answer);
      break;
    case PaletteOpener::ApprovalPanel:
      post(n::kProcessPaletteView, senderFor(job.delegate), Value{{"uploadkey", job.key}, {"handImage", binaryOf(jpeg)}});
      break;
    case PaletteOpener::Conversation:
      break;  // it had the picture before the upload
  }
  endBusy(job, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Cells

int PaletteModel::lastRowFor(platform::Size pixels) {
  // Only an exact 640 × 1136 pixels counts as the tall screen; every other size gets the short
  // screen's last row.
  return pixels.width == 640 && pixels.height == 1136 ? kTallScreenLastRow : kShortScreenLastRow;
}

// The inset shifts the whole grid once and leaves no gaps between cells. Row 1, column 2 starts at
// x = 2 × side + inset and y = side + inset.
Rect PaletteModel::cellFrame(int row, int column) {
  return Rect(column * kCellSide + kCellInset, row * kCellSide + kCellInset, kCellSide, kCellSide);
}

PaletteModel::PaletteModel(int maxRow) : maxRow_(maxRow) {}

// ---------------------------------------------------------------------------
// The opener's state

void PaletteModel::setSetDic(const Value& settings) {
  // Kept as handed over until start() reads it; anything but an object discards earlier settings.
  if (settings.is_object()) setDic_ = settings;
  else setDic_.reset();
}

void PaletteModel::setWordImgArray(const Value& words) {
  // The new list replaces the old one, so a value that is not an array leaves no words. Unusable
  // entries are skipped one by one and the rest keep their order, which matters because the last
  // word sets the cursor and is the first to be undone.
  words_.clear();
  if (!words.is_array()) return;
  for (const Value& entry : words) {
    auto tag = wholeNumber(entry, "tag");
    if (!tag) continue;
    const int row = rowOf(*tag), column = columnOf(*tag);
    // 11 is the lowest tag accepted. A row beyond this screen's last one has no cell here, so that
    // word is dropped.
    if (*tag < 11 || row > maxRow_ || column < 0 || column >= kColumns) continue;
    std::string png = bytesIn(entry, "image");
    auto image = png.empty() ? nullptr : Image::fromData(png);
    if (!image) continue;
    // The cell is the tag's; a frame handed over is not trusted.
    words_.push_back(Word{*tag, cellFrame(row, column), std::move(image), std::move(png)});
  }
}

void PaletteModel::setPaletteDic(const Value& drawing) {
  // The whiteboard draws point lists only: anything else would count as
  // written and show nothing.
  keptDrawing_ = {};
  // The loop's reference to the entries member keeps the temporary StrokeData alive until the loop
  // ends, so its entries can be moved out.
  for (auto& entry : StrokeData::fromValue(drawing).entries)
    if (std::holds_alternative<PointList>(entry.item)) keptDrawing_.entries.push_back(std::move(entry));
}

// To be called once the setters have run. Keys missing from the settings leave the current values
// in place.
void PaletteModel::start() {
  if (setDic_) {
    if (auto color = wholeNumber(*setDic_, "color")) liteColor_ = std::clamp(*color, 1, pen::kPickableColors);
    if (auto width = wholeNumber(*setDic_, "width")) liteWidth_ = pen::clampWidthIndex(*width);
    // One past the last row is allowed on purpose: it is the cursor's position when all cells are
    // used up, and addWord refuses there.
    if (auto row = wholeNumber(*setDic_, "row")) row_ = std::clamp(*row, 0, maxRow_ + 1);
    if (auto column = wholeNumber(*setDic_, "column")) column_ = std::clamp(*column, 0, kColumns - 1);
  }
  // The whiteboard begins in the same colour as the pad.
  whiteboardColor_ = liteColor_;
  lastEditColor_ = liteColor_;
  // Words overrule the saved row and column: writing goes on in the cell after the last word. The
  // saved position counts only when there are no words.
  if (!words_.empty()) {
    row_ = rowOf(words_.back().tag);
    column_ = columnOf(words_.back().tag);
    advanceCursor();
  }
}

// ---------------------------------------------------------------------------
// The user's choices

void PaletteModel::advanceCursor() {
  // After the last column comes column 0 of the next row. After the last cell of all, row_ becomes
  // maxRow_ + 1, which marks the page as full.
  if (++column_ >= kColumns) {
    column_ = 0;
    ++row_;
  }
}

// A full page or a null picture is refused without moving the cursor. The PNG is made here and
// kept with the word, ready for handOver.
std::optional<PaletteModel::Word> PaletteModel::addWord(const Image::Ptr& picture) {
  if (row_ > maxRow_ || !picture) return std::nullopt;
  Word word{tagOf(row_, column_), cellFrame(row_, column_), picture, picture->pngData()};
  words_.push_back(word);
  advanceCursor();
  return word;
}

// Does nothing on the last row, so wrapping alone cannot make the page full. Pressed at the start
// of a row, it leaves that row empty.
void PaletteModel::wrap() {
  if (row_ >= maxRow_) return;
  column_ = 0;
  ++row_;
}

// The cursor returns to the removed word's own cell, which undoes later wraps too: a word in row
// 0, column 2, then a wrap, then undo leads back to row 0, column 2. With no words left it goes to
// the first cell.
void PaletteModel::revoke() {
  if (words_.empty()) {
    row_ = 0;
    column_ = 0;
    return;
  }
  row_ = rowOf(words_.back().tag);
  column_ = columnOf(words_.back().tag);
  words_.pop_back();
}

void PaletteModel::clearWords() {
  words_.clear();
  row_ = 0;
  column_ = 0;
}

void PaletteModel::pickColor(int index) {
  // Colour indexes start at 1, so 0 or less becomes 1.
  liteColor_ = std::clamp(index, 1, pen::kPickableColors);
  // While the rubber is on the whiteboard keeps erasing; the colour is
  // the one it draws in once the rubber is off.
  if (isRubber_) lastEditColor_ = liteColor_;
  else whiteboardColor_ = liteColor_;
}

void PaletteModel::pickWidth(int index) { liteWidth_ = pen::clampWidthIndex(index); }

void PaletteModel::setRubber(bool on) {
  // Without this, switching on twice would save the rubber's colour as the last pen colour, and
  // the real one would be lost.
  if (on == isRubber_) return;
  isRubber_ = on;
  if (on) {
    lastEditColor_ = whiteboardColor_;
    whiteboardColor_ = pen::kRubberColor;
  } else {
    whiteboardColor_ = lastEditColor_;
  }
}

// One field names the open picker, so opening one closes the other; asking for the one already
// open closes it.
void PaletteModel::togglePicker(Picker picker) { picker_ = picker_ == picker ? Picker::None : picker; }

// ---------------------------------------------------------------------------
// Confirm

services::PaletteOpener PaletteModel::opener() const {
  // An opener that has gone, or was never set, counts as a page.
  auto opener = delegate.lock();
  return opener ? opener->paletteOpener() : PaletteOpener::Page;
}

// Looks only at the mode not shown: words under the whiteboard, or a drawing that leaves ink under
// the words.
PaletteModel::LeftOut PaletteModel::leftOut(bool whiteboardDrawn) const {
  if (isShowPaletteView) return words_.empty() ? LeftOut::Nothing : LeftOut::Words;
  return whiteboardDrawn ? LeftOut::Drawing : LeftOut::Nothing;
}

PaletteModel::Picture PaletteModel::confirm(bool whiteboardHasItems) {
  platform::assertMainThread("PaletteModel::confirm");
  const void* sender = senderFor(delegate);
  // Forgets the notice of an earlier confirm. Only the whiteboard branch sets a new one, so an
  // upload of words runs without a busy indicator.
  loadingNotice_.clear();
  if (isShowPaletteView && whiteboardHasItems) {
    loadingNotice_ = styleIsOne() ? kShowLoadingView : n::kShowLoading;
    post(loadingNotice_.c_str(), sender, Value{{"label", platform::localizedString("Processing date")}});
    return Picture::Whiteboard;
  }
  if (!isShowPaletteView && !words_.empty()) return Picture::Words;
  // With nothing to send, confirming means clearing: the opener is told, and the picture uploaded
  // before is deleted.
  post(n::kProcessPaletteView, sender);
  clearData();
  return Picture::None;
}

void PaletteModel::clearData() {
  const void* sender = senderFor(delegate);
  if (uploadKey_.empty()) {
    // Nothing of this opener's is on the server: it is cleared already.
    postCleared(sender);
    return;
  }
  // The key is emptied before the request goes out, so a second call asks for no second delete and
  // handOver reports no key.
  const std::string key = std::exchange(uploadKey_, "");
  (void)server_.deleteUpload(key, [weak = delegate](platform::Result<PaletteRemoval> reply) {
    // The sender is looked up again at reply time, from a weak copy of the delegate, since the
    // opener may have gone meanwhile.
    const void* sender = senderFor(weak);
    if (!reply && reply.error().is(platform::Error::Code::Cancelled)) return;
    if (!reply) {
      post(n::kHideLoading, sender);
      return;
    }
    // The opener hears of the clearing only once the server reports the picture as removed.
    if (reply->removed) postCleared(sender);
  });
}

double PaletteModel::wordsPictureHeight() const {
  if (words_.empty()) return 0;
  // Integer division drops the column digit: a last tag of 23 gives 2 rows, so 2 × kCellSide + 8.
  return (words_.back().tag / 10) * kCellSide + 8;
}

void PaletteModel::upload(const Image::Ptr& picture) {
  platform::assertMainThread("PaletteModel::upload");
  // A new picture replaces this opener's last one on the main screen's
  // pages; the delete is quiet, as the page hears of the new one.
  if (!styleIsOne() && !uploadKey_.empty())
    (void)server_.deleteUpload(uploadKey_, [](platform::Result<PaletteRemoval>) {});
  // Set at once, before any encoding, because the palette closes straight after this call and
  // handOver has to carry the new key.
  uploadKey_ = Session::GUIDString();
  UploadJob job{delegate, opener(), upLoadType, uploadKey_, loadingNotice_, alert};
  // No picture could be rendered; the busy state still has to end, and as a failure.
  if (!picture) {
    endBusy(job, true);
    return;
  }
  // The picture goes to the worker alone; the reply needs nothing of the
  // palette, which has closed by then.
  platform::postTaskAndReply(
      nullptr,
      [picture]() {
        Encoded encoded;
        encoded.jpeg = picture->jpegData(1.0);
        encoded.base64 = platform::base64Encode(encoded.jpeg);
        encoded.decoded = Image::fromData(encoded.jpeg);
        return encoded;
      },
      [job, server = server_, weak = weakFactory_.weak()](Encoded encoded) {
        // The model may be gone by the time the encoding is done, so it is reached through a weak
        // pointer; the upload goes on either way.
        if (PaletteModel* self = weak.get()) self->handImage_ = encoded.decoded;
        if (encoded.jpeg.empty()) {
          endBusy(job, true);
          return;
        }
        // A conversation shows the picture right away, without waiting for the server.
        if (job.opener == PaletteOpener::Conversation)
          if (auto opener = job.delegate.lock()) opener->show(encoded.decoded);
        // Moves the encoded data away, so it must stay the last use of it.
        sendUpload(job, server, std::make_shared<const Encoded>(std::move(encoded)));
      });
}

// ---------------------------------------------------------------------------
// Hand-over

Value PaletteModel::handOver(const StrokeData& whiteboard, bool saved) {
  // The rubber is not part of the state handed over; switching it off puts the pen colour back on
  // the whiteboard.
  setRubber(false);
  const PaletteOpener who = opener();
  auto opener = delegate.lock();
  // After Back, only an approval panel is told anything, and only which mode was showing; words,
  // drawing and settings are not passed on.
  if (!saved) {
    if (who == PaletteOpener::ApprovalPanel && opener) opener->keepPaletteState(Value{{"isShowPaletteView", isShowPaletteView}});
    return nullptr;
  }
  Value words = Value::array();
  for (const Word& word : words_) {
    words.push_back(Value{{"tag", word.tag},
                          {"frame", Value::array({word.frame.x(), word.frame.y(), word.frame.width(), word.frame.height()})},
                          {"image", binaryOf(word.png)}});
  }
  // The frames written with the words are for the receiver alone: setWordImgArray works them out
  // again from the tags.
  Value state{{"isShowPaletteView", isShowPaletteView},
              {"wordImgArray", std::move(words)},
              {"paletteDic", whiteboard.toValue()},
              {"setDic", Value{{"color", liteColor_}, {"width", liteWidth_}, {"row", row_}, {"column", column_}}},
              {"uploadkey", uploadKey_}};
  // The main screen receives the state as a notice and the approval panel by a direct call. Pages
  // and conversations get none, and null is returned for them.
  switch (who) {
    case PaletteOpener::MainScreen:
      post(n::kPaletteVCForOld, senderFor(delegate), state);
      return state;
    case PaletteOpener::ApprovalPanel:
      if (opener) opener->keepPaletteState(state);
      return state;
    default:
      return nullptr;
  }
}

}  // namespace nimbra::handwriting
