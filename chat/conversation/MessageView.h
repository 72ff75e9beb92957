#pragma once
// The screen of one chat conversation ("MessageView"): a one-to-one chat, a
// room, a group or a broadcast, opened by the chat home, the chat history
// (read-only), a person card, the information pages and the speech
// assistant. It opens a conversation object of its own (im::Conversation:
// the address, the rows, the sends, the history reads) and shows that
// conversation's rows, the input bar at its foot, and a title bar with
// back, the unread badge and the drawer button to the conversation's
// information page.
//
// The decisions are the models' and the parts': ConversationModel (what the
// opener set and what follows from it), InputBarState (the bar, in
// FaceToolBar), KeyboardState and the keyboard arithmetic (KeyboardMoves),
// MessageList (the rows as bubbles, their heights, media and clips),
// HistoryPulls over HistoryModel, ResendQuestion over ResendModel,
// PictureViewer (the stored pictures), DictationPanel, CopyForward (the
// copy bubble and the forward picker), VoiceStrip (the clips) and
// ConversationPictures (the plus panel's pictures and places). Each part
// and each information page holds the conversation object and reaches
// this screen through a host interface or a callback (MessageList::Host,
// PanelHost, ConversationPageHost); this controller lays out, forwards
// touches and notifications and shows what they say.
//
// Every observation is a Subscription that ends when the screen leaves its
// navigation stack, whichever way it leaves.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "chat/conversation/models/ConversationModel.h"
#include "chat/conversation/models/KeyboardMoves.h"
#include "chat/conversation/ConversationPanels.h"
#include "chat/conversation/CopyForward.h"
#include "chat/conversation/DictationPanel.h"
#include "chat/conversation/FaceToolBar.h"
#include "chat/conversation/HistoryPulls.h"
#include "chat/conversation/MessageList.h"
#include "chat/conversation/PictureViewer.h"
#include "chat/conversation/ResendQuestion.h"
#include "chat/parts/PickerLayer.h"
#include "contacts/ChatConversation.h"
#include "im/Conversation.h"
#include "im/MessageData.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

class MessageView : public platform::ViewController,
                    public contacts::ChatConversation,
                    public NavigationBarViewDelegate,
                    public FaceToolBarDelegate,
                    public MessageList::Host,
                    public ConversationPageHost,
                    public PanelHost {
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
  void setAtScreenTop(bool on) override { model_.atScreenTop = on; }
  void setInputText(const std::string& text) override;
  // The information pages and the naming screen.
  void setRoomStyle(const std::string& style) { model_.roomStyle = style; }
  void setDiscussTeamVC(std::weak_ptr<DiscussionNamingScreen> naming) { discussTeamVC_ = std::move(naming); }

  // ---- ConversationPageHost (the information pages) -----------------------------------
  std::shared_ptr<platform::ViewController> conversationController() override { return shared_from_this(); }
  std::string conversationRoomStyle() const override { return model_.roomStyle; }
  void leaveConversation() override { goPersonListVC(); }
  void roomRenamed(const std::string& name) override;
  void roomRenameRefused(const std::string& name, const std::string& typed, const std::string& reason,
                         std::function<void()> again) override;
  // The alert of the last refused rename (null before any).
  const platform::AlertView::Ptr& renameAlert() const { return renameAlert_; }
  // A room list came: the room's name, creator and members are the
  // engine's room record's again, and the title follows. A record that
  // now has the name a refused or unanswered rename offered again (the
  // room took it late) takes that offer away.
  void roomRecordChanged();
  // The user is no longer in the room: the bar and the drawer go, and the
  // sentence saying why takes the bar's place (closedLabel).
  void roomGone(const std::string& reason);

  // ---- PanelHost (the voice strip, the pictures and places) -----------------------------
  void presentPanel(const std::shared_ptr<platform::ViewController>& screen) override;
  ConversationModel panelModel() const override { return model_; }
  void holdBegan() override;
  void holdEnded() override;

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
  // Dictation (DictationPanel): its words are appended to the bar's text.
  platform::View::Ptr showVoiceInput() override;
  DictationPanel& dictation() { return *dictation_; }
  // The hold-to-talk strip's long press (VoiceStrip).
  void sendSpeechGes(platform::GestureRecognizer& gesture) override;
  // The plus panel's items (ConversationPictures).
  void showCameraPickerController() override;
  void showPhotothPickerController() override;
  void showPintPan() override;
  void showMap() override;

  // ---- MessageList::Host (touches on the list and its rows) ---------------------------------
  // A tap on the list: the copy bubble goes, and keyboard and panels.
  void listTapped() override;
  // A drag closes the copy bubble and the keyboard or panel.
  void listDragBegan() override;
  // A release pulled far enough reads a longer stretch of the history into
  // this conversation's rows.
  void listReleased(double offsetY) override;
  // The avatar: the sender's card (none for a row whose side is unknown).
  void avatarTapped(int row) override;
  // The mark of a message not sent: the confirmation, whose "OK" sends
  // the chosen message again (or says why it cannot).
  void failMarkTapped(int row) override;
  // A long press on a text bubble: the copy bubble over it for its text.
  void textPressed(int row, platform::View& bubble) override;
  // A tap on a bubble whose text is cut: the whole text on its own page.
  void wholeTextTapped(int row) override;
  // A picture: the viewer of the chat's stored pictures, opened on the
  // tapped one (on the first when the store lacks it), once they are
  // decoded aside.
  void pictureTapped(int row) override;
  // A position: its place on a map.
  void placeTapped(int row) override;

  // ---- history and resend ---------------------------------------------------------------------------
  // The history pull and the resend question (after set-up).
  HistoryPulls& pulls() { return *pulls_; }
  ResendQuestion& resend() { return *resend_; }

  // ---- state, as the screen shows it -----------------------------------------------------------
  ConversationModel& model() { return model_; }
  const ConversationModel& model() const { return model_; }
  im::MessageData& chat() { return *chat_; }
  // The conversation this screen shows (null before set-up, and for an
  // address that names no conversation).
  const std::shared_ptr<im::Conversation>& conversation() const { return conversation_; }
  // Its rows as the table shows them.
  const im::MessageRows& rows() const;
  const std::shared_ptr<NavigationBarView>& navView() const { return navView_; }
  const platform::View::Ptr& statusStrip() const { return statusStrip_; }
  // The list of the rows (after set-up) and its table (null before).
  MessageList& list() { return *list_; }
  const std::shared_ptr<platform::TableView>& theTable() const;
  const FaceToolBar::Ptr& barView() const { return barView_; }
  // The back badge now (null when there is none).
  const std::shared_ptr<platform::BadgeView>& badge() const { return badge_; }
  const std::shared_ptr<platform::Label>& problemLabel() const { return problemLabel_; }
  // The sentence of a room closed to the user (null while it is his).
  const std::shared_ptr<platform::Label>& closedLabel() const { return closedLabel_; }
  // The information page the drawer opened last (null while none).
  const std::shared_ptr<platform::ViewController>& infoPage() const { return infoPage_; }
  std::string drawerPicture() const { return drawerPicture_; }
  const KeyboardState& keyboard() const { return keyboard_; }
  // Whether the screen observes the engine and the keyboard now.
  bool isObserving() const { return observers_.size() > 0; }
  // The parts (after set-up).
  CopyForward& copyForward() { return *copyForward_; }
  VoiceStrip& voice() { return *voice_; }
  ConversationPictures& pictures() { return *pictures_; }
  PickerLayer& pickerLayer() { return *layer_; }
  const platform::View::Ptr& popoverContainer() const { return layer_->container(); }
  // Hosts `screen` in the sliding layer (the input bar hides meanwhile).
  void addPopover(const std::shared_ptr<platform::ViewController>& screen) { layer_->addPopover(screen); }
  // What tests read of the parts, under the names the screen had.
  const std::shared_ptr<platform::ImageView>& copyView() const { return copyForward_->copyView(); }
  const std::shared_ptr<platform::Button>& copyButton() const { return copyForward_->copyButton(); }
  const std::shared_ptr<platform::Button>& forwardButton() const { return copyForward_->forwardButton(); }
  const CopyBubbleModel& copyBubble() const { return copyForward_->bubble(); }
  bool isLongPress() const { return copyForward_ && copyForward_->bubble().isLongPress(); }
  std::shared_ptr<VoiceClip> voiceClip() const { return voice_ ? voice_->clip() : nullptr; }
  RecordingOverlay& overlay() { return voice_->overlay(); }
  const std::shared_ptr<platform::ViewController>& mapPicker() const { return pictures_->mapPicker(); }
  const std::shared_ptr<services::Palette>& palette() const { return pictures_->palette(); }

 protected:
  explicit MessageView(std::shared_ptr<im::MessageData> chat);

 private:
  std::shared_ptr<MessageView> self() { return std::static_pointer_cast<MessageView>(shared_from_this()); }
  void buildTitleBar();
  void observe();
  void layoutForAppearance();
  // The container framed the view (after set-up, and again whenever it
  // changes its size): the table and the resting bar follow.
  void viewResized();
  void setDrawerPicture(const std::string& picture);
  // Lays out a closed room: no bar, no drawer, the sentence in the bar's place.
  void showClosed();
  platform::Size viewSize() const;
  // Whether this screen is the one a person sees.
  bool onDisplay() const;
  // The keyboard and the bar's panels go down.
  void dismissBar();

  std::shared_ptr<im::MessageData> chat_;
  ConversationModel model_;
  std::shared_ptr<im::Conversation> conversation_;
  std::weak_ptr<platform::ViewController> personListVC_;
  std::weak_ptr<DiscussionNamingScreen> discussTeamVC_;
  std::shared_ptr<platform::ViewController> infoPage_;
  std::shared_ptr<HistoryPulls> pulls_;
  std::shared_ptr<ResendQuestion> resend_;
  std::unique_ptr<PickerLayer> layer_;
  std::shared_ptr<CopyForward> copyForward_;
  std::shared_ptr<VoiceStrip> voice_;
  std::shared_ptr<ConversationPictures> pictures_;
  std::shared_ptr<DictationPanel> dictation_;

  // Views.
  platform::View::Ptr statusStrip_;
  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<MessageList> list_;
  FaceToolBar::Ptr barView_;
  std::shared_ptr<platform::BadgeView> badge_;
  std::shared_ptr<platform::Label> problemLabel_;
  std::shared_ptr<platform::Label> closedLabel_;
  platform::AlertView::Ptr renameAlert_;
  // The name renameAlert_ offers to send again.
  std::string renameOffered_;
  std::string drawerPicture_;
  platform::Size laidOutFor_;

  KeyboardState keyboard_;

  platform::SubscriptionSet observers_;
  // A room's conversation hears its room's record change (held here, the
  // engine holds it weakly).
  std::shared_ptr<im::RoomWatcher> roomFollower_;
  std::shared_ptr<PictureViewer> viewer_;
};

}  // namespace nimbra::chat
