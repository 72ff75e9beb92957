// The item page's picture upload: the page's "nimbra:upload:" commands go
// to the upload flow every page shares (content/page/PictureUpload.h); the
// page gives it its view, its presenter and its answers.
#include "content/DetailView.h"
#include "content/page/PageAnswer.h"
#include "platform/base/NotificationCenter.h"

namespace nimbra {

using platform::Value;

void DetailView::buildUploadStrip() {
  // A flow that already exists is kept, so repeated calls reuse it and only buildPanel() runs
  // again.
  if (!pictureUpload) pictureUpload = page::PictureUpload::make(std::static_pointer_cast<page::PictureUploadHost>(self()));
  pictureUpload->buildPanel();
}

void DetailView::showUploadView(const Value& info) {
  platform::assertMainThread("DetailView::showUploadView");
  buildUploadStrip();
  // Filled by position, so this order must match the fields of Upload; perform() packs the same
  // four keys.
  pictureUpload->show(page::command::Upload{platform::stringOf(info, "function"), platform::stringOf(info, "index"),
                                            platform::stringOf(info, "top"),
                                            platform::stringOf(info, "clearAppendix")});
}

void DetailView::uploadReplied() {
  // Without a positive height the stored frame is skipped and the view keeps its current one.
  if (detailViewFrame_.height() > 0) view()->setFrame(detailViewFrame_);
}

void DetailView::processUpload(const std::string& fileName, const std::string& key, const std::string& function,
                               const std::string& index, const std::string& /*top*/, const std::string& clear) {
  if (!clear.empty()) {
    answer(page::uploadClearedAnswer(clear, index));
  } else {
    auto script = page::uploadDoneAnswer(function, fileName, key, index);
    // The page may be gone before the queued task runs, hence the weak pointer; answer() then
    // checks the page shown at that moment.
    auto weak = weakFactory_.weak();
    platform::dispatchMain([weak, script] {
      if (DetailView* page = weak.get()) page->answer(script);
    });
  }
  // Posted on both branches, whether or not answer() drops the script.
  platform::NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

// Even an empty string counts as a script here, so only answer()'s page checks can stop it.
void DetailView::loadWebView(const std::string& script) { answer(script); }

}  // namespace nimbra
