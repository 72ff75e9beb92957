#pragma once
// The screen of one chat conversation ("MessageView"): a one-to-one chat, a
// room, a group or a broadcast, opened by the chat home, the chat history
// (read-only), a person card, the information pages and the speech
// assistant. It shows the chat engine's window of the conversation
// (msgListArr), reloaded whenever the engine says so, the input bar at its
// foot, and a title bar with back, the unread badge and the drawer button
// to the conversation's information page.
//
// The decisions are the models': ConversationModel (what the opener set and
// what follows from it), InputBarState (the bar, in FaceToolBar) and the
// keyboard arithmetic (KeyboardMoves). This controller lays out, forwards
// touches and notifications and shows what they say.
//
// Every observation is a Subscription that ends when the screen leaves its
// navigation stack, whichever way it leaves.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "chat/ConversationModel.h"
#include "chat/CopyBubbleModel.h"
#include "chat/FaceToolBar.h"
#include "chat/HistoryModel.h"
#include "chat/MessageMedia.h"
#include "chat/MessageRowLayout.h"
#include "chat/NewRoomModels.h"
#include "chat/PickerLayer.h"
#include "chat/RecordingOverlay.h"
#include "chat/VoiceClip.h"
#include "content/MessageButton.h"
#include "content/PullHeader.h"
#include "content/convo/ClipPlayback.h"
#include "contacts/ChatConversation.h"
#include "contacts/ContactsServices.h"
#include "home/services/Handwriting.h"
#include "im/MessageData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"
#include "widgets/VoiceImageView.h"

namespace nimbra::chat {

class MessageCell;

class MessageView : public platform::ViewController,
                    public contacts::ChatConversation,
                    public contacts::ConversationScreen,
                    public NavigationBarViewDelegate,
                    public FaceToolBarDelegate,
                    public VoiceClip::Host,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate,
                    public platform::ImagePickerControllerDelegate,
                    public platform::AlertViewDelegate,
                    public services::PaletteDelegate {
 public:
  using Ptr = std::shared_ptr<MessageView>;
  static constexpr const char* kStripColour = "strip";

  // A screen over the process's chat engine, or over `chat` (tests).
  static Ptr create(std::shared_ptr<im::MessageData> chat = nullptr);
  // The conversation of a room the pickers just made or found, set as
  // the room's model says, its title bar's badge and back leading to
  // `chatHome`. The opener pushes it.
  static Ptr forRoom(const RoomConversation& room, std::weak_ptr<platform::ViewController> chatHome,
                     std::shared_ptr<im::MessageData> chat = nullptr);
  static void registerClass();
  ~MessageView() override;
  std::string className() const override { return classname::kMessageView; }

  // ---- contacts::ChatConversation (what the openers set) ----------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setToJID(const std::string& jid) override { model_.toJID = jid; }
  void setCurrentlyUser(const std::string& loginId) override { model_.currentlyUser = loginId; }
  void setIsRegister(bool isRegister) override { model_.isRegister = isRegister; }
  void setChatType(const std::string& chatType) override { model_.chatType = chatType; }
  void setGroupName(const std::string& name) override { model_.groupName = name; }
  void setCreator(const std::string& loginId) override { model_.creator = loginId; }
  void setMembersArr(const std::vector<std::string>& members) override { model_.membersArr = members; }
  void setAllUnreadCount(int count) override { model_.allUnreadCount = count; }
  void setPersonListVC(std::weak_ptr<platform::ViewController> chatHome) override {
    personListVC_ = std::move(chatHome);
  }
  void changeAllunreadCount(int count) override;
  void setIsPushFromSpeechController(bool on) override { model_.isPushFromSpeechController = on; }
  void setInputText(const std::string& text) override;
  // The information pages and the naming screen.
  void setRoomStyle(const std::string& style) { model_.roomStyle = style; }
  void setDiscussTeamVC(std::weak_ptr<DiscussionNamingScreen> naming) { discussTeamVC_ = std::move(naming); }

  // ---- contacts::ConversationScreen (the forward picker) -----------------------------
  std::string pasteWord() const override { return copy_.pasteWord(); }
  std::string getSendMsg(const std::string& text) const override;
  void removePopoveController(bool animated) override;

  // ---- the view ----------------------------------------------------------------------------
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willMoveToParentViewController(platform::ViewController* parent) override;

  // ---- actions --------------------------------------------------------------------------------
  // Back: the observations end, then the room style decides what closes.
  void goPersonListVC();
  void rightDrawerButtonPress();
  void reloadMessageListData();
  void scrollToBottom(bool animated);
  // A tap on the list: the copy bubble goes, and keyboard and panels.
  void theTableHandTap();
  void keyboardWillShow(const platform::Notification& n);
  void keyboardDidShow(const platform::Notification& n);
  void keyboardDidHide(const platform::Notification& n);
  void showFaceKeyboard(const platform::Notification& n);
  void hideFaceKeyboard(const platform::Notification& n);

  // NavigationBarViewDelegate
  void clickBackt() override { goPersonListVC(); }
  void clickSelect() override;
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;
  // FaceToolBarDelegate
  void sendTextAction(const std::string& text) override;
  void showCopyView() override;
  // Dictation: the panel over the screen's foot, listening at once; its
  // words are appended to the bar's text (showText); serviceCancel slides it
  // away and stops it when the keyboard or a panel of the bar moves.
  platform::View::Ptr showVoiceInput() override;
  void showText(const std::string& text);
  void serviceCancel();
  const VoiceImageView::Ptr& dictationPanel() const { return imageView_; }
  // The hold-to-talk strip's long press: records while held; a lift more
  // than 20 points above the strip drops the clip, any other lift sends
  // it; a cancelled or failed hold ends as a drop.
  void sendSpeechGes(platform::GestureRecognizer& gesture) override;
  // The plus panel's "Location": the map picker, whose choice is sent.
  void showMap() override;
  // The map picker's choice {"title", "latitude", "longitude"}: stored and sent.
  void sendPa(const platform::Value& place);
  // A position bubble of row `row` was tapped: its place on a map.
  void checkedMap(int row);
  // The map picker opened last (null before).
  const std::shared_ptr<platform::ViewController>& mapPicker() const { return mapPicker_; }
  // The plus panel's pictures: the camera (nothing without one) and the
  // album; the pickers' views carry these tags.
  static constexpr int kCameraPickerTag = 1000;
  static constexpr int kAlbumPickerTag = 2000;
  void showCameraPickerController() override;
  void showPhotothPickerController() override;
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;
  // A picked picture: scaled and compressed on a worker, then sent.
  void sendPhotoInfomation(const platform::PickedMedia& media);
  // The plus panel's "Drawing board": the handwriting palette on its
  // free-drawing board (nothing when no palette is registered); the user
  // default "style" is "1" while it is open.
  void showPintPan() override;
  // services::PaletteDelegate: the finished drawing comes back here and is
  // sent as a picture; the palette's own upload that follows is not the
  // chat's business, so its reply is ignored.
  void show(const std::shared_ptr<platform::Image>& drawing) override;
  void processDataFinished(const std::string&) override {}
  services::PaletteOpener paletteOpener() const override { return services::PaletteOpener::Conversation; }
  // The palette opened last (null before).
  const std::shared_ptr<services::Palette>& palette() const { return palette_; }
  // JPEG bytes under `fileName`: stored and sent, or the reason shown.
  void sendImgeData(const std::string& jpeg, const std::string& fileName);
  // Waits until the pictures handed to the worker are compressed (tests).
  static bool waitForPhotos(double timeout = 10.0);
  // A picture bubble of row `row` was tapped: the viewer of the chat's
  // stored pictures, opened on the tapped one (on the first when the store
  // lacks it), once they are decoded aside.
  void checkedPhotos(int row);
  static size_t viewerIndex(const std::vector<std::string>& stored, const std::string& tapped);
  // Waits until the viewer's pictures handed aside are decoded (tests).
  static bool waitForViewer(double timeout = 10.0);
  // A voice row's bubble was tapped.
  void speechBtnPress(const MessageButton::Ptr& bubble);

  // VoiceClip::Host
  void voiceLevel(const std::string& picture) override;
  void voiceOvertime() override;
  void voiceRefused(const std::string& reason) override;
  void voiceTooShort() override;
  void voiceFailed(const std::string& reason) override;
  void voiceReady(const std::string& mp3, double seconds) override;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView&, const platform::IndexPath&) override {
    return std::nullopt;
  }
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell, const platform::IndexPath& path) override;
  // The layout of row `row` as the table draws it now.
  cells::RowLayout rowLayout(int row);
  // The avatar of row `row` was tapped: the sender's card (none for a row
  // whose side is unknown).
  void checkePersonInfomaton(int row);
  // ---- copy and forward --------------------------------------------------------------------------
  // A long press on a text bubble: the copy bubble over it for its text.
  void longPressAccept(MessageCell& cell);
  // The copy bubble's halves: the text onto the pasteboard; the person
  // picker slid in to forward it (the keyboard put away first).
  void handleCopy();
  void handleForward();
  // Hosts `screen` in the sliding layer (the input bar hides meanwhile).
  void addPopover(const std::shared_ptr<platform::ViewController>& screen);
  PickerLayer& pickerLayer() { return *layer_; }
  const std::shared_ptr<platform::Button>& copyButton() const { return copyButton_; }
  const std::shared_ptr<platform::Button>& forwardButton() const { return forwardButton_; }
  const CopyBubbleModel& copyBubble() const { return copy_; }

  // ---- history and resend ---------------------------------------------------------------------------
  // ScrollViewDelegate: a drag closes the copy bubble and the keyboard or
  // panel; the spinner turns at the top; a release pulled far enough reads
  // a longer stretch of the history.
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;
  // The mark of the message at row `row` was tapped: the confirmation.
  static constexpr int kResendAlertTag = 10000;
  void sendMessageAgain(int row);
  // AlertViewDelegate: "OK" on the confirmation sends the chosen message again.
  void willDismissWithButtonIndex(platform::AlertView& alert, int index) override;
  const HistoryModel& history() const { return history_; }
  const ResendModel& resendChoice() const { return resend_; }
  // The confirmation shown last (null before).
  const platform::AlertView::Ptr& resendAlert() const { return resendAlert_; }
  const std::shared_ptr<platform::ActivityIndicator>& refreshSpinner() const { return refreshSpinner_; }
  // Why the last history read failed ("" while none did).
  const std::string& historyProblem() const { return historyProblem_; }
  // The pictures and clip lengths of the rows, worked out aside.
  MessageMedia& media();

  // ---- state, as the screen shows it -----------------------------------------------------------
  ConversationModel& model() { return model_; }
  const ConversationModel& model() const { return model_; }
  im::MessageData& chat() { return *chat_; }
  const std::shared_ptr<NavigationBarView>& navView() const { return navView_; }
  const platform::View::Ptr& statusStrip() const { return statusStrip_; }
  const std::shared_ptr<platform::TableView>& theTable() const { return theTable_; }
  const FaceToolBar::Ptr& barView() const { return barView_; }
  // The back badge now (null when there is none).
  const std::shared_ptr<platform::BadgeView>& badge() const { return badge_; }
  const std::shared_ptr<platform::Label>& problemLabel() const { return problemLabel_; }
  const std::shared_ptr<platform::ImageView>& copyView() const { return copyView_; }
  const platform::View::Ptr& popoverContainer() const { return layer_->container(); }
  // The information page the drawer opened last (null while none).
  const std::shared_ptr<platform::ViewController>& infoPage() const { return infoPage_; }
  std::string drawerPicture() const { return drawerPicture_; }
  bool keyboardVisible() const { return keyboardVisible_; }
  bool isBarviewUp() const { return isBarviewUp_; }
  double keyBoardH() const { return keyBoardH_; }
  double toolbarH() const { return toolbarH_; }
  bool isLongPress() const { return copy_.isLongPress(); }
  // Whether the screen observes the engine and the keyboard now.
  bool isObserving() const { return observers_.size() > 0; }
  // The recording (null before the first hold), its overlay and the clips'
  // playback.
  const std::shared_ptr<VoiceClip>& voiceClip() const { return clip_; }
  RecordingOverlay& overlay() { return *overlay_; }
  convo::ClipPlayback& playback() { return playback_; }
  // The voice bubble of row `row` as last drawn (null for other rows).
  MessageButton::Ptr voiceBubble(int row) const;
  // The playing pictures of own and received clips.
  static convo::ClipPlayback::Pictures voicePictures();

 protected:
  explicit MessageView(std::shared_ptr<im::MessageData> chat);

 private:
  std::shared_ptr<MessageView> self() { return std::static_pointer_cast<MessageView>(shared_from_this()); }
  void buildTitleBar();
  void buildTable();
  void observe();
  void layoutForAppearance();
  // The container framed the view (after set-up, and again whenever it
  // changes its size): the table and the resting bar follow.
  void viewResized();
  void setDrawerPicture(const std::string& picture);
  // The table's insets with `top` and frame, in `duration` seconds.
  void moveTable(double top, const platform::Rect& frame, double duration);
  platform::Size viewSize() const;
  // Whether this screen is the one a person sees.
  bool onDisplay() const;

  std::shared_ptr<im::MessageData> chat_;
  ConversationModel model_;
  std::weak_ptr<platform::ViewController> personListVC_;
  std::weak_ptr<DiscussionNamingScreen> discussTeamVC_;
  std::shared_ptr<platform::ViewController> infoPage_;
  CopyBubbleModel copy_;
  HistoryModel history_;
  ResendModel resend_;
  std::unique_ptr<PickerLayer> layer_;
  platform::AlertView::Ptr resendAlert_;
  std::string historyProblem_;
  void buildCopyView();
  void showHistory(im::MessageData::History history);
  VoiceImageView::Ptr imageView_;  // the dictation panel, a new one at each "Voice input"

  // Views.
  platform::View::Ptr statusStrip_;
  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TableView> theTable_;
  std::shared_ptr<PullHeader> refreshView_;
  std::shared_ptr<platform::ActivityIndicator> refreshSpinner_;
  FaceToolBar::Ptr barView_;
  std::shared_ptr<platform::BadgeView> badge_;
  std::shared_ptr<platform::ImageView> copyView_;
  std::shared_ptr<platform::Button> copyButton_, forwardButton_;
  std::shared_ptr<platform::Label> problemLabel_;
  std::string drawerPicture_;
  platform::Size laidOutFor_;

  // Input state.
  bool keyboardVisible_ = false;
  bool isBarviewUp_ = false;
  double keyBoardH_ = 216;
  // The bar's height as last reported; a resting bar's until the first
  // report, so that the first panel or keyboard going down leaves the table
  // above the bar.
  double toolbarH_ = 45;

  platform::SubscriptionSet observers_;
  platform::Subscription tableTap_;
  // A bubble's long press began during the touch now down.
  bool pressedInTouch_ = false;

  // Voice clips.
  std::shared_ptr<VoiceClip> clip_;
  std::unique_ptr<RecordingOverlay> overlay_;
  convo::ClipPlayback playback_;
  std::map<int, MessageButton::Ptr> voiceBubbles_;
  // Ends a hold: the overlay goes and the list takes touches again.
  void endHold();
  // The playable bubble of a voice row, in place of its text.
  void showVoiceBubble(MessageCell& cell, int row, const im::MessageRecord& record, bool own);
  std::unique_ptr<MessageMedia> media_;
  std::shared_ptr<platform::ViewController> mapPicker_;
  std::shared_ptr<services::Palette> palette_;
  void showPicker(platform::ImagePickerSourceType source, int tag);
  uint64_t viewerOpening_ = 0;
  bool mediaReloadPending_ = false;
};

// Why a room could not be made or opened, said over `over` for a moment
// as text (it may take two lines); touches go through to the screen
// below, so the user may try again at once.
void showRoomReason(const platform::View::Ptr& over, const std::string& reason);

}  // namespace nimbra::chat
