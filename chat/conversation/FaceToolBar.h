#pragma once
// The input bar at the foot of a conversation: the voice button (typing or
// hold-to-talk), the plus button with its panel of six actions and the face
// page, the growing text field (or the hold-to-talk strip) and the Send
// key. The bar edits its text itself (faces in, whole names out) and moves
// itself and its panel in 0.25 s; where everything stands and what it tells
// the host is InputBarState's. It sends nothing: the host does
// (FaceToolBarDelegate), and hears the moves through the notifications
// "showFaceKeyboard" / "hideFaceKeyboard" posted with the bar as object.
//
// The panel lives in the host's view (`theSuperView`), just below its foot
// while down.
#include <memory>
#include <string>
#include <vector>

#include "chat/conversation/FacialView.h"
#include "chat/conversation/models/InputBarState.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ExpandingTextView.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace nimbra::chat {

class FaceToolBarDelegate {
 public:
  virtual ~FaceToolBarDelegate() = default;
  // The Send key with text: the field's whole text (the bar empties the
  // field afterwards).
  virtual void sendTextAction(const std::string& text) {}
  virtual void showPhotothPickerController() {}
  virtual void showCameraPickerController() {}
  // Puts the dictation view on screen and answers it (none: no dictation).
  virtual platform::View::Ptr showVoiceInput() { return nullptr; }
  virtual void showPintPan() {}
  virtual void showMap() {}
  // First thing on Send, the voice and the plus button: the host's copy
  // bubble goes.
  virtual void showCopyView() {}
  // Every state change of the hold-to-talk strip's long press.
  virtual void sendSpeechGes(platform::GestureRecognizer& gesture) {}
};

class FaceToolBar : public platform::View,
                    public platform::ExpandingTextViewDelegate,
                    public FacialViewDelegate {
 public:
  using Ptr = std::shared_ptr<FaceToolBar>;

  // Pictures of the bar (our own artwork in the bundle).
  struct Pictures {
    static constexpr const char* kBackground = "chat_bar_back.png";
    static constexpr const char* kVoice = "语音.png";
    static constexpr const char* kKeyboard = "message_keyboard.png";
    static constexpr const char* kPlus = "展开.png";
    static constexpr const char* kFacesBack = "facesBack.png";
  };
  // The panel's items by tag: picture and caption key.
  struct Item {
    const char* picture;
    const char* caption;
  };
  static const std::vector<Item>& items();
  enum ItemTag { kFacesItem = 0, kCameraItem, kAlbumItem, kDictationItem, kDrawingItem, kPositionItem };
  static constexpr int kStripLabelTag = 1;

  // A bar in `frame` of the host view `superView`, with the host's room
  // style ("creat" rests 20 higher).
  static Ptr make(const platform::Rect& frame, const platform::View::Ptr& superView, const std::string& style);
  ~FaceToolBar() override;
  std::string className() const override { return "FaceToolBar"; }

  std::weak_ptr<FaceToolBarDelegate> delegate;
  InputBarState& state() { return state_; }
  const InputBarState& state() const { return state_; }
  int voiceState() const { return state_.voiceState; }

  // ---- what the host and tests press ---------------------------------------
  void voiceChange();
  void plusAction();
  void disFaceKeyboard();
  void dismissKeyBoard();
  void sendMessages();
  void buttonClicked(int tag);
  // The host moved the bar itself (over the keyboard).
  void placeBar(const platform::Rect& frame, double duration);
  // The host marks the panel and the face page closed as the keyboard rises.
  void closePanels(double duration);
  // The host view was framed anew: the bar and its panel rest in it.
  void hostResized();

  // ---- views -----------------------------------------------------------------
  const platform::ExpandingTextView::Ptr& textView() const { return textView_; }
  const platform::View::Ptr& speechTextView() const { return speechTextView_; }
  const std::shared_ptr<platform::Button>& voiceButton() const { return voiceButton_; }
  const std::shared_ptr<platform::Button>& plusButton() const { return plusButton_; }
  const std::shared_ptr<platform::Label>& sendLab() const { return sendLab_; }
  const std::shared_ptr<platform::Button>& sendButton() const { return sendButton_; }
  const platform::View::Ptr& plusView() const { return plusView_; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const FacialView::Ptr& facialView() const { return fview_; }
  const std::vector<std::shared_ptr<platform::Button>>& itemButtons() const { return itemButtons_; }
  const std::shared_ptr<platform::LongPressGestureRecognizer>& talkPress() const { return talkPress_; }
  // The name of the voice button's picture now.
  const std::string& voicePicture() const { return voicePicture_; }

  void layoutSubviews() override;

  // ExpandingTextViewDelegate
  void expandingTextViewWillChangeHeight(platform::ExpandingTextView& view, double height) override;
  void expandingTextViewDeleteBackward(platform::ExpandingTextView& view) override;
  void expandingTextViewDidBeginEditing(platform::ExpandingTextView& view) override;
  // A desktop's Return sends as the Send key does (its Shift+Return breaks
  // the line); the phone's return key still types a line break.
  bool expandingTextViewShouldSend(platform::ExpandingTextView& view) override;
  // FacialViewDelegate
  void selectedFacialView(const std::string& word) override;

 private:
  FaceToolBar(const platform::Rect& frame, const platform::View::Ptr& superView, const std::string& style);
  void build();
  void buildPanel();
  // Moves the views to the state's frames (animated) and carries out the
  // rest of `effects`.
  void apply(const InputBarState::Effects& effects, bool animated = true);
  void post(const InputBarState::Notice& notice);
  void showMode();
  void setVoicePicture(const char* picture);
  // Puts the panel's tiles and the face page's backdrop on (once): the
  // panel is rising.
  void showPanelPictures();

  InputBarState state_;
  std::weak_ptr<platform::View> theSuperView_;
  std::shared_ptr<platform::ImageView> background_;
  std::shared_ptr<platform::Button> voiceButton_, plusButton_, sendButton_;
  platform::ExpandingTextView::Ptr textView_;
  platform::View::Ptr speechTextView_;
  std::shared_ptr<platform::Label> sendLab_;
  platform::View::Ptr plusView_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  FacialView::Ptr fview_;
  std::vector<std::shared_ptr<platform::Button>> itemButtons_;
  std::shared_ptr<platform::LongPressGestureRecognizer> talkPress_;
  std::weak_ptr<platform::View> dictationView_;
  std::string voicePicture_;
  std::vector<platform::Subscription> actions_;
  bool panelPictured_ = false;
};

}  // namespace nimbra::chat
