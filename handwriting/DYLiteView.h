#pragma once
// The transparent drawing layer every handwritten mark is made on. It turns
// one finger's touches into strokes, keeps them as typed items (see
// StrokeData.h), paints them with cairo and hands its content out and back
// in. One class serves seven modes (`LState`):
//
//   1 read            the review's page while reading: nothing is recorded
//   2 pen             strokes become line items
//   3 typed text      a touch places the text editor (a touch while it shows
//                     only moves it); Return commits its text as a text
//                     item, drawn 5 points below the editor's frame
//   4 region target   words arrive through clearPointsArrayAndDisplay()
//   5 region pad      strokes become point lists, gathered into words that
//                     carry their path
//   6 writing pad     strokes become point lists, gathered into words (the
//                     palette renders the layer for the word's picture)
//   7 whiteboard      strokes become point lists; nothing is gathered
//
// In every mode but 1 a stroke in colour 7 (the rubber) is recorded too:
// as a line item in modes 3 and 4, as its mode's shape elsewhere. Rubber
// strokes erase what lies under them on this layer only.
//
// Words (modes 5 and 6): every stroke since the last word, ended by 1.0 s
// without a new touch. The word timer runs on the platform clock and is
// owned by the layer: it ends with the layer, so a palette closed within
// that second neither keeps its layer alive nor hears of the word. The host
// (the delegate) gets the word through getPath(); the layer is empty after.
//
// Drawing shows point lists in modes 5 to 7, line and text items and
// placed words in modes 1 to 4 (a page being read still shows its marks),
// then the stroke under the finger. The finished items are kept as a
// bitmap of what the layer last drew (KeptStrokes, StrokePainter.h): a
// finger's move redraws that bitmap and the stroke under the finger only,
// a finished stroke is painted onto it once, and an undo, a clearing, a
// change of mode or of where and how large the layer is drawn paints
// everything again. An index outside its table is drawn with the nearest
// entry; a text longer than its frame is cut at the frame's right edge
// (its line is shown whole in height, so a large text size in the
// editor's 25-point frame stays readable); a placed word of scale 0 is not
// drawn.
//
// Main thread only.
#include <memory>
#include <vector>

#include "handwriting/StrokeData.h"
#include "handwriting/StrokePainter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace nimbra::handwriting {

// The palette screen and the review screen.
class DYLiteViewDelegate {
 public:
  virtual ~DYLiteViewDelegate() = default;
  // At the start of every touch and when typed text is committed: the host
  // closes any open picker.
  virtual void hideSetView() {}
  // A word was finished (modes 5 and 6).
  virtual void getPath(const std::shared_ptr<DYPathModel>& word) {}
};

class DYLiteView : public platform::View, public platform::TextFieldDelegate {
 public:
  enum Mode { kRead = 1, kPen = 2, kText = 3, kRegionTarget = 4, kRegionPad = 5, kWritingPad = 6, kWhiteboard = 7 };
  static constexpr double kWordSeconds = 1.0;
  static constexpr double kTextDrop = handwriting::kTextDrop;

  // initWithFrame: transparent, empty, mode 6, colour 1, pen width 3, text
  // size 1, the text editor built and hidden.
  static std::shared_ptr<DYLiteView> initWithFrame(const platform::Rect& frame);
  explicit DYLiteView(const platform::Rect& frame);  // use initWithFrame
  std::string className() const override { return "DYLiteView"; }

  std::weak_ptr<DYLiteViewDelegate> delegate;
  // Plain settings: changing them does not redraw.
  int LState = kWritingPad;
  int LColor = 1;
  int LWidth = 3;
  int LSize = 1;

  // ---- Touches ----
  void touchesBegan(const platform::Touches& touches) override;
  void touchesMoved(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;
  void touchesCancelled(const platform::Touches& touches) override;

  // ---- Drawing ----
  void draw(platform::Context& context, const platform::Rect& rect) override;

  // ---- Words ----
  // The word timer's action: the strokes since the last word become a
  // word, handed to the delegate; the layer is emptied.
  void turnToPath();
  // Ends the word being written now, as the timer would: true when there
  // were strokes to make one of.
  bool finishWord();
  bool wordTimerRunning() const { return wordTimer_.active(); }
  // Places a word (mode 4): the record's pathRect and pathScale set by the
  // host first.
  void clearPointsArrayAndDisplay(const std::shared_ptr<DYPathModel>& word);
  // Every word placed on this layer, in order (undo and clear-all keep it).
  const std::vector<std::shared_ptr<DYPathModel>>& pathModArray() const { return pathModArray_; }

  // ---- Typed text ----
  const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
  bool textFieldShouldReturn(platform::TextField& field) override;

  // ---- Content ----
  // A copy of the content.
  StrokeData getData() const { return data_; }
  // Appends `data` after the items there are (loading twice doubles them).
  void loadData(const StrokeData& data);
  // The dictionary form: items of the wrong shape are left out.
  void loadData(const platform::Value& data);
  // Removes every item and the current stroke, and the placed words' list.
  void clearView();
  // Removes every item and the current stroke.
  void clearAllMyPaths();
  // Removes the newest item and the current stroke.
  void removeLastPath();

  // The stroke under the finger now (empty between strokes).
  const std::vector<platform::Point>& currentStroke() const { return points_; }
  // How the last draw painted the finished items (tests and benches).
  KeptStrokes::Paint lastPaint() const { return kept_.lastPaint(); }

 private:
  bool recordsStrokes() const;
  void stopWordTimer() { wordTimer_.cancel(); }
  void startWordTimer();
  void hideEditor();
  void placeEditor(platform::Point at);
  void tellHideSetView();
  std::shared_ptr<platform::Path> wordPath() const;

  // Items were taken away (not only added): what is kept is drawn anew.
  void itemsRemoved() { ++version_; }

  StrokeData data_;
  uint64_t version_ = 0;
  KeptStrokes kept_;
  std::vector<platform::Point> points_;
  int strokeColor_ = 1;
  int strokeWidth_ = 3;
  bool tracking_ = false;
  std::vector<std::shared_ptr<DYPathModel>> pathModArray_;
  std::shared_ptr<platform::TextField> textField_;
  platform::Subscription wordTimer_;
};

}  // namespace nimbra::handwriting
