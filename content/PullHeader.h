#pragma once
// The strip above the first row of a conversation's list that a pull
// brings into view: kHeight points high, a small spinner in its middle 30
// points from its top, nothing else. Both conversations (the chat's and a
// module item's) show it; each decides when its spinner turns and what a
// pull reads. The spinner stays centred whatever width the list is given.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace nimbra {

class PullHeader : public platform::View {
 public:
  static constexpr double kHeight = 70;
  static constexpr double kSpinnerTop = 30;
  static constexpr double kSpinnerSide = 10;

  // A strip for a list `width` points wide, above its first row.
  static std::shared_ptr<PullHeader> make(double width, platform::ActivityIndicatorStyle style);
  std::string className() const override { return "PullHeader"; }

  const std::shared_ptr<platform::ActivityIndicator>& spinner() const { return spinner_; }
  // The list's width changed: the strip follows it.
  void fitWidth(double width);
  void layoutSubviews() override;

 private:
  explicit PullHeader(double width);
  std::shared_ptr<platform::ActivityIndicator> spinner_;
};

}  // namespace nimbra
