#pragma once
// The popup of one step of the flow chart: over the process screen, a band
// at the top, a white panel with a header and a close button, and a table
// of the step's people, three names to a line. A step under way
// ("operatortType" 1) lists who has not acted, who viewed and who acted in
// three rows that share the table's height and scroll by themselves; a
// waiting step lists who must act, any other who has not acted (see
// people::rows).
//
// It is made below the screen; the chart tab slides it up. The close
// button or a tap on the band slides it down in 0.3 s, after which it
// leaves the view tree; taps on the panel, header and rows keep it.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "workflow/chart/ChartModel.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace nimbra::workflow {

class HandleStateView : public platform::View,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate {
 public:
  // Built below the visible area (0, H − 75.5, W, H − 75.5).
  static std::shared_ptr<HandleStateView> make();
  HandleStateView();
  std::string className() const override { return "HandleStateView"; }

  // Takes the step's state and names and builds the table.
  void loadData(const platform::Value& node);
  // Slides out and leaves the view tree.
  void goProcessVC();

  void touchesEnded(const platform::Touches& touches) override;

  // ---- TableViewDataSource / TableViewDelegate ----
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;

  // The panel's height C (the screen height less 150.5).
  static double panelHeight();

  // ---- Views and fields (public for the tests and the render) ----
  std::shared_ptr<platform::ImageView> backdrop;
  std::shared_ptr<platform::View> coverView;
  std::shared_ptr<platform::ImageView> header;
  std::shared_ptr<platform::Button> closeButton;
  std::shared_ptr<platform::TableView> tableView;
  std::string operatortType;
  std::string operatorNames;
  std::string notOperatorNames;
  std::string viewOperatorNames;
  std::vector<std::string> operatorArr;
  std::vector<std::string> notOperatorArr;
  std::vector<std::string> examinedArr;
  const std::vector<people::Row>& rows() const { return rows_; }

 private:
  void build();
  std::vector<people::Row> rows_;
  platform::SubscriptionSet controls_;
  bool closing_ = false;
};

}  // namespace nimbra::workflow
