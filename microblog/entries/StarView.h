#pragma once
// An entry's rating as five stars, the coloured ones clipped to the score
// over five grey ones. A touch is only reported: the view keeps where it
// began and tells its holder, which turns the point into a score.
//
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/View.h"

namespace nimbra::microblog {

class starView;

// What a holder implements to hear touches.
class judgeScoreDelegate {
 public:
  virtual ~judgeScoreDelegate() = default;
  virtual void judgeScoreAction(starView& stars) = 0;
};

class starView : public platform::View {
 public:
  static constexpr double kWidth = 70;
  static constexpr double kHeight = 14;
  static constexpr double kStar = 14;

  static std::shared_ptr<starView> initWithFrame(const platform::Rect& frame);
  explicit starView(const platform::Rect& frame);
  std::string className() const override { return "starView"; }

  // The score, 0 to 5: the coloured layer's width is its share of 70.
  // Outside 0 to 5 it is held to them; a score that is no number shows no
  // coloured star.
  void setStar(double score);
  // An entry's score as the server writes it ("3.5"); text that is no
  // number is 0.
  void setStar(std::string_view score);
  // The width the coloured stars take for `score`.
  static double starWidth(double score);

  // Whoever holds the view; told of touches when it implements
  // judgeScoreDelegate, and not otherwise. Held weakly.
  void setDelegate(std::weak_ptr<platform::Responder> holder) { delegate_ = std::move(holder); }
  std::shared_ptr<platform::Responder> delegate() const { return delegate_.lock(); }
  // Where the last touch began, in the view's own points.
  platform::Point touchPoint;
  // The coloured layer.
  std::shared_ptr<platform::View> starLayer;

  void touchesBegan(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches&) override {}

 private:
  void setUp();
  std::shared_ptr<platform::View> backView_, touchView_;
  std::weak_ptr<platform::Responder> delegate_;
};

}  // namespace nimbra::microblog
