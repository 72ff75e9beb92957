// The new-process picker's rows without views: answers read into type rows,
// types opened and closed in place, and the answers kept per keyword.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/ReplyBounds.h"
#include "workflow/pickers/NewProcessList.h"

namespace {

using nimbra::workflow::kMaxNewProcesses;
using nimbra::workflow::NewProcessList;
using nimbra::workflow::readNewProcesses;
using platform::Value;

Value entry(const std::string& type, const std::string& id, const std::string& name) {
  return Value{{"typename", type}, {"id", id}, {"name", name}, {"url", "/mobile/plugin/1/createwf.jsp?workflowid=" + id}};
}

// Three types: A (2 workflows), B (3), C (1).
Value threeTypes() {
  return Value{{"a", Value::array({entry("A", "1", "a1"), entry("A", "2", "a2")})},
               {"b", Value::array({entry("B", "3", "b1"), entry("B", "4", "b2"), entry("B", "5", "b3")})},
               {"c", Value::array({entry("C", "6", "c1")})}};
}

std::vector<std::string> names(const NewProcessList& list) {
  std::vector<std::string> out;
  for (const auto& row : list.rows()) out.push_back((row->isType ? "+" : "") + row->name);
  return out;
}

TEST(NewProcessListTest, AnswerReadsIntoClosedTypeRowsAndSkipsWhatCannotBeShown) {
  struct Case {
    const char* what;
    Value answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"three types", threeTypes(), {"+A", "+B", "+C"}},
      {"an empty list and a non-list are left out",
       Value{{"a", Value::array({entry("A", "1", "a1")})}, {"b", Value::array()}, {"c", "text"}}, {"+A"}},
      {"an entry that is no object is left out", Value{{"a", Value::array({1, entry("A", "1", "a1")})}}, {"+A"}},
      {"not an object", Value::array({1}), {}},
      {"empty object", Value::object(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewProcessList list;
    list.receive("orgin", readNewProcesses(c.answer));
    EXPECT_EQ(names(list), c.rows);
    for (const auto& row : list.rows()) EXPECT_FALSE(row->open);
  }
}

TEST(NewProcessListTest, ExpandingInsertsBelowAndCollapsingRemovesExactlyThoseRows) {
  NewProcessList list;
  list.receive("orgin", readNewProcesses(threeTypes()));
  // Open B, then A above it: B's rows move down and stay B's.
  auto b = std::get<NewProcessList::Expanded>(list.tap(1));
  EXPECT_EQ(b.inserted, (std::vector<int>{2, 3, 4}));
  auto a = std::get<NewProcessList::Expanded>(list.tap(0));
  EXPECT_EQ(a.inserted, (std::vector<int>{1, 2}));
  EXPECT_EQ(names(list), (std::vector<std::string>{"+A", "a1", "a2", "+B", "b1", "b2", "b3", "+C"}));
  EXPECT_TRUE(list.rows()[3]->open);
  // Closing B removes its three rows, at the places they had.
  auto closed = std::get<NewProcessList::Collapsed>(list.tap(3));
  EXPECT_EQ(closed.deleted, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(names(list), (std::vector<std::string>{"+A", "a1", "a2", "+B", "+C"}));
  EXPECT_FALSE(list.rows()[3]->open);
  // Outside the list: nothing.
  EXPECT_TRUE(std::holds_alternative<NewProcessList::Nothing>(list.tap(5)));
  EXPECT_TRUE(std::holds_alternative<NewProcessList::Nothing>(list.tap(-1)));
}

TEST(NewProcessListTest, AWorkflowRowOpensItsUrlAsReceived) {
  NewProcessList list;
  list.receive("orgin", readNewProcesses(threeTypes()));
  (void)list.tap(2);
  auto open = std::get<NewProcessList::OpenWorkflow>(list.tap(3));
  EXPECT_EQ(open.url, "/mobile/plugin/1/createwf.jsp?workflowid=6");
}

// The cache: what is asked, what is served, and which list comes back.
TEST(NewProcessListTest, KeptAnswersServeRepeatedSearchesAndTheClearedField) {
  NewProcessList list;
  list.receive("orgin", readNewProcesses(threeTypes()));
  (void)list.tap(1);  // B open
  // A new keyword is asked for; the list shown stays until its answer.
  EXPECT_EQ(list.search("b"), std::optional<std::string>("b"));
  EXPECT_EQ(list.rows().size(), 6u);
  list.receive("b", readNewProcesses(Value{{"b", Value::array({entry("B", "4", "b2")})}}));
  EXPECT_EQ(names(list), (std::vector<std::string>{"+B"}));
  // Typing asks nothing; the emptied field brings the full list back as it
  // was left, B still open.
  EXPECT_EQ(list.textChanged("bb"), std::nullopt);
  EXPECT_EQ(names(list), (std::vector<std::string>{"+B"}));
  EXPECT_EQ(list.textChanged(""), std::nullopt);
  EXPECT_EQ(names(list), (std::vector<std::string>{"+A", "+B", "b1", "b2", "b3", "+C"}));
  // The same keyword again, and "orgin", are served from the cache.
  EXPECT_EQ(list.search("b"), std::nullopt);
  EXPECT_EQ(names(list), (std::vector<std::string>{"+B"}));
  EXPECT_EQ(list.search("orgin"), std::nullopt);
  EXPECT_EQ(list.rows().size(), 6u);
}

TEST(NewProcessListTest, EmptyAnswersAreNotKept) {
  NewProcessList list;
  // An empty first answer: clearing the field asks for the full list again.
  list.receive("orgin", readNewProcesses(Value::object()));
  EXPECT_FALSE(list.isCached("orgin"));
  EXPECT_EQ(list.textChanged(""), std::optional<std::string>(""));
  list.receive("orgin", readNewProcesses(threeTypes()));
  // A search that lists nothing shows nothing and is asked again next time.
  EXPECT_EQ(list.search("zz"), std::optional<std::string>("zz"));
  list.receive("zz", readNewProcesses(Value::object()));
  EXPECT_TRUE(list.rows().empty());
  EXPECT_EQ(list.search("zz"), std::optional<std::string>("zz"));
  // A later answer replaces a kept one.
  list.receive("orgin", readNewProcesses(Value{{"c", Value::array({entry("C", "6", "c1")})}}));
  EXPECT_EQ(list.search("orgin"), std::nullopt);
  EXPECT_EQ(names(list), (std::vector<std::string>{"+C"}));
}

// A server that lists an absurd number of workflows gets the first ones
// shown, in its order, across types; a type whose workflows all fall past
// the bound is not shown empty.
TEST(NewProcessListTest, AnswerPastTheBoundKeepsTheFirstWorkflows) {
  // Types "t000000", "t000001", ... with as many workflows as `sizes` says.
  const auto answer = [](const std::vector<size_t>& sizes) {
    Value reply = Value::object();
    size_t id = 0;
    for (size_t t = 0; t < sizes.size(); ++t) {
      const std::string key = "t" + std::string(6 - std::to_string(t).size(), '0') + std::to_string(t);
      Value list = Value::array();
      for (size_t i = 0; i < sizes[t]; ++i) list.push_back(entry(key, std::to_string(id++), "w"));
      reply[key] = list;
    }
    return reply;
  };
  struct Case {
    const char* what;
    std::vector<size_t> sizes;
    size_t typesShown, lastTypeWorkflows;
  };
  const size_t half = kMaxNewProcesses / 2;
  const Case cases[] = {
      {"at the bound", {half, half}, 2, half},
      {"one over, in a type of its own", {half, half, 1}, 2, half},
      {"one over, within a type", {half, half + 1}, 2, half},
      {"far over", {kMaxNewProcesses, kMaxNewProcesses}, 1, kMaxNewProcesses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rows = readNewProcesses(answer(c.sizes));
    ASSERT_EQ(rows->size(), c.typesShown);
    size_t workflows = 0;
    for (const auto& type : *rows) workflows += type->objects.size();
    EXPECT_EQ(workflows, kMaxNewProcesses);
    EXPECT_EQ(rows->back()->objects.size(), c.lastTypeWorkflows);
    EXPECT_EQ(platform::stringOf(rows->front()->objects.front()->entry, "id"), "0") << "the first ones stay";
  }
}

}  // namespace
