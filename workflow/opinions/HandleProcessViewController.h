#pragma once
// The approval-opinion panel of one workflow request, presented over the
// form by its process screen: a white sheet with the opinion's text view,
// the common phrases, a function button with a stack menu (pictures, a
// voice clip, a handwriting, a mark-up, the electronic signature) and the
// form's operations in a bar of its own, whose presses go to the process
// screen. It sends no request itself: the text is read from its text view
// when an operation is pressed, the rest travels on its process screen's
// channel (ProcessHost), which it reaches without knowing the screen.
//
// A thin controller over the rules of OpinionPanel.h. Made once per
// process screen and shown again with everything it holds.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "workflow/opinions/OpinionAttachments.h"
#include "workflow/opinions/OpinionPanel.h"
#include "workflow/parts/SubmitView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
class StackMenu;
}  // namespace platform

namespace nimbra::workflow {
class ProcessHost;
}

namespace nimbra::workflow::opinions {

class HandleProcessViewController : public platform::ViewController,
                                    public platform::TextViewDelegate,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public SubmitDelegate {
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
  std::weak_ptr<ProcessHost> host;

  // Parses `phrases` into phrasesArray.
  void loadPhrases();
  // Closes the panel (its content stays for the next showing).
  void goProcessVC();
  // Dismisses without animation.
  void remove();
  // The opinion as typed.
  std::string opinionText() const;
  // The caret into the opinion, once the panel is on screen.
  void focusOpinion();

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

  // ---- Attachments ----
  // Made with the view: the signature, pictures, documents, handwriting
  // and voice clip under the text.
  std::shared_ptr<OpinionAttachments> attachments;
  // After the process screen uploaded it (the view is made first).
  void showSelectImages(const std::shared_ptr<platform::Image>& image, const std::string& isPostil,
                        const std::string& uploadKey);
  void showPdfFiles(const std::string& data, const std::string& pdfName, const std::string& isPostil,
                    const std::string& uploadKey, const std::string& pdfEditName);

  // ---- State ----
  const std::string isFormSignature;
  const std::string detail;
  const std::string isWrite;
  std::vector<Phrase> phrasesArray;
  bool flag = false;      // the phrase list is open
  double reviewY = 20;
  double height = 0;      // the text view's height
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

  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
};

}  // namespace nimbra::workflow::opinions
