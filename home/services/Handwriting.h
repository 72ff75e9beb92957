#pragma once
// What the home and the module content need of the handwriting palette
//: the palette, created by class name, its delegate, which
// its openers implement, and the notifications it posts.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class Image;
class ViewController;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Handwriting palette
// ---------------------------------------------------------------------------

// Implemented by the palette's openers (the item page, the main screen); the
// palette calls it.
class PaletteDelegate {
 public:
  virtual ~PaletteDelegate() = default;
  // The upload finished: the server's reply text (a JSON object).
  virtual void processDataFinished(const std::string& reply) = 0;
  virtual void show(const std::shared_ptr<platform::Image>& image) {}
};

// The handwriting palette (handwriting's DYPaletteViewController), presented
// modally by its opener.
class Palette {
 public:
  virtual ~Palette() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<PaletteDelegate> delegate) = 0;
  virtual void setUpLoadType(const std::string& type) = 0;
  // The state the main screen keeps from one opening to the next.
  virtual void setIsShowPaletteView(bool on) = 0;
  virtual void setPaletteDic(const platform::Value& drawing) = 0;
  virtual void setSetDic(const platform::Value& settings) = 0;
  virtual void setWordImgArray(const platform::Value& words) = 0;
};

namespace classname {
inline constexpr const char* kDYPaletteViewController = "DYPaletteViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Handwriting palette: what it posts
// ---------------------------------------------------------------------------
// The palette's notifications (the Palette and PaletteDelegate interfaces
// are above; its tool strips and the file helpers are the native page
// services' and widgets/DYUtility's).
namespace notification {
// The palette started an upload: {"label": the localised "Processing date"}.
inline constexpr const char* kShowLoading = "showLoading";
// The server answered the palette's delete request (the user cleared the
// drawing), no user info: kProcessPalette to the main screen's page when
// the user default kStyleDefaultsKey is not "1", else kProcessPaletteView
// to the process screen.
inline constexpr const char* kProcessPalette = "processPalette";
inline constexpr const char* kProcessPaletteView = "processPaletteView";
// The palette hands its state back when it closes: {"isShowPaletteView",
// "paletteDic", "setDic", "wordImgArray"}.
inline constexpr const char* kPaletteVCForOld = "paletteVCForOld";
}  // namespace notification

}  // namespace nimbra::services
