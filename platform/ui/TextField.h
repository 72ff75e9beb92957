#pragma once
// Text input: a one-line field and a multi-line text view. Typing is
// simulated through insertText()/deleteBackward()/pressReturn() (the host
// forwards key presses the same way); each change asks the delegate first.
// Programmatic setText() asks no one and sends no change events.
// selectAll() (a desktop's Ctrl+A) selects the whole text while it is
// edited: the next text typed replaces it, a backspace removes it, and it
// is shown highlighted.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// Posted with the field or text view as sender.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditing";
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditing";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChange";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "TextViewTextDidEndEditing";

// A range of text in UTF-16 code units.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField;
class TextView;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string& replacement) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = Rect());
  std::string className() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
  const Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const Color& c) { placeholderColor_ = c; setNeedsDisplay(); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
  const Color& textColor() const { return textColor_; }
  virtual void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool on) { secure_ = on; setNeedsDisplay(); }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; setNeedsDisplay(); }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType t) { returnKey_ = t; }
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType t) { keyboard_ = t; }
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
  ViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(ViewMode m) { clearButtonMode_ = m; }
  bool autocorrection() const { return autocorrection_; }
  void setAutocorrection(bool on) { autocorrection_ = on; }
  bool autocapitalization() const { return autocapitalization_; }
  void setAutocapitalization(bool on) { autocapitalization_ = on; }

  // Side views, placed at the left and right ends and centred vertically.
  const View::Ptr& leftView() const { return leftView_; }
  void setLeftView(View::Ptr view);
  ViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(ViewMode m) { leftViewMode_ = m; setNeedsLayout(); }
  const View::Ptr& rightView() const { return rightView_; }
  void setRightView(View::Ptr view);
  ViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(ViewMode m) { rightViewMode_ = m; setNeedsLayout(); }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing at the end of the text, or over the whole text while it is
  // selected. Each returns whether the change was made.
  bool insertText(const std::string& text);
  bool deleteBackward();
  // Selects the whole text of the field being edited (none when empty);
  // answers whether something is selected. Any change, the end of editing
  // or a tap on the field lets it go.
  bool selectAll();
  bool isAllSelected() const { return allSelected_ && editing_ && !text_.empty(); }
  bool replaceText(TextRange range, const std::string& replacement);
  // The clear button: asks textFieldShouldClear.
  bool clearText();
  // The return key: asks textFieldShouldReturn, then sends EditingDidEndOnExit.
  bool pressReturn();

  // Where the text goes (between the side views, inset by the border).
  virtual Rect textRectForBounds(const Rect& bounds) const;
  virtual Rect leftViewRectForBounds(const Rect& bounds) const;
  virtual Rect rightViewRectForBounds(const Rect& bounds) const;
  // The text as shown: bullets for secure entry.
  std::string displayedText() const;

  void layoutSubviews() override;
  // The field, its text (or placeholder) and, while it is edited, the
  // caret: a bar of kCaretWidth points at the end of the text, or the
  // whole text highlighted while it is selected.
  void draw(Context& context, const Rect& rect) override;
  static constexpr double kCaretWidth = 2;

 protected:
  void didTapInside(Point) override {
    allSelected_ = false;
    setNeedsDisplay();
    becomeFirstResponder();
  }
  bool sideViewShown(ViewMode mode) const;

 private:
  void drawCaret(Context& context, const Rect& textRect, double y, double lineHeight);
  bool applyChange(TextRange range, const std::string& replacement);
  std::string text_;
  std::string placeholder_;
  Color placeholderColor_ = Color::white(0.7);
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool secure_ = false;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  KeyboardType keyboard_ = KeyboardType::Default;
  bool clearsOnBegin_ = false;
  ViewMode clearButtonMode_ = ViewMode::Never;
  bool autocorrection_ = true;
  bool autocapitalization_ = true;
  View::Ptr leftView_, rightView_;
  ViewMode leftViewMode_ = ViewMode::Never, rightViewMode_ = ViewMode::Never;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
  bool allSelected_ = false;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textViewShouldChangeText(TextView&, TextRange, const std::string& replacement) { return true; }
  virtual void textViewDidChange(TextView&) {}
  // The send key of a keyboard that has a key of its own for a line break
  // (a desktop's Return, beside Shift+Return): true when the owner sent the
  // text; false leaves it the return key, a line break as typed.
  virtual bool textViewShouldSend(TextView&) { return false; }
};

class TextView : public View {
 public:
  explicit TextView(const Rect& frame = Rect());
  std::string className() const override { return "TextView"; }

  const std::string& text() const { return text_; }
  // Replaces the text (and drops the attributed runs).
  void setText(std::string text);
  // Coloured / italic / font runs over the text.
  const std::vector<TextRun>& textRuns() const { return runs_; }
  void setTextRuns(std::vector<TextRun> runs) { runs_ = std::move(runs); setNeedsDisplay(); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
  const Color& textColor() const { return textColor_; }
  virtual void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool on) { selectable_ = on; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on) { scrollEnabled_ = on; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType t) { returnKey_ = t; }
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType t) { keyboard_ = t; }
  // Room between the bounds and the text (top, left, bottom, right).
  const EdgeInsets& textContainerInset() const { return inset_; }
  void setTextContainerInset(const EdgeInsets& i) { inset_ = i; setNeedsDisplay(); }
  // The scroll offset of the content (read by screens that follow the caret).
  Point contentOffset() const { return contentOffset_; }
  void setContentOffset(Point p) { contentOffset_ = p; setNeedsDisplay(); }
  // Size the whole text needs at the current width.
  Size contentSize() const;
  TextRange selectedRange() const { return selected_; }
  void setSelectedRange(TextRange r) {
    selected_ = r;
    selectionSet_ = true;
  }

  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return editable_ && !isHidden(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing at the selection (the end of the text unless set). Each asks
  // textViewShouldChangeText first; "\n" is a return key press.
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool replaceText(TextRange range, const std::string& replacement);
  // Selects the whole text of the view being edited (none when empty);
  // answers whether something is selected.
  bool selectAll();
  // The send key (see textViewShouldSend): the delegate's send, or else a
  // line break typed. Answers whether either was done.
  bool pressSend();

  void touchesEnded(const Touches& touches) override;
  // The text, and while it is edited a selection of the whole text
  // highlighted behind it.
  void draw(Context& context, const Rect& rect) override;

 private:
  std::string text_;
  std::vector<TextRun> runs_;
  Font font_ = Font::systemFont(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true, selectable_ = true, scrollEnabled_ = true;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  KeyboardType keyboard_ = KeyboardType::Default;
  EdgeInsets inset_{8, 5, 8, 5};
  Point contentOffset_;
  TextRange selected_{0, 0};
  bool selectionSet_ = false;
  std::weak_ptr<TextViewDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace platform
