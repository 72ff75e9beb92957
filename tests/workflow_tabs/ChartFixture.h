#pragma once
// The process screen of a demo workflow request over the logged-in home,
// for the tests of its chart, status and attachment tabs
// (the demo server on loopback, the client wired as the application wires
// it), opened as the module list opens it, with its form loaded; helpers
// reach its chart tab and choose tabs. `announced` records every
// "showNodeInfo" post.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "tests/support/HomeFixture.h"
#include "workflow/chart/FlowChart.h"
#include "workflow/chart/HandleStateView.h"
#include "workflow/chart/ProcessViewController.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "workflow/status/AttachmentsViewController.h"
#include "workflow/status/StateViewController.h"

namespace charttest {

// The demo data's chart of request `id` (server/demo/workflow.json).
platform::Value demoChart(const std::string& id);

class ChartFixture : public nimbra::test::HomeFixture {
 protected:
  using Screen = nimbra::workflow::ParentViewController;
  using ChartTab = nimbra::workflow::ProcessViewController;

  void SetUp() override;

  // The screen of request `detail` (module 1), its form page loaded.
  std::shared_ptr<Screen> open(const std::string& detail, bool waitForForm = true);
  static std::shared_ptr<ChartTab> chartTab(const std::shared_ptr<Screen>& screen);
  static std::shared_ptr<nimbra::workflow::StateViewController> statusTab(const std::shared_ptr<Screen>& screen);
  static std::shared_ptr<nimbra::workflow::AttachmentsViewController> attachmentsTab(
      const std::shared_ptr<Screen>& screen);
  // Chooses tab `index` (0-3) as the tab list's entry does.
  static void choose(const std::shared_ptr<Screen>& screen, int index);
  // Until no request is out, the chart that came is read, and the main
  // queue is drained.
  static bool replied();
  // The chart requests the server saw.
  std::vector<nimbra::test::RecordedRequest> chartRequests() const {
    return server.requestsTo("client.do", "getwfchart");
  }
  // The popups on the screen's view, oldest first.
  static std::vector<std::shared_ptr<nimbra::workflow::HandleStateView>> popups(const std::shared_ptr<Screen>& s);

  std::vector<platform::Value> announced;

 private:
  platform::Subscription announcements_;
};

}  // namespace charttest
