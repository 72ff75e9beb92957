// The form's answers past their count bounds: a form script that lists
// thousands of operations, phrases or attachments gets the first ones read,
// in order, and no more.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/Value.h"
#include "workflow/ReplyBounds.h"
#include "workflow/models/OperationBar.h"
#include "workflow/opinions/OpinionPanel.h"

namespace {

using namespace nimbra::workflow;
using platform::Value;

// {"<key>": [{"name": "n0", "value": "v0", "callback": "c0()"}, ...]}: `count` entries.
std::string answerOf(const char* key, size_t count) {
  Value list = Value::array();
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    list.push_back(Value{{"type", "0"}, {"name", "n" + n}, {"value", "v" + n}, {"callback", "c" + n + "()"}});
  }
  return Value{{key, list}}.dump();
}

TEST(AnswerBoundsTest, TheFirstEntriesUpToTheBoundAreRead) {
  struct Reader {
    const char* name;
    const char* key;
    size_t bound;
    // The names read, from the answer's text.
    std::function<std::vector<std::string>(const std::string&)> read;
  };
  const Reader readers[] = {
      {"operations", "operations", kMaxFormOperations,
       [](const std::string& text) {
         std::vector<std::string> names;
         for (const auto& e : OperationBar::entriesOf(platform::parseJson(text))) names.push_back(e.name);
         return names;
       }},
      {"phrases", "phrases", kMaxPhrases,
       [](const std::string& text) {
         std::vector<std::string> names;
         for (const auto& p : opinions::parsePhrases(text)) names.push_back(p.name);
         return names;
       }},
      {"attachments", "fileattach", kMaxFormAttachments,
       [](const std::string& text) {
         std::vector<std::string> names;
         const Value kept = formAttachments(platform::parseJson(text));
         for (const auto& file : kept["fileattach"]) names.push_back(platform::stringOf(file, "name"));
         return names;
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    for (const size_t count : {r.bound, r.bound + 1, 10 * r.bound}) {
      SCOPED_TRACE(count);
      const auto names = r.read(answerOf(r.key, count));
      ASSERT_EQ(names.size(), r.bound);
      // In the page's order: an operation's index is still the form's own.
      EXPECT_EQ(names.front(), "n0");
      EXPECT_EQ(names.back(), "n" + std::to_string(r.bound - 1));
    }
  }
  // The last operation kept still runs its own callback.
  const auto entries = OperationBar::entriesOf(platform::parseJson(answerOf("operations", kMaxFormOperations + 1)));
  EXPECT_EQ(entries.back().callback, "c" + std::to_string(kMaxFormOperations - 1) + "()");
  EXPECT_EQ(OperationBar::moreRows(entries).size(), kMaxFormOperations - 3);
}

// An answer listing no file is no attachment list at all: the tab stays off
// the title list. What the answer says besides its list is kept.
TEST(AnswerBoundsTest, AttachmentsListedOnlyByAListOfFiles) {
  for (const char* text : {"", "[]", "null", "{}", R"({"fileattach": []})", R"({"fileattach": {"a": 1}})",
                           R"({"fileattach": "f.pdf"})"})
    EXPECT_TRUE(formAttachments(platform::parseJson(text)).is_null()) << text;
  const Value kept = formAttachments(platform::parseJson(R"({"count": "1", "fileattach": [{"filetitle": "a.pdf"}]})"));
  EXPECT_EQ(kept, (Value{{"count", "1"}, {"fileattach", Value::array({Value{{"filetitle", "a.pdf"}}})}}));
}

}  // namespace
