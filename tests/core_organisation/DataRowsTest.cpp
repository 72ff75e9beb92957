// The rows of a download reply read one at a time, as the organisation sync
// and the directory's table writes read them: which replies hand on which
// rows, which are refused, and that a reply read from its file reads as the
// same text in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DataRows.h"
#include "platform/base/Files.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nimbra::eachDataRow;
using nimbra::eachDataRowInFile;
using platform::Value;

// Feeds literal replies to the row reader and records both of its results: the rows it passed to
// the callback and the remainder it returned, which is empty when the reply is refused. Rows go
// out while the reply is still being judged, so a refused reply may already have handed on some of
// them, and the tests check the two results separately. The last test reads a reply from its file
// and compares it with the text form.
struct Read {
  std::vector<std::string> ids;  // the "id" of each row handed on
  std::optional<Value> rest;
};

Read readText(const std::string& text, size_t stopAfter = SIZE_MAX) {
  Read read;
  read.rest = eachDataRow(text, [&](const Value& row) {
    read.ids.push_back(platform::textOf(row.value("id", Value())));
    // Returning false stops the handing on. With stopAfter 1 the first row makes the size 1, and 1
    // < 1 is false; the default is out of reach, so the walk runs to its end.
    return read.ids.size() < stopAfter;
  });
  return read;
}

// Balanced lists inside each other: nested(2) gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DataRows, WhichRowsGoOnAndWhichRepliesAreRefused) {
  // A refused reply can still list ids: in "broken text" row 1 was complete before the text broke
  // off. A caller that stores rows as they come must be able to undo them when the remainder is
  // empty. In the deeply nested case the only row is itself too deep, so none goes out.
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> ids;
    bool accepted;
  };
  const Case cases[] = {
      {"rows in order, other members kept", R"({"data":[{"id":1},{"id":"b"}],"timestamp":"7"})", {"1", "b"}, true},
      {"an empty list", R"({"data":[],"timestamp":"7"})", {}, true},
      {"no data member", R"({"timestamp":"7"})", {}, false},
      {"data is no list", R"({"data":{"id":1}})", {}, false},
      {"an element that is no object spoils the reply", R"({"data":[{"id":1},2,{"id":3}]})", {"1"}, false},
      {"a list inside the list", R"({"data":[{"id":1},[]]})", {"1"}, false},
      {"a reply that is no object", R"([{"data":[]}])", {}, false},
      {"broken text", R"({"data":[{"id":1})", {"1"}, false},
      {"nested deeper than any reply", R"({"data":[{"id":1,"x":)" + nested(600) + "}]}", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = readText(c.reply);
    EXPECT_EQ(read.ids, c.ids);
    EXPECT_EQ(read.rest.has_value(), c.accepted);
  }
}

TEST(DataRows, TheRestOfTheReplyComesBackWithoutItsRows) {
  const Read read = readText(R"({"data":[{"id":1},{"id":2}],"timestamp":"20240301","count":2})");
  ASSERT_TRUE(read.rest);
  // "data" stays in its place as an empty list, so the remainder keeps the reply's shape without
  // its rows.
  EXPECT_EQ(read.rest->dump(), R"({"data":[],"timestamp":"20240301","count":2})");
}

TEST(DataRows, AStoppedWalkHandsOnNoMoreRowsButStillJudgesTheReply) {
  const Read stopped = readText(R"({"data":[{"id":1},{"id":2},{"id":3}]})", 1);
  EXPECT_EQ(stopped.ids, std::vector<std::string>{"1"});
  EXPECT_TRUE(stopped.rest);
  const Read spoiled = readText(R"({"data":[{"id":1},{"id":2},"x"]})", 1);
  EXPECT_EQ(spoiled.ids, std::vector<std::string>{"1"});
  EXPECT_FALSE(spoiled.rest) << "a bad element after the stop still spoils the reply";
}

TEST(DataRows, AReplyInItsFileReadsAsTheSameText) {
  const std::string text = R"({"data":[{"id":"a"},{"id":"b"}],"timestamp":"9"})";
  const std::string path = platform::fs::join(nimbra::test::sandboxRoot(), "data-rows-reply.json");
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, text));
  std::vector<std::string> ids;
  const auto rest = eachDataRowInFile(path, [&](const Value& row) {
    ids.push_back(platform::textOf(row["id"]));
    return true;
  });
  ASSERT_TRUE(rest);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rest->dump(), readText(text).rest->dump());

  EXPECT_FALSE(eachDataRowInFile(path + ".missing", [](const Value&) { return true; })) << "no file, no reply";
}

}  // namespace
