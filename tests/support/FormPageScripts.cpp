#include "tests/support/FormPageScripts.h"

#include <map>

#include "platform/base/Value.h"

namespace nimbra::test {

using platform::Value;

namespace {

Value answersOf(const std::string& html) {
  const std::string open = "<script id=\"form-answers\" type=\"application/json\">";
  const auto start = html.find(open);
  if (start == std::string::npos) return Value::object();
  const auto from = start + open.size();
  const auto end = html.find("</script>", from);
  Value answers = platform::parseJson(std::string_view(html).substr(from, end - from));
  return answers.is_object() ? answers : Value::object();
}

// text() of the page: a missing value is "", a text itself, anything else
// its JSON.
std::string text(const Value& answers, const char* name) {
  if (!answers.contains(name) || answers[name].is_null()) return "";
  return answers[name].is_string() ? answers[name].get<std::string>() : answers[name].dump();
}

std::string listOf(const Value& answers, const char* name, const char* key) {
  const Value list = answers.contains(name) ? answers[name] : Value::array();
  return Value{{key, list}}.dump();
}

std::string bodyOf(const std::string& html) {
  const auto open = html.find("<body>");
  const auto close = html.rfind("</body>");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return html.substr(open + 6, close - open - 6);
}

}  // namespace

std::optional<std::string> formPageAnswer(const std::string& html, const std::string& script) {
  const Value a = answersOf(html);
  static const std::map<std::string, const char*> kTexts = {
      {"hasOperation();", "hasOperation"},       {"isMustInputRemark();", "isMustInputRemark"},
      {"getRemarkString();", "remark"},          {"isFormSignature();", "isFormSignature"},
      {"getIsAnnexUpload();", "annexUpload"},    {"getSignatureAppendfix();", "signatureAppendfix"},
      {"getWfPicUrl();", "wfPicUrl"},            {"getWfStatusUrl();", "wfStatusUrl"},
      {"submitResult();", "submitResult"},
  };
  if (auto it = kTexts.find(script); it != kTexts.end()) return text(a, it->second);
  if (script == "getOperationList();") return listOf(a, "operations", "operations");
  if (script == "getWorkflowPhrases();") return listOf(a, "phrases", "phrases");
  if (script == "getAllAttachmentsData()") return listOf(a, "attachments", "fileattach");
  if (script == "document.body.innerHTML;") return bodyOf(html);
  // setBrowse answers with the record's "browseAnswer".
  if (script.rfind("setBrowse(", 0) == 0) return text(a, "browseAnswer");
  return std::nullopt;
}

void answerFormScripts(const platform::WebView::Ptr& web) {
  std::weak_ptr<platform::WebView> weak = web;
  web->setScriptHandler([weak](const std::string& script) -> std::optional<std::string> {
    auto w = weak.lock();
    return w ? formPageAnswer(w->html(), script) : std::nullopt;
  });
}

}  // namespace nimbra::test
