#pragma once
// What the handwriting palette knows and decides, without a view: its mode
// (whiteboard or word by word in rows), the pen, the rubber, which picker
// is open, the written words and the cursor of the next one, what a
// confirm does (the notices, the upload or the delete) and what goes back
// to the opener. The screen (DYPaletteViewController) lays out the views,
// forwards touches and renders; tests drive this with plain tables.
//
// Words and the cursor. Words go into 44 × 44 cells of ruled rows, seven
// to a row; a word's tag names its cell, the digits of row + 1 followed by
// the digit of column + 1 (row 0, column 0 is 11; row 9, column 6 is 107).
// Rows 0 to maxRow take words: 10 rows on a screen of 640 × 1136 pixels,
// else 8. A word made after the last cell is dropped (the screen says so).
//
// The opener's state. An opener that keeps the palette's state for the
// next opening (the main screen, the approval panel) hands it back through
// the setters: the drawing (stroke data of point lists), the pen and
// cursor ({"color", "width", "row", "column"}), the words ([{"tag",
// "frame", "image": PNG bytes}]) and the key of the last upload. Each part
// is read without trust: a part of the wrong shape is left empty, a word
// whose tag names no cell or whose picture does not decode is left out, an
// index is clamped into its table.
//
// Confirm. With something written (a whiteboard stroke, or a word) the
// picture goes up: the screen renders it on the main thread, its JPEG and
// Base64 are made on a worker, the upload (PaletteServer) is answered on
// the main thread. The upload outlives the palette (which closes at once):
// it holds the opener weakly and nothing of the palette's screen. With
// nothing written, the opener's last upload is deleted, or, without a key,
// the opener hears at once that the drawing was cleared.
//
// What each opener hears ("style" is the user default read as it posts):
//
//                    whiteboard upload   after the upload          cleared
//   item/web page    showLoading(View)   processDataFinished       processPaletteView / processPalette
//   main screen      showLoading(View)   processDataFinished       processPaletteView / processPalette
//   approval panel   showLoadingView     processPaletteView with   processPaletteView
//                                        {"uploadkey", "handImage"}
//   conversation     showLoadingView     show(picture)             processPaletteView
//
// (showLoadingView and processPaletteView when "style" is "1", else
// showLoading and processPalette.) A failed upload shows the reason in an
// alert that offers to try again: the picture is kept until the server has
// it, whichever opener asked (a page keeps no state of the palette), and
// "Try again" sends it once more with the busy indicator up. No opener
// hears of a failure but by the busy indicator going down. Every busy
// indicator a confirm put up is taken down when its upload ends.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handwriting/PaletteServer.h"
#include "handwriting/StrokeData.h"
#include "home/services/Handwriting.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/graphics/Image.h"

namespace nimbra::handwriting {

class PaletteModel {
 public:
  static constexpr int kColumns = 7;
  static constexpr double kCellSide = 44;
  static constexpr double kCellInset = 6;
  static constexpr int kShortScreenLastRow = 7;
  static constexpr int kTallScreenLastRow = 9;

  struct Word {
    int tag = 0;
    platform::Rect frame;
    platform::Image::Ptr image;
    std::string png;  // the picture as the hand-over carries it
  };

  enum class Picker { None, Colors, Widths };
  // What a confirm asks the screen to render.
  enum class Picture { None, Whiteboard, Words };

  // The last row that takes words on a screen of `pixels`.
  static int lastRowFor(platform::Size pixels);
  // The cell of a tag and back.
  static int tagOf(int row, int column) { return (row + 1) * 10 + column + 1; }
  static int rowOf(int tag) { return tag / 10 - 1; }
  static int columnOf(int tag) { return tag % 10 - 1; }
  static platform::Rect cellFrame(int row, int column);

  explicit PaletteModel(int maxRow);

  // ---- What the opener hands over before the screen shows ----
  std::weak_ptr<services::PaletteDelegate> delegate;
  std::optional<std::string> upLoadType;
  bool isShowPaletteView = false;
  void setSetDic(const platform::Value& settings);
  void setWordImgArray(const platform::Value& words);
  void setPaletteDic(const platform::Value& drawing);
  void setUploadKey(const std::string& key) { uploadKey_ = key; }
  // Shows a failure to the user (title, message) with a way to try again
  // (`retry` sends the same picture once more); set by the screen, which
  // has the alerts. It must not hold the screen: an upload ends after it.
  using Alert = std::function<void(const std::string& title, const std::string& message, std::function<void()> retry)>;
  Alert alert;
  // The opening: the pen and cursor from the settings, then the cursor in
  // the cell after the last word (whatever the settings said).
  void start();

  // ---- State ----
  int maxRow() const { return maxRow_; }
  int rowCount() const { return maxRow_ + 1; }
  int liteColor() const { return liteColor_; }
  int liteWidth() const { return liteWidth_; }
  int currentRow() const { return row_; }
  int currentColumn() const { return column_; }
  bool isRubber() const { return isRubber_; }
  // The whiteboard's colour: 7 while the rubber is on.
  int whiteboardColor() const { return whiteboardColor_; }
  int lastEditColor() const { return lastEditColor_; }
  Picker openPicker() const { return picker_; }
  const std::vector<Word>& words() const { return words_; }
  // The drawing handed over, for the whiteboard to load.
  const StrokeData& keptDrawing() const { return keptDrawing_; }
  const std::string& uploadKey() const { return uploadKey_; }
  // The picture of the last upload (decoded from its JPEG), once encoded.
  const platform::Image::Ptr& handImage() const { return handImage_; }

  // ---- The user's choices ----
  // A finished word's picture: placed in the cursor's cell, or nullopt
  // when the cursor is past the last row (the word is dropped).
  std::optional<Word> addWord(const platform::Image::Ptr& picture);
  void wrap();
  void revoke();
  void clearWords();
  void pickColor(int index);
  void pickWidth(int index);
  void setRubber(bool on);
  // Opens `picker` (closing the other) or, when it is open, closes it.
  void togglePicker(Picker picker);
  void closePickers() { picker_ = Picker::None; }

  // ---- Confirm ----
  // A confirm sends one picture, of the mode shown: what it would leave
  // out that the person made in the other mode (the whiteboard's drawing
  // behind the handwriting page, or the words behind the whiteboard), so
  // the screen asks before it drops it.
  enum class LeftOut { Nothing, Drawing, Words };
  LeftOut leftOut(bool whiteboardDrawn) const;
  // Posts the notices of a confirm, sends the delete (or says "cleared")
  // when nothing is written, and answers what picture to upload.
  Picture confirm(bool whiteboardHasItems);
  // The height of the words' picture: down to 2 points below the ruled
  // line of the last row that holds a word.
  double wordsPictureHeight() const;
  // Uploads `picture` (rendered on the main thread): JPEG and Base64 on a
  // worker, then the POST. Null: nothing is sent, the busy indicator goes.
  void upload(const platform::Image::Ptr& picture);
  // The state handed back when the palette closes: to the main screen by
  // kPaletteVCForOld, to the approval panel by keepPaletteState (which
  // hears the mode on every close). `saved` is false for Back. Answers
  // the dictionary handed over (null when none).
  platform::Value handOver(const StrokeData& whiteboard, bool saved);

 private:
  services::PaletteOpener opener() const;
  void advanceCursor();
  void clearData();

  int maxRow_;
  int liteColor_ = 1;
  int liteWidth_ = 3;
  int row_ = 0;
  int column_ = 0;
  int lastEditColor_ = 1;
  int whiteboardColor_ = 1;
  bool isRubber_ = false;
  Picker picker_ = Picker::None;
  std::vector<Word> words_;
  StrokeData keptDrawing_;
  std::optional<platform::Value> setDic_;
  std::string uploadKey_;
  platform::Image::Ptr handImage_;
  // The busy notice this confirm posted ("" when none), taken down again
  // when its upload ends.
  std::string loadingNotice_;
  PaletteServer server_;
  platform::WeakPtrFactory<PaletteModel> weakFactory_{this};
};

}  // namespace nimbra::handwriting
