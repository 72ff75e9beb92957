#pragma once
// The comment editor: a bar with back and send, the text (an answer starts
// with the answered "@name", styled) and, while the keyboard is down, the
// dictation panel whose words go behind the text.
//
// A thin controller over CommentDraft: the draft decides what is sent and
// when the editor may close. A save shows "Save success" and, 1.0 s later,
// tells the opener and closes; anything else keeps the editor open with
// the text and shows why. Leaving with text asks first.
//
// Main thread only; time on platform::Clock.
#include <memory>
#include <string>

#include "microblog/comments/models/CommentDraft.h"
#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"
#include "widgets/VoiceImageView.h"

namespace nimbra::microblog {

// The screen that opened the editor: told of a saved comment only (a
// failure is the editor's to show; it stays open).
class WriteCommentDelegate {
 public:
  virtual ~WriteCommentDelegate() = default;
  virtual void writeCommentSuccess() = 0;
};

class WriteCommentViewController : public platform::ViewController,
                                   public platform::TextViewDelegate,
                                   public platform::AlertViewDelegate {
 public:
  static constexpr double kPanelHeight = 150;
  static constexpr double kCloseDelay = 1.0;
  static constexpr int kBackTag = 1;
  static constexpr int kSendTag = 2;

  // The request (EntryActions), and who hears of a save (held weakly).
  WriteCommentViewController(CommentRequest request, std::weak_ptr<WriteCommentDelegate> delegate);
  ~WriteCommentViewController() override;
  std::string className() const override { return "WriteCommentViewController"; }
  void viewDidLoad() override;

  // Null until the view loaded.
  CommentDraft* draft() const { return draft_.get(); }

  // The bar's buttons: back (tag 1) and send (tag 2).
  void naviButtonClick(int tag);
  // Dictated words, from the panel.
  void speechEndWithResult(const std::string& words);

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TextView> textView;
  VoiceImageView::Ptr voiceImageView;
  std::shared_ptr<platform::View> lineView;
  // The leave question while it shows.
  platform::AlertView::Ptr leaveAlert;

  // TextViewDelegate: the typed text goes to the draft.
  void textViewDidChange(platform::TextView& view) override;
  // AlertViewDelegate: "OK" (1) leaves.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

 private:
  std::shared_ptr<WriteCommentViewController> self();
  void showText();
  void ended(const CommentDraft::Ending& ending);
  void close();

  CommentRequest request_;
  std::weak_ptr<WriteCommentDelegate> delegate_;
  std::unique_ptr<CommentDraft> draft_;
  platform::SubscriptionSet observers_;
  uint64_t closeTimer_ = 0;
};

}  // namespace nimbra::microblog
