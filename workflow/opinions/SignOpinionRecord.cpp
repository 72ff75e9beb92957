/*
 * Turns a log entry into a display record and computes the row height from it. fromLog normalises
 * missing fields to empty strings and arrays, which lets rowHeight count entries and test strings
 * without further type checks. The height has to allow for the same blocks the card shows,
 * including the expanded part.
 */
#include "workflow/opinions/SignOpinionRecord.h"

#include "platform/graphics/Font.h"

namespace nimbra::workflow::opinions {

using platform::Value;

namespace {

// A value taken as it comes: null and absent are "".
std::string textOf(const Value& entry, const char* key) { return platform::stringOf(entry, key); }

// Anything but an array becomes an empty one, so size() in rowHeight is a true count of entries.
Value listOf(const Value& entry, const char* key) {
  return entry.contains(key) && entry[key].is_array() ? entry[key] : Value::array();
}

}  // namespace

SignOpinionRecord SignOpinionRecord::fromLog(const Value& entry, const services::AvatarDictionary* avatars) {
  SignOpinionRecord r;
  // An entry that is not an object yields a default record rather than an error.
  if (!entry.is_object()) return r;
  r.department = textOf(entry, "operatorDept");
  r.name = textOf(entry, "operatorName");
  r.detail = textOf(entry, "remark");
  // The separating space is added even when both parts are missing, so date is never empty here.
  r.date = textOf(entry, "operateDate") + " " + textOf(entry, "operateTime");
  r.node = textOf(entry, "nodeName");
  r.operatorName = textOf(entry, "operateType");
  r.receivedPerson = textOf(entry, "receivedPersons");
  r.signDocHtmls = listOf(entry, "signDocHtmls");
  r.signWorkFlowHtmls = listOf(entry, "signWorkFlowHtmls");
  r.annexDocHtmls = listOf(entry, "annexDocHtmls");
  r.handWrittenSign = textOf(entry, "handWrittenSign");
  r.speechAttachment = textOf(entry, "speechAttachment");
  r.eletriSignature = textOf(entry, "eletriSignature");
  r.remarkSignature = textOf(entry, "remarkSign");
  r.customSignature = textOf(entry, "customSign");
  r.operatorId = textOf(entry, "operatorId");
  if (avatars) {
    auto it = avatars->find(r.operatorId);
    if (it != avatars->end()) r.imageUrl = it->second;
  }
  return r;
}

// "a,b,c" gives "b" and "a,b" gives "b" as well. "a," gives an empty string that still counts as a
// value, while "a,null" gives none.
std::optional<std::string> SignOpinionRecord::handwritingData() const {
  const auto comma = handWrittenSign.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto next = handWrittenSign.find(',', comma + 1);
  std::string data = handWrittenSign.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
  if (data == "null") return std::nullopt;
  return data;
}

std::shared_ptr<const services::AvatarDictionary> avatarDictionary(services::DirectoryAvatars* directory) {
  if (!directory) return nullptr;
  auto last = directory->dict();
  if (last && !last->empty()) return last;
  return directory->getDictionary();
}

// Two document links, one annex, a handwriting picture and text 40 high give 40 + 20 + 80 + 40 +
// 50 = 230; expanding the row makes it 300.
float rowHeight(const SignOpinionRecord& r, double textHeight) {
  float height = 0;
  height += 20.0f * static_cast<float>(r.signDocHtmls.size());
  height += 20.0f * static_cast<float>(r.signWorkFlowHtmls.size());
  height += 20.0f * static_cast<float>(r.annexDocHtmls.size());
  if (!r.handWrittenSign.empty() && r.handwritingData()) height += 80.0f;
  if (!r.speechAttachment.empty()) height += 30.0f;
  if (!r.eletriSignature.empty()) height += 75.0f;
  if (!r.remarkSignature.empty()) height += 75.0f;
  if (!r.customSignature.empty()) height += 75.0f;
  height += static_cast<float>(textHeight) + 50.0f;
  if (r.isExpand) height += 70.0f;
  return height;
}

double opinionTextHeight(const std::string& text, double width) {
  const platform::Font font = platform::Font::named("MicrosoftYaHei", 13);
  const platform::Size size = platform::boundingSize(text, font, width, platform::LineBreakMode::CharWrap);
  // Caps the height, so an extremely long opinion cannot make a row grow without limit.
  return std::min(size.height, 10000.0);
}

}  // namespace nimbra::workflow::opinions
