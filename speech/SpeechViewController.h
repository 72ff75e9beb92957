#pragma once
// The speech assistant's screen ("SpeechViewController"), pushed by the
// work centre's speech button: a title bar with back, the table of help
// rows and dialogue, and the bottom bar with the microphone and its level
// bar; while a text message is prepared, the message panel above the bar.
//
// Everything it shows is SpeechSession's: this controller lays out,
// forwards touches and follows the session's changes. Leaving the screen
// (back, or anything that hides it) ends the session: nothing of it
// arrives afterwards.
//
// Main thread.
#include <memory>
#include <string>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "speech/SpeechCells.h"
#include "speech/SpeechOpenings.h"
#include "speech/SpeechSession.h"

namespace nimbra::speech {

class SpeechViewController : public platform::ViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public platform::TextViewDelegate {
 public:
  using Ptr = std::shared_ptr<SpeechViewController>;
  static constexpr const char* kClassName = "SpeechViewController";
  static constexpr int kTableTag = 100;
  static constexpr double kBottomHeight = 48.5;
  static constexpr double kMicSide = 46;
  static constexpr double kPanelHeight = 182;

  static void registerClass();
  SpeechViewController();
  ~SpeechViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  SpeechSession& session() { return *session_; }
  const SpeechOpenings& openings() const { return openings_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::Button>& voiceButton() const { return voiceButton_; }
  const std::shared_ptr<platform::ImageView>& waveImageView() const { return waveImageView_; }
  const std::shared_ptr<platform::ImageView>& recognizingImageView() const { return recognizingImageView_; }
  const platform::View::Ptr& bottomView() const { return bottomView_; }
  const platform::View::Ptr& messageView() const { return messageView_; }
  const std::shared_ptr<platform::TextView>& messageTextView() const { return messageTextView_; }
  const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }
  const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  // TextViewDelegate: the panel's text, edited by hand.
  void textViewDidChange(platform::TextView& view) override;

 private:
  std::shared_ptr<SpeechViewController> self() {
    return std::static_pointer_cast<SpeechViewController>(shared_from_this());
  }
  void build();
  void follow(SpeechSession::Change change);
  void showAlert(const SpeechSession::Alert& alert);
  void followPanel();
  void openRows();
  platform::Rect tableFrame() const;

  std::shared_ptr<SpeechSession> session_;
  SpeechOpenings openings_;
  DialogueHeights dialogueHeights_;
  std::shared_ptr<platform::TableView> tableView_;
  platform::View::Ptr bottomView_, messageView_;
  std::shared_ptr<platform::Button> voiceButton_, sendButton_, cancelButton_;
  std::shared_ptr<platform::ImageView> waveImageView_, recognizingImageView_;
  std::shared_ptr<platform::TextView> messageTextView_;
  std::shared_ptr<platform::Label> nameLabel_;
  platform::SubscriptionSet actions_, keyboard_;
  std::vector<platform::Subscription> rowButtons_;
};

}  // namespace nimbra::speech
