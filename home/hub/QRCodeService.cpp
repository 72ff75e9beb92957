/*
 * Runs one reader for successive requests. serve() stores who asked and presents the reader; a
 * result is routed by the stored page and function, and both a result and a cancel end in
 * dismiss(), which frees the service for the next request.
 */
#include "home/hub/QRCodeService.h"

#include "core/Services.h"
#include "home/QRCodeReader.h"
#include "home/services/Content.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::hub {

std::vector<std::string> QRCodeService::requests() const { return {services::notification::kShowGetQRCode}; }

void QRCodeService::serve(const PageRequest& request) {
  if (isShowing_) return;
  auto host = host_.lock();
  auto nav = host ? host->navigationController() : nullptr;
  if (!nav) return;
  if (!reader_) {
    // The service owns the reader, so the reader's callback holds it weakly; a strong pointer
    // would keep both alive forever.
    std::weak_ptr<QRCodeService> weak = weak_from_this();
    reader_ = makeQRCodeReader(weak, [weak] {
      if (auto me = weak.lock()) me->dismiss();
    });
  }
  page_ = request.page;
  function_ = optionalTextIn(request.info, "function");
  // A screen already presented over the host keeps the reader out: the
  // flag stays clear so that a later request can open it.
  if (nav->presentViewController(reader_, true)) isShowing_ = true;
}

void QRCodeService::dismiss() {
  if (reader_) reader_->dismissViewController(true);
  isShowing_ = false;
}

void QRCodeService::readerDidFinishPicking(platform::ReaderViewController&, const platform::ReaderResults& results) {
  // Only the first symbol counts; without one the text is empty, both branches are skipped and the
  // reader just closes.
  const std::string text = results.symbols.empty() ? std::string() : results.symbols.front().data;
  if (!text.empty() && function_ && !function_->empty()) {
    if (auto page = page_.lock()) page->processQRCode(text, *function_);
  } else if (!text.empty() && !function_ && makeResult_) {
    auto host = host_.lock();
    auto nav = host ? host->navigationController() : nullptr;
    // Pushed without animation, before the reader above it is dismissed.
    if (auto result = nav ? makeResult_(text) : nullptr) nav->pushViewController(result, false);
  }
  dismiss();
}

void QRCodeService::readerControllerDidCancel(platform::ReaderViewController&) { dismiss(); }

}  // namespace nimbra::hub
