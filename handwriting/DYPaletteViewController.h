#pragma once
// The handwriting palette: a full-screen modal screen on which the user
// draws on a whiteboard or writes one word at a time on a writing pad, each
// word shrunk into the next cell of the ruled rows; confirm uploads the
// picture and hands the palette's state back to its opener, so that the
// next opening goes on where the user stopped.
//
// Confirm sends the picture of the mode shown. When the other mode holds
// work of the person's too (a drawing on the whiteboard under the words,
// words under the drawing) it asks first whether to send the one alone; a
// whiteboard whose strokes left no mark (the rubber alone) is nothing to
// send, and says so instead of sending a blank picture.
//
// Layout (W × H the screen, 20 points of status bar):
//   top bar (0, 20, W, 44), bottom bar (0, H − 55, W, 55), the writing area
//   between them holding, bottom to top: a white backdrop, the whiteboard
//   (a stroke layer in mode 7), the ruled rows with the words (a guide view,
//   mark 4 on a 640 × 1136 screen, else 3) and the writing pad (a stroke
//   layer in mode 6). The colour and pen pickers wait below the screen and
//   slide in above the bottom bar (0.2 s, ease-out); at most one is open.
//
// A thin screen over PaletteModel: it lays out, forwards the bars' presses
// and the pad's words to the model and shows what the model says. Renders
// (the word pictures, the upload's picture) are made here, on the main
// thread; the model takes them from there.
//
// Registered under services::classname::kDYPaletteViewController as a
// services::Palette. Main thread only.
#include <memory>
#include <string>

#include "handwriting/DYDrawView.h"
#include "handwriting/DYLiteView.h"
#include "handwriting/PaletteModel.h"
#include "home/services/Handwriting.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "widgets/DYPaletteToolView.h"

namespace nimbra::handwriting {

class DYPaletteViewController : public platform::ViewController,
                                public services::Palette,
                                public DYPaletteToolViewDelegate,
                                public DYLiteViewDelegate {
 public:
  static constexpr double kPickerSeconds = 0.2;

  DYPaletteViewController();
  std::string className() const override { return "DYPaletteViewController"; }
  // Registers the palette by its class name.
  static void registerClass();

  // ---- services::Palette: set by the opener before the screen shows ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::PaletteDelegate> delegate) override;
  void setUpLoadType(const std::string& type) override { model_->upLoadType = type; }
  void setIsShowPaletteView(bool on) override { model_->isShowPaletteView = on; }
  void setPaletteDic(const platform::Value& drawing) override { model_->setPaletteDic(drawing); }
  void setSetDic(const platform::Value& settings) override { model_->setSetDic(settings); }
  void setWordImgArray(const platform::Value& words) override { model_->setWordImgArray(words); }
  void setUploadKey(const std::string& key) override { model_->setUploadKey(key); }

  void viewDidLoad() override;

  // ---- Modes ----
  void turnToPalette();
  void turnToLite();
  // Marks the chosen colour and pen width in the pickers.
  void showColorOrSizeView();

  // ---- The bars (DYPaletteToolViewDelegate) ----
  bool answersToolOperation(Operation operation) const override;
  void buttonClick(platform::Button& sender) override;
  void colorBtnClick(platform::Button& sender) override;
  void widthBtnClick(platform::Button& sender) override;

  // ---- The layers (DYLiteViewDelegate) ----
  void hideSetView() override;
  void getPath(const std::shared_ptr<DYPathModel>& word) override;

  // ---- Parts, for tests ----
  const std::shared_ptr<PaletteModel>& model() const { return model_; }
  const std::shared_ptr<DYPaletteToolView>& topView() const { return topView_; }
  const std::shared_ptr<DYPaletteToolView>& bottomView() const { return bottomView_; }
  const std::shared_ptr<DYPaletteToolView>& colorView() const { return colorView_; }
  const std::shared_ptr<DYPaletteToolView>& widthView() const { return widthView_; }
  const std::shared_ptr<DYLiteView>& paletteView() const { return paletteView_; }
  const std::shared_ptr<DYLiteView>& liteView() const { return liteView_; }
  const std::shared_ptr<DYDrawView>& liteBgView() const { return liteBgView_; }

 private:
  void confirm();
  // The confirm once nothing stands in its way: the picture of the mode
  // shown (`drawn`: the whiteboard leaves a mark), then the palette closes.
  void send(bool drawn);
  void close(bool saved);
  void toggleRubber();
  void fourthButton(bool rubberShown);
  void movePickers(bool animated);
  void clearLiteView();
  void addWordView(const PaletteModel::Word& word);
  platform::Image::Ptr renderWords() const;

  std::shared_ptr<PaletteModel> model_;
  std::shared_ptr<DYPaletteToolView> topView_, bottomView_, colorView_, widthView_;
  std::shared_ptr<DYLiteView> paletteView_, liteView_;
  std::shared_ptr<DYDrawView> liteBgView_;
  double height_ = 0;
  double width_ = 0;
};

}  // namespace nimbra::handwriting
