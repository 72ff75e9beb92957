#pragma once
// Modal message boxes shown over the key window: an alert (title, message,
// cancel and other buttons) and an action sheet (a list of choices sliding
// up from the bottom). Alerts that ask (those with buttons) come one at a
// time: one shown while another is up waits, in order, until no asking
// alert is left on screen. A "please wait" alert (no buttons) neither waits
// nor holds others back. Tests find the alerts on screen through
// AlertView::visibleAlerts() and press their buttons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/KeyLayer.h"
#include "platform/ui/View.h"

namespace platform {

class AlertView;
class Label;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView& alert, int index) {}
  virtual void willDismissWithButtonIndex(AlertView& alert, int index) {}
  virtual void didDismissWithButtonIndex(AlertView& alert, int index) {}
  virtual void alertViewCancel(AlertView& alert) {}
  virtual void willPresentAlertView(AlertView& alert) {}
  virtual void didPresentAlertView(AlertView& alert) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// How one button of an alert is drawn. Default: its title in the tint
// colour (bold for the cancel button). Destructive: its title in red.
// Custom: a white bold title on the alert's customButtonColor, for the one
// button a confirmation wants the user's eye on.
enum class AlertButtonStyle { Default, Destructive, Custom };

// Buttons are indexed in the order the platform always used: the cancel
// button first (index 0) when there is one, then the other buttons in the
// order added.
//
// Keys (KeyLayer): Tab walks its buttons, Return or Space press the one
// reached, Escape presses the cancel button (or the only button); an alert
// that asks for a choice without a cancel button stays up, and Escape
// reaches nothing behind it.
class AlertView : public View, public KeyLayer {
 public:
  using Ptr = std::shared_ptr<AlertView>;
  using Clicked = std::function<void(AlertView&, int index)>;

  static Ptr make(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
                  std::optional<std::string> cancelButtonTitle = std::nullopt,
                  std::vector<std::string> otherButtonTitles = {});
  AlertView();
  std::string className() const override { return "AlertView"; }

  std::string title;
  std::string message;
  AlertViewStyle alertViewStyle = AlertViewStyle::Default;
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  // A closure heard after the delegate's clickedButtonAtIndex.
  Clicked onClick;

  int addButtonWithTitle(std::string title, AlertButtonStyle style = AlertButtonStyle::Default);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  // A style set before show() is drawn; out-of-range indexes are ignored.
  void setButtonStyle(int index, AlertButtonStyle style);
  AlertButtonStyle buttonStyleAtIndex(int index) const;
  // The face of Custom buttons.
  Color customButtonColor = Color::rgb255(0, 118, 255);
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int index) { cancelIndex_ = index; }
  int firstOtherButtonIndex() const;

  // A view shown inside the alert under the message (an activity
  // indicator for the "please wait" alerts).
  View::Ptr accessoryView;
  // Text fields of the text-input styles are the host's business; the
  // entered texts can be set and read here.
  std::vector<std::string> textFieldTexts;

  // Shows the alert above everything on the key window (or on a window of
  // its own when there is none); an alert with buttons waits while another
  // one with buttons is on screen.
  void show();
  bool isVisible() const { return visible_; }
  // Shown, and waiting for the alert before it to close.
  bool isWaiting() const { return waiting_; }
  // As the user's tap on button `index`: clicked, will-dismiss, dismiss,
  // did-dismiss. Out-of-range indexes are ignored.
  void pressButton(int index);
  // Closes the alert as if `index` were pressed, without the click callback
  // (a waiting alert leaves the queue, told as if it had been on screen).
  void dismissWithClickedButtonIndex(int index, bool animated);

  // Alerts on screen, oldest first.
  static std::vector<Ptr> visibleAlerts();
  // Alerts waiting for their turn, in the order they come.
  static std::vector<Ptr> waitingAlerts();
  // The newest alert on screen, or null.
  static Ptr topAlert();
  // The texts of every alert shown since the last reset, those still
  // waiting their turn included (tests).
  static std::vector<std::string> shownMessages();

  void layoutSubviews() override;
  bool keyCommand(KeyCommand command) override;

 private:
  void build();
  void present();
  bool asks() const { return !buttons_.empty(); }
  std::weak_ptr<AlertViewDelegate> delegate_;
  struct Button {
    std::string title;
    AlertButtonStyle style = AlertButtonStyle::Default;
  };
  std::vector<Button> buttons_;
  int cancelIndex_ = -1;
  bool visible_ = false;
  bool waiting_ = false;
  View::Ptr dim_, box_;
};

class ActionSheet;
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void clickedButtonAtIndex(ActionSheet& sheet, int index) {}
  virtual void willDismissWithButtonIndex(ActionSheet& sheet, int index) {}
  virtual void didDismissWithButtonIndex(ActionSheet& sheet, int index) {}
  virtual void actionSheetCancel(ActionSheet& sheet) {}
};

// Buttons: the destructive button (if any) first, then the others in order,
// the cancel button last. Keys as an alert's; Escape closes it by its
// cancel button, or without a choice when it has none.
class ActionSheet : public View, public KeyLayer {
 public:
  using Ptr = std::shared_ptr<ActionSheet>;
  using Clicked = std::function<void(ActionSheet&, int index)>;
  static Ptr make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                  std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                  std::vector<std::string> otherButtonTitles);
  ActionSheet();
  std::string className() const override { return "ActionSheet"; }

  std::string title;
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  Clicked onClick;
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int i) { cancelIndex_ = i; }
  int destructiveButtonIndex() const { return destructiveIndex_; }

  // Shows the sheet at the bottom of `view`'s window (the key window when
  // null).
  void showInView(const View::Ptr& view);
  bool isVisible() const { return visible_; }
  void pressButton(int index);
  void dismissWithClickedButtonIndex(int index, bool animated);
  static Ptr visibleSheet();
  bool keyCommand(KeyCommand command) override;

 private:
  void build(View& window);
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  bool visible_ = false;
  View::Ptr dim_;
};

}  // namespace platform
