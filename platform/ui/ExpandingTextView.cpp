#include "platform/ui/ExpandingTextView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace platform {

namespace {

const Color kCaretColor = Color::rgb255(0, 122, 255);
constexpr double kCaretWidth = 2;

// Byte offsets of the characters of `text` (UTF-8 lead bytes) and its end.
std::vector<size_t> characterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

}  // namespace

// The text view typed into: a text view that also draws its caret, steady
// (not blinking), so that a picture of the screen is the same each time.
class ExpandingTextView::Inner : public TextView {
 public:
  explicit Inner(const Rect& frame) : TextView(frame) {}
  std::string className() const override { return "ExpandingTextView.Inner"; }

  void draw(Context& context, const Rect& rect) override {
    TextView::draw(context, rect);
    // A selection stands in for the caret.
    if (!isEditing() || selectedRange().length > 0) return;
    const Point at = caretPoint();
    const double lineHeight = font().lineHeight();
    context.fill(Path::rect(Rect(at.x, at.y, kCaretWidth, lineHeight)), kCaretColor);
  }

  // Where the caret stands in the view: the line the text before it ends
  // on, after that line's last character.
  Point caretPoint() const {
    const EdgeInsets& inset = textContainerInset();
    const double width = std::max(1.0, bounds().width() - inset.left - inset.right);
    const std::string before = text().substr(0, utf16ToByteOffset(text(), selectedRange().location));
    const double lineHeight = font().lineHeight();
    const size_t newline = before.rfind('\n');
    const std::string paragraph = newline == std::string::npos ? before : before.substr(newline + 1);
    // Lines of the paragraphs before this one, then of this one so far.
    int line = 0;
    if (newline != std::string::npos) line = lineCount(before.substr(0, newline) + "\n ", font(), width) - 1;
    double x = 0;
    if (!paragraph.empty()) {
      const int lines = lineCount(paragraph, font(), width);
      line += lines - 1;
      // The paragraph's last line starts at the first character whose
      // prefix already takes all of its lines.
      const std::vector<size_t> starts = characterStarts(paragraph);
      size_t lo = 0, hi = starts.size() - 1;
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (lineCount(paragraph.substr(0, starts[mid + 1]), font(), width) >= lines)
          hi = mid;
        else
          lo = mid + 1;
      }
      const std::string last = lines > 1 ? paragraph.substr(starts[lo]) : paragraph;
      x = measureText(last, font()).width;
    }
    x = std::min(x, width - kCaretWidth);
    return Point(inset.left + x - contentOffset().x, inset.top + line * lineHeight - contentOffset().y);
  }
};

// Hears the inner text view for the expanding view (which it must not own).
class ExpandingTextView::Relay : public TextViewDelegate {
 public:
  explicit Relay(ExpandingTextView* owner) : owner_(owner) {}
  void drop() { owner_ = nullptr; }

  bool textViewShouldChangeText(TextView& view, TextRange range, const std::string& replacement) override {
    if (!owner_) return true;
    // A backspace with text there: the owner decides what goes, unless
    // it takes a selection, which goes as it is.
    if (replacement.empty() && range.length > 0 && !view.text().empty() && view.selectedRange().length == 0) {
      if (auto d = owner_->delegate()) {
        d->expandingTextViewDeleteBackward(*owner_);
        return false;
      }
    }
    return true;
  }
  void textViewDidChange(TextView&) override {
    if (owner_) owner_->textChanged();
  }
  bool textViewShouldSend(TextView&) override {
    if (!owner_) return false;
    auto d = owner_->delegate();
    return d && d->expandingTextViewShouldSend(*owner_);
  }
  void textViewDidBeginEditing(TextView&) override {
    if (!owner_) return;
    owner_->setNeedsDisplay();
    if (auto d = owner_->delegate()) d->expandingTextViewDidBeginEditing(*owner_);
  }
  void textViewDidEndEditing(TextView&) override {
    if (!owner_) return;
    if (auto d = owner_->delegate()) d->expandingTextViewDidEndEditing(*owner_);
  }

 private:
  ExpandingTextView* owner_;
};

ExpandingTextView::Ptr ExpandingTextView::make(const Rect& frame) {
  return Ptr(new ExpandingTextView(frame));
}

ExpandingTextView::ExpandingTextView(const Rect& frame) : View(frame), minHeight_(frame.height()) {
  setBackgroundColor(Color::white());
  setClipsToBounds(true);
  inner_ = std::make_shared<Inner>(Rect(0, 0, frame.width(), frame.height()));
  inner_->setBackgroundColor(Color::clear());
  inner_->setFont(Font::systemFont(15));
  relay_ = std::make_shared<Relay>(this);
  inner_->setDelegate(relay_);
  addSubview(inner_);
  placeholderLabel_ = std::make_shared<Label>(Rect());
  placeholderLabel_->setTextColor(Color::white(0.7));
  placeholderLabel_->setBackgroundColor(Color::clear());
  placeholderLabel_->setFont(inner_->font());
  placeholderLabel_->setUserInteractionEnabled(false);
  addSubview(placeholderLabel_);
  fitInset();
  layoutSubviews();
}

void ExpandingTextView::fitInset() {
  // One line fills the least height exactly: the view does not grow on
  // the first character typed.
  const double lineHeight = std::ceil(inner_->font().lineHeight());
  const double vertical = std::max(0.0, std::floor((minHeight_ - lineHeight) / 2));
  inner_->setTextContainerInset(EdgeInsets(vertical, 5, vertical, 5));
}

const std::string& ExpandingTextView::text() const { return inner_->text(); }

void ExpandingTextView::setText(std::string text) {
  inner_->setText(std::move(text));
  textChanged();
}

void ExpandingTextView::setPlaceholder(std::string text) {
  placeholder_ = std::move(text);
  placeholderLabel_->setText(placeholder_);
  placeholderLabel_->setHidden(!inner_->text().empty());
}

void ExpandingTextView::setFont(const Font& font) {
  inner_->setFont(font);
  placeholderLabel_->setFont(font);
  fitInset();
  refit();
}

const Font& ExpandingTextView::font() const { return inner_->font(); }

TextRange ExpandingTextView::selectedRange() const { return inner_->selectedRange(); }

void ExpandingTextView::setSelectedRange(TextRange range) {
  const size_t length = utf16Length(inner_->text());
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  inner_->setSelectedRange(range);
  inner_->setNeedsDisplay();
}

void ExpandingTextView::setMaxNumberOfLines(int lines) {
  maxLines_ = std::max(1, lines);
  refit();
}

double ExpandingTextView::maxHeight() const {
  const EdgeInsets& inset = inner_->textContainerInset();
  return std::max(minHeight_, std::ceil(maxLines_ * font().lineHeight()) + inset.top + inset.bottom);
}

double ExpandingTextView::fittingHeight() const {
  double content = inner_->contentSize().height;
  // A text that ends in a line break stands on the empty line after it.
  if (!text().empty() && text().back() == '\n') content += font().lineHeight();
  return std::clamp(std::ceil(content), minHeight_, maxHeight());
}

bool ExpandingTextView::becomeFirstResponder() { return inner_->becomeFirstResponder(); }
bool ExpandingTextView::resignFirstResponder() { return inner_->resignFirstResponder(); }
bool ExpandingTextView::isEditing() const { return inner_->isEditing(); }

void ExpandingTextView::textChanged() {
  placeholderLabel_->setHidden(!inner_->text().empty());
  refit();
  inner_->setNeedsDisplay();
  if (auto d = delegate()) d->expandingTextViewDidChange(*this);
}

void ExpandingTextView::refit() {
  const double height = fittingHeight();
  if (std::fabs(height - frame().height()) >= 0.5) {
    if (auto d = delegate()) d->expandingTextViewWillChangeHeight(*this, height);
    Rect f = frame();
    f.size.height = height;
    setFrame(f);
    layoutSubviews();
  }
  // Text higher than the view scrolls inside it, its last line in view.
  double content = inner_->contentSize().height;
  if (!text().empty() && text().back() == '\n') content += font().lineHeight();
  const double overflow = std::max(0.0, content - bounds().height());
  inner_->setContentOffset(Point(0, overflow));
}

void ExpandingTextView::layoutSubviews() {
  const Rect b = bounds();
  inner_->setFrame(Rect(0, 0, b.width(), b.height()));
  const EdgeInsets& inset = inner_->textContainerInset();
  placeholderLabel_->setFrame(Rect(inset.left + 2, inset.top, std::max(0.0, b.width() - inset.left - inset.right - 2),
                                   font().lineHeight()));
}

}  // namespace platform
