#pragma once
// The conversation of one module item: a message thread between the user
// and the person the item names, carried over the server's HTTP interface.
//
// Opening shows the newest 5 stored messages as the store's queue reads
// them (MessageChatStore),
// fetches the other person's picture and then asks the server every 5 s for
// messages not yet delivered, while the page is shown; a pull at the top
// brings older stored messages, 5 more at a time. Texts, voice clips
// (recorded by holding the record area, in the recorder's chat mode) and
// photos (picked by the hosting main screen) are sent: a clip or photo is
// uploaded first, then the message is posted with the upload's key. An own
// message shows a spinner while it is sent and a resend button when it
// failed; a resend replaces the failed message by a new one at the end.
//
// Every request carries the row and item it was made for: a reply changes
// only its own row, and a reply that comes back after the page switched to
// another item is stored for its own item, never shown in (or stored for)
// the new one. Only one message-list request is out at a time, and a message
// the server delivers again is kept once.
//
// The rows, the poll, the sends and their states live in
// content/convo/ItemConversation, which this page lays out. The page itself:
//   MessageChatViewController.cpp  opening, the layout, the other person,
//                                  input mode, keyboard, copy, swipe back
//   MessageChatCells.cpp           the table's rows (MessageChatRows) and
//                                  voice playback
//   MessageChatSending.cpp         what the user sends: text, clip, photo,
//                                  resend, and the record gesture
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ClipPlayback.h"
#include "content/MessageButton.h"
#include "content/MessageChatPhotoPopup.h"
#include "content/MessageChatRows.h"
#include "content/MessageChatStore.h"
#include "content/PullHeader.h"
#include "content/convo/ItemConversation.h"
#include "content/convo/RowLooks.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ProgressHUD;
}

namespace nimbra {

class SpeechView;

// One row of the conversation table. The views keep their tags
// (MessageChatViewController::CellTag) and are also held here.
class MessageChatCell : public platform::TableViewCell {
 public:
  MessageChatCell(const std::string& reuseIdentifier, bool own, const std::string& type, double width);
  std::string className() const override { return "MessageChatCell"; }

  bool own() const { return own_; }
  const std::string& type() const { return type_; }

  platform::View::Ptr container;
  std::shared_ptr<platform::ImageView> head;
  platform::View::Ptr bubble;
  std::shared_ptr<platform::ImageView> arrow;
  platform::View::Ptr content;
  std::shared_ptr<platform::Label> label;
  MessageButton::Ptr contentButton;
  MessageButton::Ptr headButton;
  MessageButton::Ptr stateButton;
  std::shared_ptr<platform::Label> timeLabel;
  // Under the bubble of a failed own row: why it failed.
  std::shared_ptr<platform::Label> reasonLabel;

  // Filled anew at every fill: the row shown, and the actions of the
  // buttons and of the picture.
  std::string receiveTime;
  platform::Subscription headAction, contentAction, stateAction, pictureTap;
  std::shared_ptr<platform::TapGestureRecognizer> pictureRecognizer;
  std::shared_ptr<platform::LongPressGestureRecognizer> copyPress;
  platform::Subscription copyAction;

 private:
  bool own_;
  std::string type_;
};

class MessageChatViewController : public platform::ViewController,
                                  public services::ConversationPage,
                                  public services::SpeechHost,
                                  public services::ConversationSpeechMask,
                                  public platform::TextFieldDelegate,
                                  public platform::GestureRecognizerDelegate,
                                  private ItemConversation::Observer {
 public:
  using Ptr = std::shared_ptr<MessageChatViewController>;

  static constexpr double kPollInterval = ItemConversation::kPollInterval;
  static constexpr int kPageRows = ItemConversation::kPageRows;
  static constexpr double kBarHeight = 45;
  static constexpr double kPopupWidth = 160;
  static constexpr double kPopupHeight = 70;
  // A record gesture lifted further than this above the record area drops
  // the recording.
  static constexpr double kSwipeCancel = -20;
  // Two rows further apart than this (in whole minutes) show a time label.
  static constexpr double kTimeGap = convo::kTimeGap;
  static constexpr double kHudSeconds = 2.0;

  enum InputMode { kTyping = 1001, kVoice = 1002 };
  enum CellTag {
    kContainerTag = 1,
    kHeadTag = 2,
    kBubbleTag = 3,
    kArrowTag = 4,
    kContentTag = 5,
    kLabelTag = 6,
    kContentButtonTag = 7,
    kHeadButtonTag = 8,
    kStateButtonTag = 9,
    kTimeLabelTag = 10,
  };
  // The icon view inside a voice bubble's content button.
  static constexpr int kVoiceIconTag = 1;
  // The two photo buttons of the popup (the popup's own tags).
  static constexpr int kCameraTag = MessageChatPhotoPopup::kCameraTag;
  static constexpr int kAlbumTag = MessageChatPhotoPopup::kAlbumTag;

  // Pictures of the screen (our own artwork in the bundle).
  struct Pictures {
    static constexpr const char* kInputBar = "convo_input_bar.png";
    static constexpr const char* kModeText = "convo_mode_text.png";
    static constexpr const char* kModeVoice = "convo_mode_voice.png";
    static constexpr const char* kTextField = "convo_text_field.png";
    static constexpr const char* kRecordArea = "convo_record_area.png";
    static constexpr const char* kRecording = "convo_recording.png";
    static constexpr const char* kPhoto = "convo_photo.png";
    // The photo popup's own.
    static constexpr const char* kPhotoPopup = MessageChatPhotoPopup::Pictures::kPhotoPopup;
    static constexpr const char* kCamera = MessageChatPhotoPopup::Pictures::kCamera;
    static constexpr const char* kAlbum = MessageChatPhotoPopup::Pictures::kAlbum;
    static constexpr const char* kPressed = MessageChatPhotoPopup::Pictures::kPressed;
    static constexpr const char* kArrowOwn = "convo_arrow_own.png";
    static constexpr const char* kArrowOther = "convo_arrow_other.png";
    static constexpr const char* kSendFailed = "convo_send_failed.png";
    // "<still>" and "<still>0" to "<still>3" for the frames of a playing clip.
    static constexpr const char* kVoiceOwn = "convo_voice_own";
    static constexpr const char* kVoiceOther = "convo_voice_other";
    static constexpr const char* kAvatar = "main_user_avatar.png";
    static constexpr const char* kPicturePlaceholder = "icon_default.png";
  };

  MessageChatViewController();
  ~MessageChatViewController() override;
  std::string className() const override { return "MessageChatViewController"; }

  // ---- services::ConversationPage ----------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::ConversationHost> host) override { delegate_ = std::move(host); }
  void setAddress(const ModuleAddress& address) override;
  // Opens the conversation of the address set (the router passes true).
  void showView(bool load) override;

  const std::string& group() const { return conversation_.address.group; }
  const std::string& module() const { return conversation_.address.module; }
  const std::string& scope() const { return conversation_.address.scope; }
  const std::string& detail() const { return conversation_.address.detail; }
  const std::string& subject() const { return subject_; }

  void viewDidLoad() override;

  // ---- The conversation --------------------------------------------------------
  static std::string messageSqlitePath() { return MessageChatStore::messageSqlitePath(); }
  ItemConversation& conversation() { return conversation_; }
  bool isPolling() const { return conversation_.isPolling(); }
  // Asks the server for the other person's picture.
  void loadTargetHead();

  // ---- Sending ------------------------------------------------------------------
  // The send button of the keyboard: the trimmed text, or the notice that
  // there is none.
  void sendWordPressed();
  void addAndUploadWord(const std::string& text);
  void addAndUploadSpeechData(const std::string& mp3);
  void addAndUploadPhoto(const std::string& bytes);
  // The resend button of a failed row: what its cell shows is sent again.
  void failBtnPressed(MessageButton& button);
  static std::string photoContentType(const std::string& bytes) { return ItemConversation::photoContentType(bytes); }

  // ---- Voice ------------------------------------------------------------------
  // The record area's long press.
  void sendSpeechGes(platform::GestureRecognizer& recognizer);
  // services::SpeechHost
  void addSpeechData(const platform::Value& data) override;
  void changeSpeechIcon(int frame) override;
  void toHideRecord() override;
  // services::ConversationSpeechMask: the recorder dropped a recording.
  void hideSpeechToMessageView(const platform::Value& userInfo) override;
  // The content button of a voice row: plays its clip.
  void speechBtnPress(MessageButton& button);

  // ---- Photos ------------------------------------------------------------------
  void sendPhotoPressed();
  void toHideOpenPhoto();
  void openCamera();
  void openPhotoLibrary();
  // The main screen hands over the photo it was asked for.
  void getImageFromMain(const platform::Notification& notification);

  // ---- Other operations of the page --------------------------------------------
  void changeWordAndSpeech();
  void checkPersonMy();
  void checkPerson(MessageButton& button);
  // A long press on a text bubble: the copy menu over it.
  void longPress(MessageChatCell& cell, platform::GestureRecognizer& recognizer);
  void copy();
  void handlePan(platform::GestureRecognizer& recognizer);
  void keyboardDidShow(const platform::Notification& notification);
  void keyboardDidHide(const platform::Notification& notification);
  // The address of a picture the server refers to; nullopt for none.
  std::optional<std::string> multiDataUrl(const std::string& reference, bool thumbnail) const {
    return convo::pictureAddress(reference, thumbnail);
  }
  // The table's data source and delegate: the rows, their cells and the
  // history pull.
  MessageChatRows& rows() { return *rows_; }

  // ---- platform::TextFieldDelegate -----------------------------------------
  bool textFieldShouldReturn(platform::TextField& field) override;

  // ---- platform::GestureRecognizerDelegate ---------------------------------
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& r) override;
  bool shouldRecognizeSimultaneously(platform::GestureRecognizer& r, platform::GestureRecognizer& other) override;

  // ---- State, as the page shows it -------------------------------------------
  const std::vector<MessageChatRow>& messages() const { return conversation_.rows(); }
  const std::string& targetHeader() const { return conversation_.personPicture(); }
  int inputMode() const { return mode_; }
  int historyPage() const { return conversation_.historyPage(); }
  bool isKeyboardVisible() const { return keyboardVisible_; }
  const std::string& copyText() const { return copyText_; }
  // The voice button whose clip plays now (null when none has played).
  const MessageButton::Ptr& btn() const { return playback_.msgBtn(); }
  // The view the copy menu is placed in.
  platform::View::Ptr getCopyView() const { return getCopyView_.lock(); }

  const std::shared_ptr<platform::TableView>& table() const { return table_; }
  const platform::View::Ptr& background() const { return background_; }
  platform::View::Ptr loadingStrip() const { return loadingStrip_; }
  const platform::View::Ptr& inputBar() const { return inputBar_; }
  const std::shared_ptr<platform::Button>& modeButton() const { return modeButton_; }
  const std::shared_ptr<platform::ImageView>& textBackground() const { return textBackground_; }
  // The picture behind the text field or record area now (a Pictures name).
  const std::string& textBackgroundPicture() const { return textBackgroundPicture_; }
  const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
  const platform::View::Ptr& recordArea() const { return recordArea_; }
  const std::shared_ptr<platform::Button>& photoButton() const { return photoButton_; }
  const std::shared_ptr<MessageChatPhotoPopup>& photoPopup() const { return photoPopup_; }
  const std::shared_ptr<platform::Button>& shield1() const { return shield1_; }
  const std::shared_ptr<platform::Button>& shield2() const { return shield2_; }
  const platform::View::Ptr& recorderShield() const { return recorderShield_; }
  const std::shared_ptr<SpeechView>& speechView() const { return speechView_; }

  // The last notice shown (a text-only HUD over the table).
  const std::shared_ptr<platform::ProgressHUD>& hud() const { return hud_; }

 private:
  std::shared_ptr<MessageChatViewController> self() {
    return std::static_pointer_cast<MessageChatViewController>(shared_from_this());
  }

  // ---- Layout ----
  void buildViews();
  void buildInputBar();
  void openUpPhotoView();
  void layoutPage();
  bool isShownNow() const;
  // ItemConversation::Observer
  void conversationChanged(bool toEnd) override;
  bool conversationShown() const override { return isShownNow(); }
  void scrollToBottom(bool animated);
  void showNotice(const std::string& key);
  void setPopupShown(bool shown, bool withShields);
  void setTextBackground(const char* picture);
  std::shared_ptr<SpeechView> makeRecorder();

  // The subject and the host; the item's address is the conversation's.
  std::string subject_;
  std::weak_ptr<services::ConversationHost> delegate_;

  ItemConversation conversation_{*this};
  std::shared_ptr<MessageChatRows> rows_ = std::make_shared<MessageChatRows>(*this);

  int mode_ = kTyping;
  std::string savedText_;
  bool keyboardVisible_ = false;
  bool isFirstSpeech_ = true;
  bool didSwipeStop_ = false;
  platform::Point speechPoint_;
  bool awaitingPhoto_ = false;
  std::string copyText_;
  // Which voice bubble plays and its symbol's frames (its recorder plays).
  ClipPlayback playback_;
  std::weak_ptr<platform::View> getCopyView_;

  // Views.
  platform::View::Ptr background_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<PullHeader> loadingStrip_;
  std::shared_ptr<platform::ActivityIndicator> loadingSpinner_;
  platform::View::Ptr recorderShield_;
  std::shared_ptr<SpeechView> speechView_;
  platform::View::Ptr inputBar_;
  std::shared_ptr<platform::ImageView> inputBarImage_;
  std::shared_ptr<platform::Button> modeButton_;
  std::shared_ptr<platform::ImageView> textBackground_;
  std::string textBackgroundPicture_;
  std::shared_ptr<platform::TextField> textField_;
  platform::View::Ptr recordArea_;
  std::shared_ptr<platform::Label> recordLabel_;
  std::shared_ptr<platform::LongPressGestureRecognizer> recordPress_;
  std::shared_ptr<platform::Button> photoButton_;
  std::shared_ptr<MessageChatPhotoPopup> photoPopup_;
  std::shared_ptr<platform::Button> shield1_, shield2_;
  std::shared_ptr<platform::PanGestureRecognizer> pan_;
  std::shared_ptr<platform::ProgressHUD> hud_;

  platform::SubscriptionSet observers_;
  platform::SubscriptionSet actions_;
  platform::Subscription recordAction_, panAction_;

  platform::WeakPtrFactory<MessageChatViewController> weakFactory_{this};
};

}  // namespace nimbra
