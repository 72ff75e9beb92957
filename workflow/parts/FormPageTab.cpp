/*
 * Connects a form-page tab to its host screen, then either requests the page the form named or
 * shows a failure text.
 */
#include "workflow/parts/FormPageTab.h"

#include "platform/base/Localization.h"
#include "workflow/models/ProcessModel.h"

namespace nimbra::workflow {

void FormPageTab::setHost(std::weak_ptr<ProcessHost> host) {
  host_ = std::move(host);
  if (auto parent = host_.lock()) serveFrom(parent->processModel());
}

void FormPageTab::loadView() {
  auto parent = screen();
  const platform::Rect frame = ProcessHost::tabFrameIn(parent.get());
  auto v = std::make_shared<platform::View>(frame);
  v->setBackgroundColor(platform::Color::white());
  setView(v);
}

void FormPageTab::loadPage() {
  loading_.show(view().get());
  auto parent = screen();
  if (!parent) return;
  const ProcessModel& model = parent->processModel();
  // page_.path is a pointer to member, so each tab reads its own answer; parent keeps the host
  // alive while the reference is used.
  const std::string& path = model.answers.*page_.path;
  if (path.empty() && model.markers.webLoaded == "webLoaded") {
    loading_.fail(page_.failureWidth, platform::localizedString(page_.noPageKey));
    return;
  }
  request(path);
}

}  // namespace nimbra::workflow
