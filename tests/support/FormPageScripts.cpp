/*
 * Plays the script side of a form page without running JavaScript: the page's HTML carries a JSON
 * record of answers, and known script calls are answered from it by comparing their text.
 * answerFormScripts() installs a handler on a web view. The handler deals itself with the calls
 * that keep state or navigate (handing over an opinion, submitting, the signature callback) and
 * passes the rest to formPageAnswer(), which depends on nothing but the HTML and the script. An
 * opinion has to be handed over before the submit that is to carry it.
 */
#include "tests/support/FormPageScripts.h"

#include <atomic>
#include <map>
#include <unistd.h>
#include <memory>

#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/Value.h"

namespace nimbra::test {

using platform::Value;

namespace {

// A page without the record, or whose record isn't a JSON object, gives an empty object, so
// lookups by name simply find nothing.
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
  // JSON true and the text "true" both come out as "true", so a record may use either for a flag.
  if (!answers.contains(name) || answers[name].is_null()) return "";
  return answers[name].is_string() ? answers[name].get<std::string>() : answers[name].dump();
}

// The record's name and the reply's key can differ: "attachments" is sent under "fileattach". A
// missing list still gives a well-formed reply, such as {"operations":[]}.
std::string listOf(const Value& answers, const char* name, const char* key) {
  const Value list = answers.contains(name) ? answers[name] : Value::array();
  return Value{{key, list}}.dump();
}

std::string bodyOf(const std::string& html) {
  const auto open = html.find("<body>");
  const auto close = html.rfind("</body>");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  // 6 is the length of "<body>". The tag is matched literally, so a body tag with attributes gives
  // "".
  return html.substr(open + 6, close - open - 6);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Handles codes up to 0xFFFF, the most that four hex digits can give. For example 0xE9 takes two
// bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The opinion the page was handed last.
struct Sign {
  std::string remark, hand, voice, uploads;
};

// The first parameter of that name wins; an unparsable address and an absent name both give "".
std::string queryParam(const std::string& url, const std::string& name) {
  const auto parsed = platform::url::parse(url);
  if (!parsed) return "";
  for (const auto& [key, value] : parsed->queryItems())
    if (key == name) return value;
  return "";
}

// A token of its own for each submission, as the page's script gives one.
std::string submissionToken() {
  static std::atomic<unsigned> made{0};
  // The process id keeps test processes running side by side apart, the counter the submissions
  // within one: t812-1, then t812-2.
  return "t" + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

}  // namespace

// Reads the arguments of the first call in the script as texts: f('a', 2) gives "a" and "2".
// Returns nullopt when there is no parenthesis, or when the list is malformed or breaks off;
// whatever follows the closing parenthesis is ignored.
std::optional<std::vector<std::string>> callArguments(const std::string& script) {
  const auto open = script.find('(');
  if (open == std::string::npos) return std::nullopt;
  std::vector<std::string> args;
  size_t i = open + 1;
  auto skipBlanks = [&] {
    while (i < script.size() && script[i] == ' ') ++i;
  };
  skipBlanks();
  // Without this early return f() would yield one empty argument instead of none, and callers
  // check the count.
  if (i < script.size() && script[i] == ')') return args;
  for (;;) {
    skipBlanks();
    if (i >= script.size()) return std::nullopt;
    std::string arg;
    const char quote = script[i];
    if (quote == '\'' || quote == '"') {
      ++i;
      for (;;) {
        if (i >= script.size()) return std::nullopt;
        const char c = script[i++];
        if (c == quote) break;
        if (c != '\\') {
          arg += c;
          continue;
        }
        if (i >= script.size()) return std::nullopt;
        const char e = script[i++];
        switch (e) {
          case 'n': arg += '\n'; break;
          case 'r': arg += '\r'; break;
          case 't': arg += '\t'; break;
          case 'x':
          case 'u': {
            const size_t digits = e == 'x' ? 2 : 4;
            // Checked before the digits are read, so an escape cut short ends the parse instead of
            // running past the script.
            if (i + digits > script.size()) return std::nullopt;
            unsigned code = 0;
            for (size_t k = 0; k < digits; ++k) {
              const int d = hexDigit(script[i + k]);
              if (d < 0) return std::nullopt;
              code = code * 16 + static_cast<unsigned>(d);
            }
            i += digits;
            appendUtf8(arg, code);
            break;
          }
          // An escaped quote or backslash stands for itself and doesn't end the argument.
          default: arg += e;
        }
      }
    } else {
      while (i < script.size() && script[i] != ',' && script[i] != ')') arg += script[i++];
      while (!arg.empty() && arg.back() == ' ') arg.pop_back();
    }
    args.push_back(std::move(arg));
    skipBlanks();
    if (i >= script.size()) return std::nullopt;
    if (script[i] == ')') return args;
    if (script[i] != ',') return std::nullopt;
    ++i;
  }
}

// An empty text is an answer; nullopt means the script isn't one of those known here. Fixed calls
// must match to the character, semicolon included, while calls with arguments are recognised by
// their start.
std::optional<std::string> formPageAnswer(const std::string& html, const std::string& script) {
  const Value a = answersOf(html);
  static const std::map<std::string, const char*> kTexts = {
      {"hasOperation();", "hasOperation"},       {"isMustInputRemark();", "isMustInputRemark"},
      {"getRemarkString();", "remark"},          {"isFormSignature();", "isFormSignature"},
      {"getIsAnnexUpload();", "annexUpload"},    {"getSignatureAppendfix();", "signatureAppendfix"},
      {"getWfPicUrl();", "wfPicUrl"},            {"getWfStatusUrl();", "wfStatusUrl"},
      {"submitResult();", "submitResult"},
      // The server pages of the work centre and the personal centre.
      {"getMenus()", "menus"},                   {"doLeftButton();", "doLeftButton"},
  };
  if (auto it = kTexts.find(script); it != kTexts.end()) return text(a, it->second);
  if (script == "getOperationList();") return listOf(a, "operations", "operations");
  if (script == "getWorkflowPhrases();") return listOf(a, "phrases", "phrases");
  if (script == "getAllAttachmentsData()") return listOf(a, "attachments", "fileattach");
  if (script == "document.body.innerHTML;") return bodyOf(html);
  if (script.rfind("getRemarkUrl(", 0) == 0) {
    const auto args = callArguments(script);
    if (!args || args->size() > 1) return "";
    // The argument is the page already shown, so the next one is asked for: '2' gives pageindex=3,
    // and no argument gives pageindex=1.
    const int next = args->empty() ? 1 : platform::intValue((*args)[0]) + 1;
    return text(a, "remarkUrl") + "&pageindex=" + std::to_string(next) + "&sessionkey";
  }
  // setBrowse answers with the record's "browseAnswer".
  if (script.rfind("setBrowse(", 0) == 0) return text(a, "browseAnswer");
  return std::nullopt;
}

void answerFormScripts(const platform::WebView::Ptr& web) {
  // The handler is kept by the web view itself, so it holds the view weakly; a strong pointer
  // would keep the view alive for good.
  std::weak_ptr<platform::WebView> weak = web;
  // Shared by all calls of this handler, so an opinion outlasts the call that set it and is still
  // there if the view loads another page.
  auto sign = std::make_shared<Sign>();
  // A navigation the page starts from a script runs once the script has
  // returned, as in a browser.
  auto follow = [weak](const std::string& href) {
    platform::dispatchMain([weak, href] {
      if (auto w = weak.lock()) (void)w->clickLink(href);
    });
  };
  web->setScriptHandler([weak, sign, follow](const std::string& script) -> std::optional<std::string> {
    auto w = weak.lock();
    if (!w) return std::nullopt;
    if (script.rfind("setSign2Form(", 0) == 0) {
      const auto args = callArguments(script);
      // The fourth argument is skipped. With any count other than five the earlier opinion stays,
      // and the reply is "" either way.
      if (args && args->size() == 5) *sign = Sign{(*args)[0], (*args)[1], (*args)[2], (*args)[4]};
      return "";
    }
    // Read afresh on each call, so the answers follow whatever page the view holds now.
    const Value a = answersOf(w->html());
    if (script.rfind("doSubmit(", 0) == 0) {
      const auto args = callArguments(script);
      if (!args || args->size() != 1) return "";
      // A required but empty remark stops the submission: the caller gets the message as the reply
      // and no navigation is queued.
      if (text(a, "isMustInputRemark") == "true" && sign->remark.empty())
        return "nimbra:Message:" + text(a, "remarkMissing");
      using platform::url::escapeComponent;
      // The operation last, as the page writes it: an address ending in an
      // upload's file name would read as a document link.
      const std::string href = text(a, "submitAddress") + "&sessionkey=" +
                               escapeComponent(queryParam(w->currentURL(), "sessionkey")) +
                               "&remark=" + escapeComponent(sign->remark) + "&hand=" + escapeComponent(sign->hand) +
                               "&voice=" + escapeComponent(sign->voice) + "&uploads=" + escapeComponent(sign->uploads) +
                               "&token=" + submissionToken() + "&operation=" + escapeComponent((*args)[0]);
      // Only queued here: "true" is returned first, and a test must let the main loop run before
      // it sees the navigation.
      follow(href);
      return "true";
    }
    if (script == "getFormSignatureCallback();") {
      for (const std::string& link : w->links())
        if (link.find("Browser@@TYLLKFGF@@") != std::string::npos) follow(link);
      return "";
    }
    return formPageAnswer(w->html(), script);
  });
}

}  // namespace nimbra::test
