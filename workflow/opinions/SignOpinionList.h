#pragma once
// The list of a request's earlier opinions under its form: pages asked for
// (by its model, SignOpinionPaging, through the screen's server) at the
// address the form names ("getRemarkUrl"), one card a record
// (SignOpinionCell), a footer while a further page exists, the next page
// asked for when the list is scrolled to its end. A thin controller over
// SignOpinionPaging; the form tab owns it and puts its table into the
// sign-opinion area.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "workflow/opinions/SignOpinionPaging.h"

namespace platform {
class ActivityIndicator;
class Label;
}  // namespace platform

namespace nimbra::workflow {
class ProcessChannel;
class WorkflowServer;
}  // namespace nimbra::workflow

namespace nimbra::workflow::opinions {

class SignOpinionList : public platform::TableViewDataSource,
                        public platform::TableViewDelegate,
                        public std::enable_shared_from_this<SignOpinionList> {
 public:
  // `evaluate` runs a script on the form page; the cells' links are posted
  // on `channel` (the process screen's); pages are asked of `server`.
  SignOpinionList(std::function<std::string(const std::string&)> evaluate, std::shared_ptr<ProcessChannel> channel,
                  std::shared_ptr<WorkflowServer> server);
  ~SignOpinionList() override;

  // Builds the table (frame in the sign-opinion area) and its footer.
  void build(const platform::Rect& frame);

  // Asks the form for the next page's address and requests it.
  void loadOpinionData();

  // ---- Table ----
  int numberOfRows(platform::TableView& table, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;

  // Heard when the list, scrolled to its top, is pulled down further than
  // kPullToClose and let go: the form tab closes the open list then, as a
  // sheet pulled down closes.
  static constexpr double kPullToClose = 50;
  std::function<void()> onPulledDown;

  SignOpinionPaging paging;
  std::string opinionURL;
  std::shared_ptr<platform::TableView> opinionTableView;
  std::shared_ptr<platform::View> footView;
  std::shared_ptr<platform::ActivityIndicator> activityView;
  std::shared_ptr<platform::Label> loadingLab;
  std::shared_ptr<platform::Label> noOpinionLab;

 private:
  void ended(const SignOpinionPaging::Ended& ended);
  void showFooter();
  void scrollCheck();

  std::function<std::string(const std::string&)> evaluate_;
  std::weak_ptr<ProcessChannel> channel_;
};

}  // namespace nimbra::workflow::opinions
