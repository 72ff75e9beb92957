/*
 * Turns touches into strokes, typed text and words, and paints them. A touch collects into
 * points_, its end moves them into data_ as an entry shaped by LState, and draw paints data_ with
 * the open stroke on top. On the two pads the end of a stroke starts a timer and the next touch
 * stops it; when it fires, turnToPath hands the word to the delegate and empties the layer.
 * tracking_ links the touch methods: with points it means a stroke, without them the text editor
 * being moved. Code that takes entries out of data_ must call itemsRemoved.
 */
#include "handwriting/DYLiteView.h"

#include <algorithm>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace nimbra::handwriting {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;

namespace {

constexpr Rect kEditorFrame(0, 0, 180, 25);
constexpr double kEditorFontSize = 18;

bool isPointListMode(int mode) {
  return mode == DYLiteView::kRegionPad || mode == DYLiteView::kWritingPad || mode == DYLiteView::kWhiteboard;
}
bool isItemMode(int mode) {
  return mode == DYLiteView::kPen || mode == DYLiteView::kText || mode == DYLiteView::kRegionTarget;
}

}  // namespace

std::shared_ptr<DYLiteView> DYLiteView::initWithFrame(const Rect& frame) {
  auto layer = std::make_shared<DYLiteView>(frame);
  // Done here because the constructor has no shared pointer to the layer yet.
  layer->textField_->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(layer));
  return layer;
}

DYLiteView::DYLiteView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
  textField_ = std::make_shared<platform::TextField>(kEditorFrame);
  textField_->setFont(platform::Font::named(kTextFontName, kEditorFontSize));
  textField_->setTextColor(Color::black());
  textField_->setPlaceholder(platform::localizedString("Please enter the text"));
  textField_->setReturnKeyType(platform::ReturnKeyType::Done);
  textField_->setBackgroundColor(Color::clear());
  textField_->layer().borderWidth = 1.0;
  textField_->layer().borderColor = Color::rgb255(255, 0, 0);
  textField_->layer().cornerRadius = 5;
  textField_->setClipsToBounds(true);
  textField_->setLeftView(std::make_shared<platform::View>(Rect(0, 0, 5, 25)));
  textField_->setLeftViewMode(platform::ViewMode::Always);
  textField_->setHidden(true);
  addSubview(textField_);
}

// ---------------------------------------------------------------------------
// Touches

bool DYLiteView::recordsStrokes() const {
  if (LState == kRead) return false;  // the review keeps touches away from a page being read
  // In the typed text and region target modes only the rubber makes strokes; a touch in another
  // colour places the editor in the first and records nothing in the second.
  return LState == kPen || isPointListMode(LState) || clampColorIndex(LColor) == kRubberColor;
}

void DYLiteView::tellHideSetView() {
  if (auto host = delegate.lock()) host->hideSetView();
}

// No text item is made here; touchesBegan empties the field when it next shows the editor.
void DYLiteView::hideEditor() {
  if (textField_->isFirstResponder()) (void)textField_->resignFirstResponder();
  textField_->setHidden(true);
}

void DYLiteView::placeEditor(Point at) {
  Rect frame = textField_->frame();
  frame.origin = at;
  textField_->setFrame(frame);
}

void DYLiteView::touchesBegan(const platform::Touches& touches) {
  platform::assertMainThread("DYLiteView::touchesBegan");
  if (touches.empty()) return;
  const Point at = touches.front().locationIn(this);
  tellHideSetView();
  // Without this the timer could fire during the stroke and close the word too early.
  if (LState == kRegionPad || LState == kWritingPad) stopWordTimer();
  tracking_ = false;
  points_.clear();
  if (recordsStrokes()) {
    hideEditor();
    points_.push_back(at);
    // Fixed for the whole stroke, so a change of LColor or LWidth while the finger is down affects
    // only the next one.
    strokeColor_ = LColor;
    strokeWidth_ = LWidth;
    tracking_ = true;
  } else if (LState == kText) {
    if (textField_->isHidden()) {
      textField_->setText("");
      placeEditor(at);
      textField_->setFont(platform::Font::named(kTextFontName, textSizeOf(LSize)));
      textField_->setTextColor(colorOf(LColor));
      textField_->setHidden(false);
      textField_->setUserInteractionEnabled(true);
    } else {
      placeEditor(at);
    }
    (void)textField_->becomeFirstResponder();
    tracking_ = true;
  }
}

void DYLiteView::touchesMoved(const platform::Touches& touches) {
  if (touches.empty() || !tracking_) return;
  const Point at = touches.front().locationIn(this);
  // Points exist only for a stroke; a tracked touch without them is moving the editor.
  if (!points_.empty()) {
    points_.push_back(at);
    setNeedsDisplay();
  } else if (LState == kText) {
    placeEditor(at);
  }
}

void DYLiteView::touchesEnded(const platform::Touches& touches) {
  if (touches.empty() || !tracking_) return;
  tracking_ = false;
  const Point at = touches.front().locationIn(this);
  if (points_.empty()) {
    if (LState == kText) placeEditor(at);
    return;
  }
  // The start and end are both stored, so a tap without movement at (10, 10) is kept as two equal
  // points.
  points_.push_back(at);
  std::vector<Point> stroke = std::move(points_);
  // A moved-from vector has no guaranteed content, and the touch methods tell strokes by whether
  // points_ is empty.
  points_.clear();
  // The mode at the end of the touch picks the shape; after a switch to kRead the stroke matches
  // neither branch and is dropped.
  if (isPointListMode(LState)) {
    data_.entries.push_back(StrokeEntry{PointList{std::move(stroke)}, strokeColor_, strokeWidth_});
  } else if (isItemMode(LState)) {
    data_.entries.push_back(StrokeEntry{LineItem{std::move(stroke)}, strokeColor_, strokeWidth_});
  }
  setNeedsDisplay();
  if ((LState == kRegionPad || LState == kWritingPad) && !wordTimer_.active()) startWordTimer();
}

void DYLiteView::touchesCancelled(const platform::Touches&) {
  tracking_ = false;
  points_.clear();
  setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Words

void DYLiteView::startWordTimer() {
  // The loop holds the timer, the timer only a weak link to the layer: a
  // layer whose screen has gone is not kept for its word.
  std::weak_ptr<DYLiteView> weak = std::static_pointer_cast<DYLiteView>(shared_from_this());
  auto timer = platform::Timer::scheduled(kWordSeconds, true, [weak](platform::Timer&) {
    auto layer = weak.lock();
    if (!layer) return;
    // A host that switched the layer to another mode meanwhile gathers no
    // word: its items are of that mode now, not the pad's.
    if (layer->LState == kRegionPad || layer->LState == kWritingPad) layer->turnToPath();
    else layer->stopWordTimer();
  });
  wordTimer_ = platform::Subscription([timer] { timer->invalidate(); });
}

// Each stroke starts with its own moveTo, so the end of one isn't joined to the start of the next.
// Entries other than point lists add nothing.
std::shared_ptr<platform::Path> DYLiteView::wordPath() const {
  auto path = std::make_shared<platform::Path>();
  for (const StrokeEntry& entry : data_.entries) {
    const auto* list = std::get_if<PointList>(&entry.item);
    if (!list || list->points.empty()) continue;
    path->moveTo(list->points.front());
    for (size_t i = 1; i < list->points.size(); ++i) path->lineTo(list->points[i]);
  }
  return path;
}

void DYLiteView::turnToPath() {
  platform::assertMainThread("DYLiteView::turnToPath");
  auto word = std::make_shared<DYPathModel>();
  // Only the region pad fills in the path; for a writing pad word just the width and colour are
  // set here.
  if (LState == kRegionPad) {
    auto path = wordPath();
    word->pathRect = path->boundingBox();
    word->pathRef = std::move(path);
  }
  // Taken from the settings now, not from the strokes, whose own colours and widths may differ.
  word->pathWidth = penWidthOf(LWidth);
  word->pathColorInt = clampColorIndex(LColor);
  stopWordTimer();
  // Keeps the layer while its host handles the word (the host may drop it).
  auto self = shared_from_this();
  // The strokes are cleared only after this call, so the host can still render or read them in
  // getPath.
  if (auto host = delegate.lock()) host->getPath(word);
  clearAllMyPaths();
}

bool DYLiteView::finishWord() {
  if (data_.empty()) return false;
  turnToPath();
  return true;
}

void DYLiteView::clearPointsArrayAndDisplay(const std::shared_ptr<DYPathModel>& word) {
  if (!word) return;
  pathModArray_.push_back(word);
  // For a placed word, as for typed text, the entry's last value is LSize and not a pen width.
  data_.entries.push_back(StrokeEntry{PlacedWord{word}, LColor, LSize});
  points_.clear();
  setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Typed text

bool DYLiteView::textFieldShouldReturn(platform::TextField& field) {
  tellHideSetView();
  (void)field.resignFirstResponder();
  if (!field.text().empty()) {
    data_.entries.push_back(StrokeEntry{TextItem{field.text(), field.frame()}, LColor, LSize});
    setNeedsDisplay();
  }
  field.setText("");
  field.setHidden(true);
  return true;
}

// ---------------------------------------------------------------------------
// Content

void DYLiteView::loadData(const StrokeData& data) {
  if (data.empty()) return;
  // version_ stays as it is: entries are only added, so the kept bitmap can be continued.
  data_.entries.insert(data_.entries.end(), data.entries.begin(), data.entries.end());
  setNeedsDisplay();
}

void DYLiteView::loadData(const platform::Value& data) { loadData(StrokeData::fromValue(data)); }

void DYLiteView::clearAllMyPaths() {
  if (data_.empty()) return;
  itemsRemoved();
  data_.entries.clear();
  points_.clear();
  setNeedsDisplay();
}

void DYLiteView::clearView() {
  clearAllMyPaths();
  pathModArray_.clear();
  setNeedsDisplay();
}

void DYLiteView::removeLastPath() {
  if (data_.empty()) return;
  // Removing one of 3 entries and adding another gives 3 again, so the count could not show the
  // change; version_ does.
  itemsRemoved();
  data_.entries.pop_back();
  points_.clear();
  setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Drawing

void DYLiteView::draw(Context& context, const Rect&) {
  context.setLineCap(platform::LineCap::Round);
  context.setLineJoin(platform::LineJoin::Round);
  // A page being read shows the marks made on it (it records none).
  const bool points = isPointListMode(LState);
  // A mode value outside the seven paints nothing, not even the open stroke.
  if (!points && !isItemMode(LState) && LState != kRead) return;
  kept_.paint(context, data_, points ? StrokeFamily::PointLists : StrokeFamily::Items, version_);
  // Painted last and not kept, so it lies over the finished entries and can change with each move.
  strokePoints(context, points_, strokeColor_, penWidthOf(strokeWidth_));
}

}  // namespace nimbra::handwriting
