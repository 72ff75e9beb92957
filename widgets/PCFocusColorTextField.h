#pragma once
// A text field and a text view whose background (and, when asked, text)
// colour change while they are being edited: yellow at 0.3 by default. The
// colours they had before come back when editing ends; a colour a screen
// sets meanwhile is the one that comes back.
#include <optional>

#include "platform/base/Subscription.h"
#include "platform/ui/TextField.h"

namespace nimbra {

class PCFocusColorTextField : public platform::TextField {
 public:
  explicit PCFocusColorTextField(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "PCFocusColorTextField"; }

  // Background while edited (none: unchanged) and text colour while edited
  // (none by default: unchanged).
  std::optional<platform::Color> focusedBackgroundColor;
  std::optional<platform::Color> focusedTextColor;

  void setTextColor(const platform::Color& color) override;
  void setBackgroundColor(const platform::Color& color) override;
  void textFieldEditingDidBegin();
  void textFieldEditingDidEnd();

  const platform::Color& currentBackgroundColor() const { return currentBackgroundColor_; }
  const platform::Color& currentTextColor() const { return currentTextColor_; }

 private:
  void addEvent();
  void initVariables();
  platform::Color currentBackgroundColor_;
  platform::Color currentTextColor_;
  bool isChangingBackgroundColorInternal_ = false;
  platform::Subscription began_, ended_;
};

class PCFocusColorTextView : public platform::TextView {
 public:
  explicit PCFocusColorTextView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "PCFocusColorTextView"; }

  std::optional<platform::Color> focusedBackgroundColor;
  std::optional<platform::Color> focusedTextColor;

  void setTextColor(const platform::Color& color) override;
  void setBackgroundColor(const platform::Color& color) override;
  void textFieldEditingDidBegin();
  void textFieldEditingDidEnd();

  const platform::Color& currentBackgroundColor() const { return currentBackgroundColor_; }
  const platform::Color& currentTextColor() const { return currentTextColor_; }

 private:
  void addEvent();
  void initVariables();
  platform::Color currentBackgroundColor_;
  platform::Color currentTextColor_;
  bool isChangingBackgroundColorInternal_ = false;
  // The view's own begin and end notifications, observed while it lives.
  platform::Subscription began_, ended_;
};

}  // namespace nimbra
