#pragma once
// The schedule's side panel: two rows that sync by hand, the schedule to
// the phone's calendar (row 0) and the phone's calendar to the server
// (row 1). A tap asks for confirmation; "OK" starts the sync unless this
// panel already runs one that way, and the row shows a spinner until it
// ends, then the panel says it is done (once per start). The panel's own
// model keeps its busy state apart from the automatic syncs'.
//
// The server sync goes to the module of the schedule page given as
// function delegate, else the login's schedule module.
#include <memory>

#include "home/services/Schedule.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "schedule/CalendarSyncModel.h"

namespace nimbra {

class ScheduleRight : public platform::ViewController,
                      public services::ScheduleSidePanel,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate,
                      public platform::AlertViewDelegate {
 public:
  static constexpr double kRowHeight = 45;
  static constexpr int kImageTag = 10001;
  static constexpr int kLabelTag = 10002;
  static constexpr int kBusyTag = 10003;
  static constexpr int kSpinnerTag = 10004;
  // The alerts' tags: to the phone, to the server.
  static constexpr int kToMobileAlert = 1;
  static constexpr int kToServerAlert = 2;
  static constexpr const char* kToMobileImage = "to_local.png";
  static constexpr const char* kToServerImage = "upload.png";
  static constexpr const char* kDoneMessage = "Schedule synchronization is complete";

  ScheduleRight();

  // services::ScheduleSidePanel
  std::shared_ptr<platform::ViewController> viewController() override;
  void setFunctionDelegate(std::weak_ptr<platform::ViewController> scheduleView) override {
    functionDelegate_ = std::move(scheduleView);
  }
  void setScheduleDelegate(std::weak_ptr<platform::ViewController> scheduleView) override {
    scheduleDelegate_ = std::move(scheduleView);
  }

  void viewDidLoad() override;
  void initView();
  // The confirmation alert of a row (no title, "Cancel" and "OK").
  void alertWithString(const std::string& message, int tag);
  // Start a sync; `byUser` marks a start the user asked for (the done
  // message is shown for those).
  void synTOMobileAlert(bool byUser);
  void synToServerAlert(bool byUser);

  bool isSyncToMobile() const { return model_->isBusy(CalendarSyncModel::Direction::ToMobile); }
  bool isSyncToPC() const { return model_->isBusy(CalendarSyncModel::Direction::ToServer); }
  const std::shared_ptr<platform::TableView>& theTable() const { return theTable_; }
  const std::shared_ptr<CalendarSyncModel>& model() const { return model_; }

  // Table
  int numberOfRows(platform::TableView&, int) override { return 2; }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  double heightForHeader(platform::TableView&, int) override { return 0; }
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
  // Alert
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 private:
  std::shared_ptr<ScheduleRight> self();

  std::shared_ptr<platform::TableView> theTable_;
  std::shared_ptr<CalendarSyncModel> model_;
  // Directions whose current start the user asked for.
  bool byUser_[2] = {false, false};
  std::weak_ptr<platform::ViewController> functionDelegate_;
  std::weak_ptr<platform::ViewController> scheduleDelegate_;
};

}  // namespace nimbra
