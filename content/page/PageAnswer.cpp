/*
 * Builds the JavaScript calls that hand a client result back to the page function waiting for it.
 * The two list choices are cut from the stored link and share one builder, while the other answers
 * get their function by name. Values go through the bridge's quoting before they reach callScript,
 * which makes the final text. No state is kept, so an answer depends on its arguments alone.
 */
#include "content/page/PageAnswer.h"

#include "content/PageBridge.h"

namespace nimbra::page {

namespace {

// An empty key stays empty text, so the page does not receive an upload prefix with nothing behind
// it.
std::string keyText(std::string_view key) { return key.empty() ? "" : bridge::uploadKeyText(key); }

// "<fields[5]>('<fields[6]>','<fields[7]>','<ids>','<shown>',<type>);"
std::optional<std::string> choiceAnswer(const std::vector<std::string>& fields, const std::string& ids,
                                        const std::string& shown, int type) {
  // Index 7 is the highest one read below, so eight fields are the least that will do.
  if (fields.size() < 8) return std::nullopt;
  return bridge::callScript(
      fields[5], {bridge::stringLiteral(fields[6]), bridge::stringLiteral(fields[7]), bridge::stringLiteral(ids),
                  bridge::stringLiteral(shown), std::to_string(type)});
}

}  // namespace

std::optional<std::string> personPickerAnswer(std::string_view storedLink,
                                              const std::vector<services::PickedPerson>& persons, int type) {
  std::string ids, names;
  for (size_t i = 0; i < persons.size(); ++i) {
    // Persons 7 Ann and 9 Bob give the ids "7,9" and the names "Ann Bob". With nobody picked the
    // call is still made, with both texts empty.
    ids += (i ? "," : "") + persons[i].uId;
    names += (i ? " " : "") + persons[i].name;
  }
  return choiceAnswer(bridge::splitFields(storedLink), ids, names, type);
}

std::optional<std::string> browseListAnswer(std::string_view storedLink, const platform::Value& rows, int type) {
  // Without the separator this is another kind of link, such as a person picker's, and must not be
  // answered as a browse list.
  if (storedLink.find(bridge::kBrowseSeparator) == std::string_view::npos) return std::nullopt;
  std::string ids, shown;
  // Rows that are no array count as an empty choice: the page function is called with empty ids
  // and texts.
  if (rows.is_array()) {
    for (size_t i = 0; i < rows.size(); ++i) {
      ids += (i ? "," : "") + platform::stringOf(rows[i], "id");
      shown += (i ? "," : "") + platform::stringOf(rows[i], "show1");
    }
  }
  return choiceAnswer(bridge::splitFields(storedLink, bridge::kBrowseSeparator), ids, shown, type);
}

std::optional<std::string> handwritingAnswer(const std::vector<std::string>& fields, std::string_view reply) {
  if (fields.size() < 4) return std::nullopt;
  return paletteReplyAnswer(fields[3], reply);
}

std::optional<std::string> paletteReplyAnswer(std::string_view function, std::string_view reply) {
  // The reply goes in as an expression, not a quoted literal, so the page can get an object; the
  // empty last argument leaves off the semicolon.
  return bridge::callScript(function, {bridge::replyExpression(reply)}, "");
}

std::optional<std::string> paletteAnswer(std::string_view function, std::string_view key, std::string_view address) {
  // Without a key the address is dropped as well, so the page gets both values or neither.
  return bridge::callScript(function,
                            {bridge::stringLiteral(keyText(key)), bridge::stringLiteral(key.empty() ? "" : address)});
}

std::optional<std::string> speechAnswer(std::string_view function, std::string_view key) {
  return bridge::callScript(function, {bridge::stringLiteral(keyText(key))});
}

std::optional<std::string> positionAnswer(std::string_view function, std::string_view location) {
  if (location.empty()) return std::nullopt;
  return bridge::callScript(function, {bridge::stringLiteral(location)});
}

std::optional<std::string> qrCodeAnswer(std::string_view function, std::string_view text) {
  if (text.empty() || function.empty()) return std::nullopt;
  return bridge::callScript(function, {bridge::stringLiteral(text)});
}

std::optional<std::string> uploadDoneAnswer(std::string_view function, std::string_view fileName, std::string_view key,
                                            std::string_view index) {
  return bridge::callScript(
      function, {bridge::stringLiteral(fileName), bridge::stringLiteral(keyText(key)), bridge::stringLiteral(index)},
      "");
}

std::optional<std::string> uploadClearedAnswer(std::string_view function, std::string_view index) {
  return bridge::callScript(function, {bridge::stringLiteral(index)}, "");
}

std::string elementValueScript(std::string_view element) {
  // The "#" goes inside the literal: the element field12 is read by $('#field12').val();
  return "$(" + bridge::stringLiteral("#" + std::string(element)) + ").val();";
}

}  // namespace nimbra::page
