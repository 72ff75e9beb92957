#pragma once
// The approval-opinion panel of one workflow request, presented over the
// form by its process screen: a white sheet with the opinion's text view,
// the common phrases, a function button with a stack menu (pictures, a
// voice clip, a handwriting, a mark-up, the electronic signature) and the
// form's operations in a bar of its own, whose presses go to the process
// screen. It sends no request itself: the text is read from its text view
// when an operation is pressed, the rest travels by notifications.
//
// A thin controller over the rules of OpinionPanel.h. Made once per
// process screen and shown again with everything it holds.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/services/Handwriting.h"
#include "platform/base/Subscription.h"
#include "platform/device/ImagePicker.h"
#include "workflow/opinions/AttachmentLayout.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "workflow/opinions/OpinionPanel.h"
#include "workflow/process/SubmitView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class StackMenu;
}  // namespace platform

namespace platform {
class Timer;
}

namespace nimbra {
class SpeechView;
}

namespace nimbra::workflow {
class ParentViewController;
}

namespace nimbra::workflow::opinions {

class HandleProcessViewController : public platform::ViewController,
                                    public platform::TextViewDelegate,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public SubmitDelegate,
                                    public services::ApprovalSpeechPanel,
                                    public services::PaletteDelegate {
 public:
  static constexpr int64_t kDetailViewTag = 1000;
  static constexpr int64_t kPhraseLabelTag = 2000;
  // Touches above this line of the panel's view close it.
  static constexpr double kCloseAbove = 75;
  static constexpr double kTurnSeconds = 0.2;
  static constexpr double kFocusDelay = 0.5;

  // The form's answers: "true"/"false"/other for the signature, the
  // opinion already present, "true"/"false"/other for a required opinion.
  HandleProcessViewController(std::string isFormSignature, std::string detail, std::string isWrite);
  ~HandleProcessViewController() override;
  std::string className() const override { return "HandleProcessViewController"; }

  // Set by the process screen before the first showing.
  std::string phrases;
  bool isShowPDFView = false;
  std::string isPopup;
  std::weak_ptr<ParentViewController> parentVC;

  // Parses `phrases` into phrasesArray.
  void loadPhrases();
  // Closes the panel (its content stays for the next showing).
  void goProcessVC();
  // Dismisses without animation.
  void remove();
  // The opinion as typed.
  std::string opinionText() const;

  // ---- SubmitDelegate ----
  void submitBtnClick(int tag) override;

  // ---- Function menu and phrases ----
  void addBtnPress();
  void functionSelect(int index);
  void disShowFunctionBtn();
  void setCommonStatement();
  void choosePhrase(size_t index);

  // ---- TextViewDelegate ----
  void textViewDidEndEditing(platform::TextView& textView) override;
  void textViewDidChange(platform::TextView& textView) override;
  bool textViewShouldChangeText(platform::TextView& textView, platform::TextRange range,
                                const std::string& replacement) override;

  // ---- The phrase list ----
  int numberOfRows(platform::TableView& table, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  void touchesEnded(const platform::Touches& touches) override;

  // ---- Attachments (HandleProcessAttachments.cpp) ----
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
  std::shared_ptr<platform::View> zoomView;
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
  void showSpeechView(const platform::Value& info);
  void toPlaySpeech();
  void playSpeechView(const platform::Value& info);
  void progressRun();
  // ---- services::ApprovalSpeechPanel ----
  void getSpeechLengh(const platform::Value& userInfo) override;
  void processSpeechView(const platform::Value& userInfo) override;
  void deleteSpeechView() override;
  void hideSpeechView(const platform::Value& userInfo) override;
  void stopSpeech() override;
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
  std::shared_ptr<platform::View> imageScroller;
  std::shared_ptr<platform::View> pdfsView;
  std::shared_ptr<platform::ImageView> postilView;
  std::shared_ptr<platform::Button> deletePostilBtn;
  std::shared_ptr<platform::Image> postilImage;
  std::string postilKey;
  std::shared_ptr<platform::ImageView> signatureView;
  std::shared_ptr<platform::ImageView> handWrittenView;
  std::shared_ptr<platform::Button> playBtn;
  std::shared_ptr<platform::View> view1, view2;
  std::shared_ptr<platform::View> speechMask;
  std::shared_ptr<SpeechView> speechView;
  std::shared_ptr<services::Palette> paletteVC;
  std::shared_ptr<platform::Timer> timer;
  std::string speechCallFunc;
  std::string pdfData, isPostil;
  double duration = 0;
  double pValue = 0;
  bool isPlay = false;
  size_t select = 0;
  bool isShowPaletteView = true;
  platform::Value setDic, wordImgArray, paletteDic;
  // The palette's last upload key: the next palette deletes it when
  // confirmed with nothing written.
  std::string paletteUploadKey;
  std::optional<AttachmentLayout> layout;

  // ---- State ----
  const std::string isFormSignature;
  const std::string detail;
  const std::string isWrite;
  std::vector<Phrase> phrasesArray;
  bool flag = false;      // the phrase list is open
  bool speech = false;    // the recorder was opened from the menu
  bool isEditing = false; // the pictures are in delete mode
  double reviewY = 20;
  double height = 0;      // the text view's height
  std::optional<std::string> speechUploadKey;
  // The border colour last set (Unset until one was).
  Border border = Border::Unset;

  // ---- Views (public for the screen, the tests and the render) ----
  std::shared_ptr<platform::View> coverView;
  std::shared_ptr<platform::ScrollView> scrollerView;
  std::shared_ptr<platform::TextView> detailView;
  std::shared_ptr<platform::Label> statusLab;
  std::shared_ptr<platform::Button> functionBtn;
  std::shared_ptr<platform::Button> shutBtn;
  std::shared_ptr<platform::Button> phrasesBtn;
  std::shared_ptr<platform::View> statementView;
  std::shared_ptr<platform::TableView> phraseTable;
  std::shared_ptr<SubmitView> submitView;
  std::shared_ptr<platform::StackMenu> stackMenu;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<HandleProcessViewController> self();
  void applyLook(const TextLook& look);
  void openPhraseList();
  void closePhraseList();
  void hideKeyboard();
  void takeFocusAway();
  void post(const char* name, platform::Value userInfo = nullptr);
  void observeAttachments();
  void relayout();
  void scrollToBottom();
  void rebuildStrip();
  void rebuildDocuments();
  void setContentHeight();
  std::shared_ptr<platform::ImageView> fullWidthPicture(const std::shared_ptr<platform::Image>& image,
                                                        const std::string& style);
  platform::Subscription speechObserving_;
  platform::Subscription zoomClosed_;

  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
};

}  // namespace nimbra::workflow::opinions
