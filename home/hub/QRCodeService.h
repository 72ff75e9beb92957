#pragma once
// The QR reader ("showGetQRCode"), asked for by pages (with their
// "function"), the settings screen and the QR result screen (without). One
// reader, made on first use, presented from the host's navigation
// controller for one request at a time; a request while it is up is
// ignored. A code read answers the page that asked with its function; read
// for a request without a function it opens the QR result screen; read for
// an empty function it is dropped. The reader closes in every case.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "home/hub/PageService.h"
#include "platform/device/Reader.h"

namespace nimbra::hub {

// The QR result screen for a text read: drawn by the host's side, so the
// service makes no screen of its own.
using QRResultMaker = std::function<std::shared_ptr<platform::ViewController>(const std::string& text)>;

class QRCodeService : public PageService,
                      public platform::ReaderDelegate,
                      public std::enable_shared_from_this<QRCodeService> {
 public:
  QRCodeService(std::weak_ptr<platform::ViewController> host, QRResultMaker makeResult)
      : host_(std::move(host)), makeResult_(std::move(makeResult)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

  const std::shared_ptr<platform::ReaderViewController>& reader() const { return reader_; }
  bool isShowing() const { return isShowing_; }
  // The overlay's Cancel.
  void dismiss();

  void readerDidFinishPicking(platform::ReaderViewController& reader, const platform::ReaderResults& results) override;
  void readerControllerDidCancel(platform::ReaderViewController& reader) override;

 private:
  std::weak_ptr<platform::ViewController> host_;
  QRResultMaker makeResult_;
  std::weak_ptr<services::ItemPage> page_;
  // Unset for a request without a function: the text then opens the
  // result screen.
  std::optional<std::string> function_;
  std::shared_ptr<platform::ReaderViewController> reader_;
  bool isShowing_ = false;
};

}  // namespace nimbra::hub
