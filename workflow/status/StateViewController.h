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
// leaves the marker unset, so the next choice asks again. The tab's frame,
// its loading text and the order of a load are those of every tab showing
// a page the form names (FormPageTab).
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "workflow/status/StatusLoad.h"
#include "workflow/parts/FormPageTab.h"

namespace platform {
class ImageView;
class ScrollView;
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

class StateViewController : public FormPageTab, public TopBarLabelDelegate {
 public:
  StateViewController();
  ~StateViewController() override;
  std::string className() const override { return "StateViewController"; }

  // ---- ProcessTab ----
  void load() override { loadStateData(); }

  void loadStateData() { loadPage(); }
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
  void serveFrom(const ProcessModel& model) override { statusLoad.setServer(model.server()); }
  // One request at a time: a reply still on its way builds the bar.
  void request(const std::string& path) override;

 private:
  std::shared_ptr<StateViewController> self();
  void statusEnded(const platform::Result<void>& read);
  void buildBar();
  void showTable();
};

}  // namespace nimbra::workflow
