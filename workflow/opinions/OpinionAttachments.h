#pragma once
// The opinion panel's attachments: the electronic signature, the marked-up
// picture, the handwriting, the voice clip, the pictures and the reviewed
// documents, laid out one below the other under the panel's text view by
// AttachmentLayout, each with what it does when tapped, pressed long or
// deleted. Each picture, marked-up picture and document keeps the upload
// key it was stored under; removing one tells the process screen that key,
// so the opinion's upload list loses exactly that entry.
//
// A part of HandleProcessViewController, made with its view: its views lie
// in the panel's sheet, the recorder over the panel, and it talks to the
// process screen on the screen's channel (ProcessHost). It hears the
// recorder and the palette (other subsystems) on the bus.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/services/Handwriting.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "workflow/opinions/AttachmentLayout.h"
#include "workflow/opinions/OpinionVoiceClip.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class ScrollView;
class Timer;
class View;
class ViewController;
}  // namespace platform

namespace nimbra::workflow {
class ProcessHost;
}

namespace nimbra::workflow::opinions {

class OpinionAttachments : public services::PaletteDelegate,
                           public std::enable_shared_from_this<OpinionAttachments> {
 public:
  // `sheet` is the panel's scrolling sheet, `textHeight` its text view's
  // height, `coverHeight` the white sheet's; `panel` presents the palette
  // and the pickers, and carries the recorder.
  static std::shared_ptr<OpinionAttachments> make(std::weak_ptr<platform::ViewController> panel,
                                                  std::shared_ptr<platform::ScrollView> sheet,
                                                  std::weak_ptr<ProcessHost> host, double width, double textHeight,
                                                  double coverHeight);
  // Starts hearing the screen's channel, the recorder and the palette.
  void observe();

  // After the process screen uploaded it: a picture (type "typeImage": the
  // marked-up picture) or a reviewed document, each under its upload key.
  void showSelectImages(const std::shared_ptr<platform::Image>& image, const std::string& isPostil,
                        const std::string& uploadKey);
  void showPdfFiles(const std::string& data, const std::string& pdfName, const std::string& isPostil,
                    const std::string& uploadKey, const std::string& pdfEditName);
  void showUIImagePickerController();
  void showCameraPickerController();
  void goToPaletteVC();
  void checkBigPicture(size_t index);
  // The signature ("signature"), the handwriting ("writtensign") or a
  // picture ("picture") full screen over the window; its closing pops the
  // thumbnail of that style.
  void openFullScreen(const std::shared_ptr<platform::Image>& image, const std::string& style);
  void showhandWrittenViewIn(const std::string& style);
  void longPressPicture();
  void endEditing();
  void deletePicture(size_t index);
  void checkPostilView();
  void deletePostilView();
  void checkPDFiles(size_t index);
  void deletePdfFiles(size_t index);
  void showSignatureView(const platform::Value& info);
  void deleteSignatureView();
  void processPaletteView(const platform::Value& info);
  // ---- services::PaletteDelegate: the palette's upload reply ----
  void processDataFinished(const std::string& reply) override;
  void show(const std::shared_ptr<platform::Image>& image) override;
  services::PaletteOpener paletteOpener() const override { return services::PaletteOpener::ApprovalPanel; }
  // Where the person left off, for the next palette: the mode on every
  // close, the drawing, words, pen and last upload's key on a confirm.
  void keepPaletteState(const platform::Value& state) override;

  struct Picture {
    std::shared_ptr<platform::Image> image;
    std::string key;
    std::shared_ptr<platform::ImageView> view;
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::Button> deleteButton;
  };
  struct Document {
    std::string name;
    std::string data;
    std::string key;
    std::shared_ptr<platform::Label> nameLabel, deleteLabel;
    std::shared_ptr<platform::Button> button, deleteButton;
  };
  std::vector<Picture> pictures;
  std::vector<Document> documents;
  std::shared_ptr<platform::ScrollView> scrollerView;
  std::shared_ptr<platform::View> imageScroller;
  std::shared_ptr<platform::View> pdfsView;
  std::shared_ptr<platform::ImageView> postilView;
  std::shared_ptr<platform::Button> deletePostilBtn;
  std::shared_ptr<platform::Image> postilImage;
  std::string postilKey;
  std::shared_ptr<platform::ImageView> signatureView;
  std::shared_ptr<platform::ImageView> handWrittenView;
  // The voice clip's row and the recorder.
  std::shared_ptr<OpinionVoiceClip> voice;
  std::shared_ptr<services::Palette> paletteVC;
  std::shared_ptr<platform::View> zoomView;
  std::string pdfData, isPostil;
  size_t select = 0;
  bool isShowPaletteView = true;
  platform::Value setDic, wordImgArray, paletteDic;
  // The palette's last upload key: the next palette deletes it when
  // confirmed with nothing written.
  std::string paletteUploadKey;
  std::optional<AttachmentLayout> layout;
  // The pictures are in delete mode.
  bool isEditing = false;

 private:
  OpinionAttachments() = default;
  std::shared_ptr<platform::View> panelView() const;
  void post(const char* name, platform::Value userInfo = nullptr);
  void relayout();
  void scrollToBottom();
  void rebuildStrip();
  void rebuildDocuments();
  void setContentHeight();
  std::shared_ptr<platform::ImageView> fullWidthPicture(const std::shared_ptr<platform::Image>& image,
                                                        const std::string& style);

  std::weak_ptr<platform::ViewController> panel_;
  std::weak_ptr<ProcessHost> host_;
  platform::Subscription zoomClosed_;
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
};

}  // namespace nimbra::workflow::opinions
