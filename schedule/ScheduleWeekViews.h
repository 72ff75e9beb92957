#pragma once
// The views of the schedule page's week list: a row of an entry (or of a
// day without one) and the header that a pull on the list shows. They
// draw what ScheduleMonth says of the entry; each part is held by name.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "schedule/ScheduleData.h"

namespace nimbra {

// A row of the week's list: the timeline and the urgency dot, the card
// with the start time and the title and, for an entry that reminds, the
// clock with the way and the lead times.
class ScheduleEntryCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "Cell";
  ScheduleEntryCell();
  std::string className() const override { return "ScheduleEntryCell"; }

  // Shows `entry`, or the day's "No schedule for the day" for none, in a
  // row `width` wide and `height` high.
  void show(const ScheduleData* entry, double width, double height);

  platform::View::Ptr line, dot, card, triangle, clock;
  std::shared_ptr<platform::Label> start, title, way, times;
};

// What a pull on the list shows above it: "DragDown", "ReleaseScreen" once
// the pull is far enough (the arrow turned), "Loading" with a spinner.
class ScheduleRefreshHeader : public platform::View {
 public:
  static constexpr double kHeight = 52;
  static constexpr int kLabelTag = 10001, kArrowTag = 10002, kSpinnerTag = 10003;
  explicit ScheduleRefreshHeader(double width);
  std::string className() const override { return "ScheduleRefreshHeader"; }

  void pulled(bool farEnough);
  void loading();
  void stopped();

  std::shared_ptr<platform::Label> text;
  std::shared_ptr<platform::ImageView> arrow;
  std::shared_ptr<platform::ActivityIndicator> spinner;
};

}  // namespace nimbra
