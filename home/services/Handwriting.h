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

// Who opened a palette: what each hears back differs.
enum class PaletteOpener {
  Page,           // an item page or a web page: processDataFinished
  MainScreen,     // the hub: kPaletteVCForOld, processDataFinished
  ApprovalPanel,  // keepPaletteState, kProcessPaletteView with the picture
  Conversation,   // a chat: show() with the picture
};

// Implemented by the palette's openers (the item page, the main screen); the
// palette calls it, on the main thread.
class PaletteDelegate {
 public:
  virtual ~PaletteDelegate() = default;
  // The upload finished: the server's reply text (a JSON object).
  virtual void processDataFinished(const std::string& reply) = 0;
  // The same with the key the picture was uploaded under, for an opener
  // that answers a page with the key rather than the reply (the main
  // screen); others hear processDataFinished.
  virtual void uploadFinished(const std::string& uploadKey, const std::string& reply) { processDataFinished(reply); }
  virtual void show(const std::shared_ptr<platform::Image>& image) {}
  virtual PaletteOpener paletteOpener() const { return PaletteOpener::Page; }
  // What an opener that keeps the palette's state for its next opening
  // hears when the palette closes (the main screen hears the same through
  // kPaletteVCForOld): {"isShowPaletteView"} on every close, and after a
  // confirm also "paletteDic", "setDic", "wordImgArray" and "uploadkey".
  virtual void keepPaletteState(const platform::Value& state) {}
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
  // The key of the opener's last upload: a confirm with nothing written
  // asks the server to delete it ("" when there is none: nothing is sent).
  virtual void setUploadKey(const std::string& key) = 0;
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
// The drawing was cleared (confirmed with nothing written, and the last
// upload deleted or none to delete), no user info: kProcessPalette to the
// main screen's page when the user default kStyleDefaultsKey is not "1",
// else kProcessPaletteView to the process screen. The approval panel's
// palette also posts kProcessPaletteView after its upload, with
// {"uploadkey", "handImage": the picture's JPEG bytes}.
inline constexpr const char* kProcessPalette = "processPalette";
inline constexpr const char* kProcessPaletteView = "processPaletteView";
// The palette the main screen opened hands its state back on a confirm:
// {"isShowPaletteView", "paletteDic", "setDic", "wordImgArray",
// "uploadkey"}.
inline constexpr const char* kPaletteVCForOld = "paletteVCForOld";
}  // namespace notification

}  // namespace nimbra::services
