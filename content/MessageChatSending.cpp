// The sending side of the conversation: an own text, clip or photo becomes a
// row at the end of the list (sending), a clip or photo is uploaded first,
// the message is posted with the text or the upload's key, and the reply
// turns the row sent or failed. A failed row is sent again as a new row.
//
// Every request keeps the item and the receive time of the row it was made
// for (and an upload its own key), so overlapping sends change only their
// own rows, also when the page has moved to another item meanwhile.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/MessageChatViewController.h"
#include "core/MobileData.h"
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

enum MessageType { kText = 0, kPicture = 1, kVoice = 2 };

bool startsWith(const std::string& bytes, std::initializer_list<unsigned char> magic) {
  if (bytes.size() < magic.size()) return false;
  size_t i = 0;
  for (unsigned char c : magic)
    if (static_cast<unsigned char>(bytes[i++]) != c) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Own rows

std::string MessageChatViewController::nextReceiveTime() {
  // The receive time is the row's key: two rows made within the same
  // millisecond (a quick resend, a clock that stands still) get keys one
  // millisecond apart, so a reply never changes a row it was not made for.
  long long ms = std::llround(platform::Clock::now() * 1000);
  if (ms <= lastReceiveMs_) ms = lastReceiveMs_ + 1;
  lastReceiveMs_ = ms;
  const long long seconds = ms / 1000;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%04d", static_cast<int>(ms % 1000) * 10);
  return platform::dates::format(static_cast<double>(seconds), "yyyy-MM-dd HH:mm:ss") + fraction;
}

std::string MessageChatViewController::changeToShowText(const std::string& text,
                                                        const std::optional<std::string>& imageData,
                                                        const std::optional<std::string>& speechData,
                                                        int messageType, const std::string& firstResult) {
  MessageChatRow row;
  // Own rows count down from -1: the first after N rows is -(N + 1).
  row.id = std::to_string(-static_cast<long long>(messages_.size()) - 1);
  row.senderimage = MobileData::sharedInstance().login().resultServerHeaderUrl();
  row.receiveTime = nextReceiveTime();
  row.isfromme = "1";
  switch (messageType) {
    case kVoice:
      row.msgType = "voice";
      row.msg = "";
      row.speechData = speechData;
      row.result = firstResult;
      break;
    case kPicture:
      row.imageData = imageData;
      row.msgType = "image";
      row.msg = "";
      row.result = "1";
      break;
    default:
      row.msg = text;
      row.msgType = "text";
      row.result = "1";
      if (textField_) {
        textField_->setText("");
        textField_->resignFirstResponder();
      }
      break;
  }
  row.detail = detail_;
  row.didFinish = "0";
  newMessageInsert({row});
  return *row.receiveTime;
}

// ---------------------------------------------------------------------------
// Texts

void MessageChatViewController::sendWordPressed() {
  const std::string text = platform::trim(textField_ ? textField_->text() : "");
  if (text.empty()) {
    showNotice(kEmptyInputText);
    return;
  }
  addAndUploadWord(text);
}

void MessageChatViewController::addAndUploadWord(const std::string& text) {
  const std::string receiveTime = changeToShowText(text, std::nullopt, std::nullopt, kText, "1");
  upLoadMessageData(text, kText, receiveTime);
}

void MessageChatViewController::upLoadMessageData(const std::string& value, int messageType,
                                                  const std::string& receiveTime) {
  postMessage(SendAddress{module_, scope_, detail_}, value, messageType, receiveTime);
}

void MessageChatViewController::postMessage(const SendAddress& to, const std::string& value, int messageType,
                                            const std::string& receiveTime) {
  MobileData& data = MobileData::sharedInstance();
  ServerRequest request = ServerRequest::postForm(ServerUrl(data.getPostMessageURL(to.module, to.scope, to.detail)));
  request.field("method", "postjson")
      .sessionKeyField()
      .field("module", to.module)
      .field("scope", to.scope)
      .field("func", "sendmsg")
      .field("detailid", to.detail);
  switch (messageType) {
    case kVoice:
      request.field("msgType", "voice").field("uploadID", value);
      break;
    case kPicture:
      request.field("msgType", "image").field("uploadID", value);
      break;
    default:
      request.field("msg", value);
      break;
  }
  // The id of the newest own row, as long as no other row has come since.
  request.field("tag", std::to_string(-static_cast<long long>(messages_.size())));
  request.http.timeout = data.requestTimeOut();
  const std::string item = to.detail;
  std::weak_ptr<MessageChatViewController> weak = self();
  data.addOperation(std::move(request), [weak, item, receiveTime](const ServerReply& reply) {
    if (auto page = weak.lock()) page->messageDataFinished(item, receiveTime, reply);
  });
}

void MessageChatViewController::messageDataFinished(const std::string& item, const std::string& receiveTime,
                                                    const ServerReply& reply) {
  // The server's reason (in its error envelope, or beside a "result" that
  // is not "1") is kept, not shown: the row's mark says it failed.
  const std::string error =
      reply.serverMessage.empty() ? platform::stringOf(reply.json(), "error") : reply.serverMessage;
  if (!error.empty()) MobileData::sharedInstance().login().setResultServerMessage(error);
  const bool sent = reply.ok() && platform::stringOf(*reply.result, "result") == "1";
  finishSend(item, receiveTime, sent);
}

void MessageChatViewController::finishSend(const std::string& item, const std::string& receiveTime, bool sent) {
  if (item == detail_) {
    std::vector<MessageChatRow> changed;
    for (MessageChatRow& row : messages_) {
      if (MessageChatRow::text(row.receiveTime) != receiveTime) continue;
      row.didFinish = "1";
      row.result = sent ? "1" : "0";
      changed.push_back(row);
    }
    if (!changed.empty()) {
      refreshMessage(changed);
      return;
    }
  }
  // The row is not on the page (another item, or an older page of the
  // list): its state still goes into its own store.
  MessageChatRow row;
  row.receiveTime = receiveTime;
  row.result = sent ? "1" : "0";
  (void)store_.refresh(item, row);  // a store that fails keeps the old state, as for every write
}

void MessageChatViewController::refreshMessage(const std::vector<MessageChatRow>& rows) {
  for (const MessageChatRow& row : rows) {
    (void)refreshSqlite(row);  // the list shows the state whether or not the store took it
    for (MessageChatRow& shown : messages_)
      if (shown.receiveTime == row.receiveTime) shown = row;
  }
  table_->reloadData();
  scrollToBottom(true);
}

// ---------------------------------------------------------------------------
// Clips and photos

std::string MessageChatViewController::photoContentType(const std::string& bytes) {
  if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "image/png";
  if (startsWith(bytes, {'G', 'I', 'F', '8'})) return "image/gif";
  return "application/octet-stream";
}

void MessageChatViewController::addAndUploadSpeechData(const std::string& mp3) {
  const std::string receiveTime = changeToShowText("", std::nullopt, mp3, kVoice, "1");
  upLoadMultData(mp3, kVoice, receiveTime);
}

void MessageChatViewController::addAndUploadPhoto(const std::string& bytes) {
  const std::string receiveTime = changeToShowText("", bytes, std::nullopt, kPicture, "1");
  upLoadMultData(bytes, kPicture, receiveTime);
}

void MessageChatViewController::upLoadMultData(const std::string& bytes, int messageType,
                                               const std::string& receiveTime) {
  MobileData& data = MobileData::sharedInstance();
  ServerRequest request = ServerRequest::postMultipart(ServerUrl(data.getUploadServerURL()));
  std::string fileName, contentType;
  if (messageType == kVoice) {
    // The clip's length as the player measures it.
    auto player = platform::AudioPlayer::create(bytes);
    if (!player) {
      // No clip in these bytes: nothing the server could play is sent.
      finishSend(detail_, receiveTime, false);
      return;
    }
    char duration[64];
    std::snprintf(duration, sizeof duration, "%f", (*player)->duration());
    request.field("uploadFileDuration", duration);
    fileName = "voice.mp3";
    contentType = "audio/mp3";
  } else {
    contentType = photoContentType(bytes);
    fileName = contentType == "image/jpeg" ? "photo.jpg"
               : contentType == "image/png" ? "photo.png"
               : contentType == "image/gif" ? "photo.gif"
                                            : "photo";
  }
  const std::string uploadKey = MobileData::GUIDString();
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", contentType)
      .file("uploadFile", bytes, fileName, contentType);
  request.http.persistentConnection = false;
  const SendAddress to{module_, scope_, detail_};
  std::weak_ptr<MessageChatViewController> weak = self();
  data.addOperation(std::move(request), [weak, to, receiveTime, uploadKey, messageType](const ServerReply& reply) {
    if (auto page = weak.lock()) page->processUploadFinished(to, receiveTime, uploadKey, messageType, reply);
  });
}

void MessageChatViewController::processUploadFinished(const SendAddress& to, const std::string& receiveTime,
                                                      const std::string& uploadKey, int messageType,
                                                      const ServerReply& answer) {
  const std::string& item = to.detail;
  // No answer, or an answer that keeps nothing (an error envelope, a body
  // that is no JSON): the row is marked failed.
  if (!answer.ok()) {
    finishSend(item, receiveTime, false);
    return;
  }
  const Value& reply = *answer.result;
  bool uploaded = false;
  if (reply.is_object() && reply.contains("upload") && reply["upload"].is_array())
    for (const Value& entry : reply["upload"])
      if (entry.is_object() && platform::stringOf(entry, "uploadKey") == uploadKey) uploaded = true;
  if (!uploaded) {
    // The server confirmed other files, not this one.
    finishSend(item, receiveTime, false);
    return;
  }
  // Posted for the item it was made for, wherever the page is now.
  postMessage(to, uploadKey, messageType, receiveTime);
}

// ---------------------------------------------------------------------------
// Resend

void MessageChatViewController::failBtnPressed(MessageButton& button) {
  const std::string receiveTime = button.receiveTime;
  auto failed = std::find_if(messages_.begin(), messages_.end(), [&](const MessageChatRow& row) {
    return MessageChatRow::text(row.receiveTime) == receiveTime && row.state() == MessageChatRow::State::Failed;
  });
  // Already sent again (a second tap), or no longer failed.
  if (failed == messages_.end()) return;
  // The button belongs to a cell that the reload below fills anew.
  const std::string type = button.mesType;
  const std::string text = button.speechID;
  const auto image = button.img;
  const auto clip = button.multiData;
  if (type == "1") {
    if (!image) return;
    addAndUploadPhoto(image->pngData());
  } else if (type == "2") {
    if (!clip || clip->empty()) return;
    addAndUploadSpeechData(*clip);
  } else {
    if (text.empty()) return;
    addAndUploadWord(text);
  }
  (void)deleteDataFromSqlite(receiveTime);  // a store that fails keeps the old row, as for every write
  messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                 [&](const MessageChatRow& row) {
                                   return MessageChatRow::text(row.receiveTime) == receiveTime;
                                 }),
                  messages_.end());
  loadTargetHead();
  table_->reloadData();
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
