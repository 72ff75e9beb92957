// What the user sends from the page: a text from the field, a clip from the
// record gesture, a photo the main screen hands over, and the resend of a
// failed row with what its cell shows. The sends themselves, with their
// states, are the conversation's (content/convo/ItemConversation).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/MessageChatViewController.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/device/Audio.h"
#include "platform/ui/ProgressHUD.h"
#include "widgets/SpeechView.h"

namespace nimbra {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

constexpr const char* kEmptyInputText = "The input is empty";
constexpr const char* kProcessingText = "Processing date";
constexpr const char* kLoosenText = "Loosen to cancel";
constexpr const char* kSwipeUpText = "Swipe up to cancel";

}  // namespace

// ---------------------------------------------------------------------------
// What the user sends

void MessageChatViewController::sendWordPressed() {
  const std::string text = platform::trim(textField_ ? textField_->text() : "");
  if (text.empty()) {
    showNotice(kEmptyInputText);
    return;
  }
  addAndUploadWord(text);
}

void MessageChatViewController::addAndUploadWord(const std::string& text) {
  if (textField_) {
    textField_->setText("");
    textField_->resignFirstResponder();
  }
  (void)conversation_.send({ItemConversation::Kind::Text, text});
}

void MessageChatViewController::addAndUploadSpeechData(const std::string& mp3) {
  (void)conversation_.send({ItemConversation::Kind::Voice, mp3});
}

void MessageChatViewController::addAndUploadPhoto(const std::string& bytes) {
  (void)conversation_.send({ItemConversation::Kind::Picture, bytes});
}

void MessageChatViewController::failBtnPressed(MessageButton& button) {
  // What the row's cell shows is sent again; the button belongs to a cell
  // that the reload fills anew, so its values are taken first.
  std::optional<ItemConversation::Content> content;
  if (button.mesType == "1") {
    if (button.multiData && !button.multiData->empty())
      content = ItemConversation::Content{ItemConversation::Kind::Picture, *button.multiData};
    else if (button.img)
      content = ItemConversation::Content{ItemConversation::Kind::Picture, button.img->pngData()};
  } else if (button.mesType == "2") {
    if (button.multiData && !button.multiData->empty())
      content = ItemConversation::Content{ItemConversation::Kind::Voice, *button.multiData};
  } else if (!button.speechID.empty()) {
    content = ItemConversation::Content{ItemConversation::Kind::Text, button.speechID};
  }
  if (!content) return;
  if (conversation_.resend(button.receiveTime, *content)) loadTargetHead();
}

// ---------------------------------------------------------------------------
// Recording

void MessageChatViewController::sendSpeechGes(platform::GestureRecognizer& recognizer) {
  if (!speechView_) return;
  if (speechView_->isPlaying()) {
    showNotice(kProcessingText);
    return;
  }
  speechPoint_ = recognizer.locationInView(recordArea_.get());
  const platform::GestureState state = recognizer.state();
  const bool skip = didSwipeStop_ && !isFirstSpeech_;
  if (state == platform::GestureState::Began && !skip) {
    // The recorder is made ready for a new clip; a clip of the last gesture
    // that is still being converted reaches the page all the same.
    speechView_->showView();
    recorderShield_->setHidden(false);
    speechView_->start(SpeechView::kChatMode);
    speechView_->startRecord();
  }
  if (auto hint = speechView_->swipeUplabel) {
    if (speechPoint_.y < kSwipeCancel) {
      hint->setText(platform::localizedString(kLoosenText));
      hint->setTextColor(platform::Color::white());
      hint->setBackgroundColor(platform::Color::rgb255(205, 79, 57));
    } else {
      hint->setText(platform::localizedString(kSwipeUpText));
      hint->setTextColor(platform::Color::white(77 / 255.0));
      hint->setBackgroundColor(platform::Color::clear());
    }
  }
  setTextBackground(Pictures::kRecording);
  const bool ended = state == platform::GestureState::Ended || state == platform::GestureState::Cancelled;
  if (!ended || skip) return;
  setTextBackground(Pictures::kRecordArea);
  // A gesture the system took away keeps nothing either.
  if (speechPoint_.y < kSwipeCancel || state == platform::GestureState::Cancelled) {
    speechView_->swipeUpToStopRecord();
    didSwipeStop_ = true;
    isFirstSpeech_ = false;
  } else {
    speechView_->preserveRecordData();
  }
}

void MessageChatViewController::addSpeechData(const Value& data) {
  // The recorder reports a clip it could not convert without one.
  if (!data.is_object() || !data.contains("speechData")) return;
  const Value& clip = data["speechData"];
  std::string mp3;
  if (clip.is_binary()) mp3.assign(clip.get_binary().begin(), clip.get_binary().end());
  if (mp3.empty()) return;
  addAndUploadSpeechData(mp3);
}

}  // namespace nimbra
