#pragma once
// A text input that grows with what is typed: from the height it was made
// with up to a number of lines (4 unless set), then it scrolls inside and
// keeps the last line in view. Its owner hears every height change before
// it happens (so a bar around it can grow upwards first) and takes over a
// backspace while there is text (a chat bar deletes a whole emoticon name
// at once); a typed line break is text, not a "send" (a keyboard with a
// key of its own for line breaks asks the owner to send on its Return,
// expandingTextViewShouldSend). The placeholder
// shows while the text is empty; the caret is drawn where the selection
// stands.
//
// The typing itself is the inner TextView's (internalTextView()): the test
// driver and the desktop host type into it as into any text view.
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace platform {

class ExpandingTextView;

class ExpandingTextViewDelegate {
 public:
  virtual ~ExpandingTextViewDelegate() = default;
  // Called before the view takes `height`.
  virtual void expandingTextViewWillChangeHeight(ExpandingTextView&, double height) {}
  // A backspace typed while the view held text; the view deleted nothing.
  virtual void expandingTextViewDeleteBackward(ExpandingTextView&) {}
  virtual void expandingTextViewDidChange(ExpandingTextView&) {}
  virtual void expandingTextViewDidBeginEditing(ExpandingTextView&) {}
  virtual void expandingTextViewDidEndEditing(ExpandingTextView&) {}
  // The send key of a keyboard with a key of its own for a line break (a
  // desktop's Return): true when the owner sent the text; false types a
  // line break.
  virtual bool expandingTextViewShouldSend(ExpandingTextView&) { return false; }
};

class ExpandingTextView : public View {
 public:
  using Ptr = std::shared_ptr<ExpandingTextView>;
  static constexpr int kDefaultMaxLines = 4;

  static Ptr make(const Rect& frame);
  std::string className() const override { return "ExpandingTextView"; }

  const std::string& text() const;
  // Replaces the text (caret at its end) and fits the height to it.
  void setText(std::string text);
  void clearText() { setText(""); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text);
  void setFont(const Font& font);
  const Font& font() const;

  // The caret (an empty range) or selection, in UTF-16 units.
  TextRange selectedRange() const;
  void setSelectedRange(TextRange range);

  int maxNumberOfLines() const { return maxLines_; }
  void setMaxNumberOfLines(int lines);
  // The height the view takes for its text now (between its least and
  // most height).
  double fittingHeight() const;
  double minHeight() const { return minHeight_; }
  double maxHeight() const;

  // The text view that is typed into, and scrolled when the text is higher
  // than the view.
  const std::shared_ptr<TextView>& internalTextView() const { return inner_; }

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isEditing() const;

  std::shared_ptr<ExpandingTextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ExpandingTextViewDelegate> d) { delegate_ = std::move(d); }

  void layoutSubviews() override;

 private:
  explicit ExpandingTextView(const Rect& frame);
  class Inner;
  class Relay;
  // Fits the height to the text and keeps the caret's line in view.
  void refit();
  void fitInset();
  void textChanged();

  std::shared_ptr<TextView> inner_;
  std::shared_ptr<Relay> relay_;
  std::shared_ptr<Label> placeholderLabel_;
  std::string placeholder_;
  std::weak_ptr<ExpandingTextViewDelegate> delegate_;
  int maxLines_ = kDefaultMaxLines;
  double minHeight_ = 0;
};

}  // namespace platform
