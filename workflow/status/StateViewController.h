#pragma once
// The status tab of the process screen: who handled the request at each
// node of its flow, how, when and how long it took. A thin controller over
// StatusLoad, which asks the screen's server for the status page the form
// named (the server's address and the path, no session key). It shows a
// cycling loading text meanwhile; builds a sideways-scrolling filter bar
// ("All", then one label per node, the node the request stands at
// selected) and under it the status table of the chosen rows. Every
// choice of the tab while its marker is unset loads again and builds a
// fresh bar.
//
// A failure (no answer, an error the session recovery did not mend, a body
// that is not a status object) shows the failure text, stops the text and
// leaves the marker unset, so the next choice asks again.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "workflow/process/ProcessHost.h"
#include "workflow/process/ProcessTab.h"
#include "workflow/process/TabLoadingText.h"
#include "workflow/status/StatusLoad.h"

namespace platform {
class ImageView;
class ScrollView;
class Timer;
}  // namespace platform

namespace nimbra::workflow {

class CustomTableView;
class TopBarLabel;

class TopBarLabelDelegate {
 public:
  virtual ~TopBarLabelDelegate() = default;
  virtual void topBarLabelTouched(TopBarLabel& label, int64_t tag) = 0;
};

// A label of the filter bar: a touch that ends inside it tells its delegate.
class TopBarLabel : public platform::Label {
 public:
  explicit TopBarLabel(const platform::Rect& frame);
  std::string className() const override { return "TopBarLabel"; }
  std::weak_ptr<TopBarLabelDelegate> topBardelegate;
  void touchesBegan(const platform::Touches& touches) override {}
  void touchesEnded(const platform::Touches& touches) override;
};

class StateViewController : public platform::ViewController, public ProcessTab, public TopBarLabelDelegate {
 public:
  StateViewController();
  ~StateViewController() override;
  std::string className() const override { return "StateViewController"; }

  void setHost(std::weak_ptr<ProcessHost> host);

  // ---- ProcessTab ----
  std::shared_ptr<platform::ViewController> tabController() override { return shared_from_this(); }
  std::shared_ptr<platform::Label> loadLab() const override { return loading_.label(); }
  std::shared_ptr<platform::Timer> timer() const override { return loading_.timer(); }
  // The loading text goes; a request under way goes on.
  void stopLoading() override;
  void load() override { loadStateData(); }

  void loadStateData();
  void topBarLabelTouched(TopBarLabel& label, int64_t tag) override;

  // ---- State (public for the tests and the render) ----
  // The request, the last status read and the node selected.
  StatusLoad statusLoad;
  std::vector<std::shared_ptr<TopBarLabel>> labelArray;
  std::vector<platform::Value> contentArray;
  std::shared_ptr<platform::ScrollView> topBar;
  std::shared_ptr<platform::ImageView> activeImgView;
  std::shared_ptr<platform::View> backView;
  std::shared_ptr<CustomTableView> table;

 protected:
  void loadView() override;

 private:
  std::shared_ptr<StateViewController> self();
  std::shared_ptr<ProcessHost> screen() const { return host_.lock(); }
  void statusEnded(const platform::Result<void>& read);
  void buildBar();
  void showTable();

  std::weak_ptr<ProcessHost> host_;
  TabLoadingText loading_;
};

}  // namespace nimbra::workflow
