#pragma once
// The schedule page: a month (or one week) of the user's entries in a
// Sunday-first grid with a mark under each day that has entries, today
// ringed and the chosen day filled, and below it the chosen week's entries
// day by day. A tap chooses a day; a sideways drag slides in the month (or
// week) before or after; a vertical drag folds the grid to the chosen
// week's row and back; pulling the list down reloads the month from the
// server; a row opens its entry in the form.
//
// A thin controller over ScheduleMonth: the model decides, the page lays
// out, moves and recolours the views it built once: the calendar grid and
// its mirror (ScheduleGrid), the week's rows and the pull header
// (ScheduleWeekViews). A pull reloads the month through ScheduleMonthReload,
// which owns the server's call and says what the reload leaves; every
// reload ends the loading header, whatever else loads.
//
// The grid's entries are read from the store and filed by day on the
// schedule store's queue (ScheduleServer::storeQueue, after the writes
// queued there before), never on the main thread: at ten thousand entries
// that read is a frozen frame at every month shown. Each read carries the
// period it was started for and lands only when it is the newest read and
// the page still shows that period; until then the page shows what it
// filed last. A row's tap reads the rows again the same way and opens the
// tapped row's entry once they are read.
#include <functional>
#include <memory>
#include <optional>

#include "core/ModuleAddress.h"
#include "home/services/Schedule.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "schedule/CalendarSyncModel.h"
#include "schedule/ScheduleGrid.h"
#include "schedule/ScheduleMonth.h"
#include "schedule/ScheduleMonthReload.h"
#include "schedule/ScheduleNewForm.h"
#include "schedule/ScheduleWeekViews.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class ScheduleView : public platform::ViewController,
                     public services::ScheduleScreen,
                     public services::EmbeddedSchedule,
                     public ScheduleModuleInfo,
                     public ScheduleFormHost,
                     public platform::TableViewDataSource,
                     public platform::TableViewDelegate {
 public:
  // Tags of the grid and the list.
  static constexpr int kTitleTag = 11;
  static constexpr int kMonthLabelTag = 1000;
  static constexpr int kRowTagBase = ScheduleGrid::kRowTagBase;
  static constexpr int kCellTagBase = ScheduleGrid::kCellTagBase;
  static constexpr int kCircleTag = ScheduleGrid::kCircleTag;
  static constexpr int kMarkTag = ScheduleGrid::kMarkTag;
  static constexpr int kNumberTag = ScheduleGrid::kNumberTag;
  static constexpr int kDayButtonTag = ScheduleGrid::kDayButtonTag;
  static constexpr int kRefreshLabelTag = ScheduleRefreshHeader::kLabelTag;
  static constexpr int kRefreshArrowTag = ScheduleRefreshHeader::kArrowTag;
  static constexpr int kRefreshSpinnerTag = ScheduleRefreshHeader::kSpinnerTag;
  static constexpr double kRefreshHeight = ScheduleRefreshHeader::kHeight;
  static constexpr double kSlideSeconds = ScheduleGrid::kSlideSeconds;

  ScheduleView();

  // services::ScheduleScreen
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setModuleInfo(const platform::Value& moduleInfo) override;
  ModuleAddress moduleAddress() const override { return moduleInfo_; }
  void openEntryForm(const platform::Value& entry, const ModuleAddress& module) override {
    gotoNewScheduleView(ScheduleData::fromArchive(entry), module);
  }
  void showDay(double day) override;
  // services::EmbeddedSchedule
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> hub) override { mainDelegate_ = std::move(hub); }
  void showView() override;
  // ScheduleModuleInfo
  ModuleAddress scheduleModuleAddress() const override { return moduleInfo_; }
  // The router's parameters: kept, nothing else (the page gets its module
  // from its creator).
  void initData(const platform::Value& parameters) override { routerParameters_ = parameters; }
  const platform::Value& routerParameters() const { return routerParameters_; }
  // The last tapped day chosen again (the main screen's form closed): its
  // week and entries are read anew. Nothing before the first tap.
  void reselectCurrentDay() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Reads the grid's entries from the store aside; they show once read.
  void loadData() override;
  // Reads of the store started and not answered yet (the newest one's
  // entries show when it answers; a row's tap opens its entry when its own
  // read answers).
  int readsUnderWay() const { return readsUnderWay_; }
  // A day button of the grid (or the last one, again).
  void calendarDayBtnPressed(platform::Button& button);
  const std::shared_ptr<platform::Button>& currSender() const { return currSender_; }
  void switchCalendar(double date);
  void handleGestureCalendar(platform::PanGestureRecognizer& pan);

  // The form: a new entry starting now, or the given one.
  void addSchedule() override;
  void gotoNewScheduleView(const ScheduleData& entry, const ModuleAddress& address);

  // Pull to reload.
  void startLoading();
  void stopLoading();
  void refresh();
  bool isLoading() const { return isLoading_; }
  const ScheduleMonthReload& monthReload() const { return reload_; }

  const ScheduleMonth& month() const { return month_; }
  const std::vector<ScheduleData>& datas() const { return days_.entries(); }
  const std::shared_ptr<platform::TableView>& theTable() const { return theTable_; }
  const platform::View::Ptr& calendarView() const { return grid_.grid.view; }
  const MyNavBar::Ptr& titleView() const { return titleView_; }
  std::shared_ptr<platform::View> refreshView() const { return refreshView_; }
  // The day cell of grid day n.
  platform::View::Ptr dayCell(int n) const;
  const std::shared_ptr<ScheduleNewForm>& newScheduleVC() const { return newScheduleVC_; }

  // Table
  int numberOfSections(platform::TableView&) override { return 7; }
  int numberOfRows(platform::TableView&, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView&, const platform::IndexPath& path) override;
  double heightForHeader(platform::TableView&, int) override { return 25; }
  platform::View::Ptr viewForHeader(platform::TableView& table, int section) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;

 private:
  std::shared_ptr<ScheduleView> self();
  void initView();
  void showMonthLabel();
  // Reads the user's entries from the grid's start up to `end` on the
  // store's queue, filed under the grid's days; `landed` hears them on the
  // main thread unless the page has gone.
  void readAside(double end, std::function<void(ScheduleView&, ScheduleDayIndex)> landed);
  // The store's answer to the read `serial` of the period from `gridStart`:
  // filed, laid out and listed when it is still wanted.
  void showRead(uint64_t serial, double gridStart, ScheduleDayIndex read);
  const std::vector<ScheduleData>& entriesOfSection(int section) const;

  ScheduleMonth month_;
  // The grid's entries by day, filed once per read of the store: the marks
  // and the list's rows are lookups.
  ScheduleDayIndex days_;
  ModuleAddress moduleInfo_;
  platform::Value routerParameters_;
  std::weak_ptr<services::MainViewDelegate> mainDelegate_;
  std::shared_ptr<platform::Button> currSender_;
  std::optional<double> currSenderDate_;

  MyNavBar::Ptr titleView_;
  std::shared_ptr<platform::Label> titleLabel_, monthLabel_;
  platform::View::Ptr dateView_, weekView_;
  ScheduleGrid grid_;
  std::shared_ptr<platform::TableView> theTable_;
  std::shared_ptr<ScheduleRefreshHeader> refreshView_;
  std::shared_ptr<platform::PanGestureRecognizer> pan_;
  bool isDragging_ = false, isLoading_ = false;
  bool isLeftRightDraging_ = false, isUpDownDraging_ = false;
  ScheduleMonthReload reload_;
  std::shared_ptr<ScheduleNewForm> newScheduleVC_;
  uint64_t readSerial_ = 0;
  int readsUnderWay_ = 0;
};

}  // namespace nimbra
