#pragma once
// The handwriting palette a page asks for ("showPalette" with the page's
// "function"): a new palette each time, presented over the host, handed
// the drawing, pen settings and word pictures the last one gave back on
// closing ("paletteVCForOld"), as copies. Its results answer the page that
// asked: a cleared drawing ("processPalette") calls the page's function
// with empty arguments, a finished upload with the key it went up under
// and its picture's address, the two texts the page's function reads. The title bar's left button empties the kept state, the last
// upload's key with it (the flag of the whiteboard mode stays).
#include <memory>

#include "home/hub/PageService.h"
#include "home/services/Handwriting.h"

namespace nimbra::hub {

class PaletteService : public PageService,
                       public services::PaletteDelegate,
                       public std::enable_shared_from_this<PaletteService> {
 public:
  explicit PaletteService(std::weak_ptr<platform::ViewController> host) : host_(std::move(host)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

  // services::PaletteDelegate, on the main thread.
  void processDataFinished(const std::string&) override {}
  void uploadFinished(const std::string& uploadKey, const std::string& reply) override;
  void show(const std::shared_ptr<platform::Image>& image) override {}
  services::PaletteOpener paletteOpener() const override { return services::PaletteOpener::MainScreen; }

  void emptyKeptState();
  bool isShowPaletteView() const { return isShowPaletteView_; }
  const platform::Value& paletteDic() const { return paletteDic_; }
  const platform::Value& setDic() const { return setDic_; }
  const platform::Value& wordImgArray() const { return wordImgArray_; }

 private:
  void open(const PageRequest& request);
  void keep(const platform::Value& state);

  std::weak_ptr<platform::ViewController> host_;
  PageAsk ask_;
  std::shared_ptr<services::Palette> palette_;
  bool isShowPaletteView_ = false;
  platform::Value paletteDic_ = platform::Value::object();
  platform::Value setDic_ = platform::Value::object();
  platform::Value wordImgArray_ = platform::Value::array();
  // The key of the last drawing uploaded: the next palette deletes it when
  // confirmed with nothing written.
  std::string uploadKey_;
};

}  // namespace nimbra::hub
