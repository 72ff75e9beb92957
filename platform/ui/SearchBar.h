#pragma once
// A search bar: a rounded text field with a placeholder and an optional
// Cancel button, reporting to its delegate.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace platform {

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar&) {}
  virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
  virtual void searchBarTextDidEndEditing(SearchBar&) {}
  virtual void searchBarTextDidChange(SearchBar&, const std::string& text) {}
  virtual bool searchBarShouldChangeText(SearchBar&, TextRange, const std::string&) { return true; }
  virtual void searchBarSearchButtonClicked(SearchBar&) {}
  virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
 public:
  explicit SearchBar(const Rect& frame = Rect(0, 0, 320, 44));
  ~SearchBar() override;
  std::string className() const override { return "SearchBar"; }

  std::string text() const;
  void setText(const std::string& text);
  std::string placeholder() const;
  void setPlaceholder(const std::string& placeholder);
  bool showsCancelButton() const { return showsCancel_; }
  void setShowsCancelButton(bool on, bool animated = false);
  const Color& barTintColor() const { return barTint_; }
  void setBarTintColor(const Color& c) { barTint_ = c; setBackgroundColor(c); }
  ReturnKeyType returnKeyType() const { return field_->returnKeyType(); }
  void setReturnKeyType(ReturnKeyType t) { field_->setReturnKeyType(t); }

  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }

  // The inner field (typing goes through it) and the Cancel button.
  const std::shared_ptr<TextField>& textField() const { return field_; }
  const std::shared_ptr<Button>& cancelButton() const { return cancel_; }

  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return field_->resignFirstResponder(); }
  bool isEditing() const { return field_->isEditing(); }

  // Simulated presses of the keyboard's search key and of Cancel.
  void pressSearch();
  void pressCancel();

  void layoutSubviews() override;

 private:
  struct FieldDelegate;
  void wire();
  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  // The bar's actions on its field and button; the inner views may outlive
  // the bar if someone else holds them, and these end with it.
  Subscription fieldChanged_, cancelPressed_;
  std::shared_ptr<FieldDelegate> fieldDelegate_;
  std::weak_ptr<SearchBarDelegate> delegate_;
  bool showsCancel_ = false;
  Color barTint_ = Color::rgb255(201, 201, 206);
};

}  // namespace platform
