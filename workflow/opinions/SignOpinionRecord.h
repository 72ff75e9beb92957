#pragma once
// One earlier opinion of a request as the sign-opinion list shows it
// ("TPDataModel"), read from a log entry of the server's reply, and what
// its row and card need without views: the row height the list asks for,
// which picture blocks it has, and where its links lead.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "workflow/WorkflowServices.h"

namespace nimbra::workflow::opinions {

struct SignOpinionRecord {
  std::string department;
  std::string name;
  std::string detail;
  std::string date;  // "<operateDate> <operateTime>"
  std::string node;
  std::string operatorName;  // the operation's caption ("operateType")
  std::string receivedPerson;
  platform::Value signDocHtmls = platform::Value::array();
  platform::Value signWorkFlowHtmls = platform::Value::array();
  platform::Value annexDocHtmls = platform::Value::array();
  std::string handWrittenSign;
  std::string speechAttachment;
  std::string eletriSignature;
  std::string remarkSignature;
  std::string customSignature;
  std::string operatorId;  // who wrote it ("operatorId"), whose avatar is shown
  std::string imageUrl;    // the avatar's path ("" for none)
  bool isExpand = false;

  // A log entry of the reply. The avatar is the person's entry in
  // `avatars` (none when null or without the person).
  static SignOpinionRecord fromLog(const platform::Value& entry, const services::AvatarDictionary* avatars);

  // The handwriting's picture data (Base64), when it has one: the second
  // ","-field, unless "null". A value without "," has none.
  std::optional<std::string> handwritingData() const;
};

// The avatar dictionary the list reads: the directory's last one, or, when
// that is empty, a new one from all its people; null without a directory.
std::shared_ptr<const services::AvatarDictionary> avatarDictionary(services::DirectoryAvatars* directory);

// The row height of `record` whose opinion text is `textHeight` high,
// summed in single precision as the list does.
float rowHeight(const SignOpinionRecord& record, double textHeight);

// The opinion text's height: "MicrosoftYaHei" 13, `width` wide, wrapping at
// any character.
double opinionTextHeight(const std::string& text, double width);

}  // namespace nimbra::workflow::opinions
