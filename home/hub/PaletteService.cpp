#include "home/hub/PaletteService.h"

#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Strings.h"
#include "platform/ui/ViewController.h"

namespace nimbra::hub {

using platform::Value;

namespace {

// A flag as the palette writes it: a boolean, a number or "1"/"YES"/"true".
bool isTrue(const Value& flag) {
  if (flag.is_boolean()) return flag.get<bool>();
  if (flag.is_number()) return flag.get<double>() != 0;
  if (flag.is_string()) {
    const std::string text = flag.get<std::string>();
    return text == "YES" || text == "true" || platform::intValue(text) != 0;
  }
  return false;
}

bool isEmptyState(const Value& value) { return value.is_null() || value.empty(); }

}  // namespace

std::vector<std::string> PaletteService::requests() const {
  namespace n = services::notification;
  return {n::kShowPalette, n::kProcessPalette, n::kPaletteVCForOld};
}

void PaletteService::serve(const PageRequest& request) {
  namespace n = services::notification;
  if (request.name == n::kShowPalette) {
    open(request);
  } else if (request.name == n::kPaletteVCForOld) {
    keep(request.info);
  } else if (auto page = ask_.page.lock()) {
    // The drawing was cleared: the page's function runs with the (empty) key.
    page->processPalette(textIn(request.info, "uploadkey"), ask_.function);
  }
}

void PaletteService::open(const PageRequest& request) {
  ask_ = PageAsk::of(request, "function");
  auto host = host_.lock();
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette || !host) return;  // no handwriting in this client
  palette->setDelegate(weak_from_this());
  palette->setIsShowPaletteView(isShowPaletteView_);
  // The palette gets copies (a Value is copied whole, its bytes too): its
  // edits while open never reach what is kept here, which changes only
  // when a palette hands its state back on closing.
  if (!isEmptyState(paletteDic_)) palette->setPaletteDic(paletteDic_);
  if (!isEmptyState(setDic_)) palette->setSetDic(setDic_);
  if (!isEmptyState(wordImgArray_)) palette->setWordImgArray(wordImgArray_);
  palette->setUploadKey(uploadKey_);
  palette_ = palette;
  host->presentViewController(palette->viewController(), true);
}

void PaletteService::keep(const Value& state) {
  if (!state.is_object()) return;
  if (state.contains("isShowPaletteView")) isShowPaletteView_ = isTrue(state["isShowPaletteView"]);
  if (state.contains("paletteDic")) paletteDic_ = state["paletteDic"];
  if (state.contains("setDic")) setDic_ = state["setDic"];
  if (state.contains("wordImgArray")) wordImgArray_ = state["wordImgArray"];
  if (state.contains("uploadkey")) uploadKey_ = textIn(state, "uploadkey");
}

void PaletteService::emptyKeptState() {
  paletteDic_ = Value::object();
  setDic_ = Value::object();
  wordImgArray_ = Value::array();
  uploadKey_.clear();
}

// The page's function takes the drawing's key and its picture's address as
// texts (as after a clearing, with empty ones): handed the reply object it
// wrote "[object Object]" into the page. The key is the one this upload
// went under, whatever palette confirmed since.
void PaletteService::uploadFinished(const std::string& uploadKey, const std::string&) {
  if (auto page = ask_.page.lock()) page->processPalette(uploadKey, ask_.function);
}

}  // namespace nimbra::hub
