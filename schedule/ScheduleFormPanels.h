#pragma once
// The panels of the entry form that slide up over it from below the
// screen, each built once per form and parked hidden until used:
//
//   FormWheelPanel    the date wheel or the lead-time wheels (days, hours,
//                     minutes), over the whole screen with the status bar;
//                     a tap anywhere above the wheel closes it.
//   FormChooserPanel  a list to choose the type, urgency or reminder way
//                     from, under the status bar: a header with Back and
//                     OK over rows of which one shows the check mark.
//
// They lay out and move; what a turn or a tap means is the form's
// (ScheduleForm). Views carry the tags of the tag plan. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "schedule/ScheduleForm.h"
#include "schedule/ScheduleFormTags.h"

namespace nimbra {

// The lead-time wheels' rows: 0 to 10 days, 0 to 23 hours, 0 to 59
// minutes, each with its unit; and whether a finger turned them since they
// were shown.
class LeadWheels : public platform::PickerViewDataSource, public platform::PickerViewDelegate {
 public:
  int numberOfComponentsInPickerView(platform::PickerView&) override { return 3; }
  int numberOfRowsInComponent(platform::PickerView&, int component) override;
  std::string titleForRow(platform::PickerView&, int row, int component) override;
  void didSelectRow(platform::PickerView&, int, int) override { turned = true; }
  bool turned = false;
};

class FormWheelPanel : public ScheduleFormTagPlan {
 public:
  static constexpr double kWheelHeight = 216;
  enum class Kind { Dates, Leads };

  // The panel, parked below the screen and hidden, added to `root`.
  FormWheelPanel(Kind kind, platform::View& root, std::function<void()> onClose);

  // Slides the panel in over the mask; `settled` once it is up.
  void slideIn(const platform::View::Ptr& mask, std::function<void()> settled);
  // Slides it out with the mask, then hides it; `settled` then.
  void slideOut(const platform::View::Ptr& mask, std::function<void()> settled);

  // Dates: the wheel opens on `opening` (a field that does not parse opens
  // at now without a range).
  void showDates(const ScheduleForm::DateOpening& opening);
  // Lead times: the wheels show `preset`, unturned.
  void showLead(const ScheduleForm::Lead& preset);
  // What the lead wheels show.
  ScheduleForm::Lead lead() const;
  bool turned() const { return leadRows_ && leadRows_->turned; }

  platform::View::Ptr view;
  std::shared_ptr<platform::Button> close;
  std::shared_ptr<platform::DatePicker> datePicker;  // Dates
  std::shared_ptr<platform::PickerView> leadPicker;  // Leads

 private:
  std::shared_ptr<LeadWheels> leadRows_;
  platform::Subscription closeAction_;
};

class FormChooserPanel : public ScheduleFormTagPlan {
 public:
  struct Actions {
    std::function<void()> back, ok;
    std::function<void(int row)> row;
  };
  // The panel with its header and the list of `texts`, parked below the
  // screen and hidden, added to `root`. The rows are those of this build:
  // a list is never built twice.
  FormChooserPanel(platform::View& root, const std::string& title, const std::vector<std::string>& texts,
                   const Actions& actions);

  // The check mark on `row` alone (on none for nullopt).
  void mark(std::optional<int> row);
  void slideIn(std::function<void()> settled);
  void slideOut(std::function<void()> settled);

  platform::View::Ptr view, header;
  std::shared_ptr<platform::Button> back, ok;
  std::shared_ptr<platform::ScrollView> list;
  std::vector<platform::View::Ptr> marks;
  std::vector<std::shared_ptr<platform::Button>> rowButtons;

 private:
  std::vector<platform::Subscription> actions_;
};

}  // namespace nimbra
