// What a run of the directory sync asks and how it reads the change answer,
// without a server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "directory/DirectorySyncPlan.h"

namespace nimbra::directory_sync {
namespace {

using platform::Value;

constexpr const char* kClientDo = "http://oa.example:8080/oa/client.do";

// The whole URL is compared, so table order, the pairing of each tablename with the timestamp
// right after it, and the place of the session key are all fixed here. A table missing from the
// bookkeeping is sent as (null).
TEST(SyncPlan, TheFirstQuestionSendsEightNullStampsWithTheirParentheses) {
  EXPECT_EQ(changeQuestion(kClientDo, {}).render("K1"),
            "http://oa.example:8080/oa/client.do?method=syncData&sessionkey=K1"
            "&tablename=HrmResource&timestamp=(null)&tablename=HrmDepartment&timestamp=(null)"
            "&tablename=HrmSubCompany&timestamp=(null)&tablename=HrmGroup&timestamp=(null)"
            "&tablename=HrmGroupMember&timestamp=(null)&tablename=HrmCompany&timestamp=(null)"
            "&tablename=WorkPlanType&timestamp=(null)&tablename=WorkFlowType&timestamp=(null)");
}

TEST(SyncPlan, StampsComeFromTheBookkeepingEscapedOnce) {
  // The row "WorkFlow" supplies the stamp sent for "WorkFlowType"; the other rows used here go out
  // under their own names.
  const std::map<std::string, std::string> bookkeeping = {
      {"HrmResource", "2026-03-01 09:00:00"}, {"HrmCompany", "0"}, {"WorkFlow", "a&b=c#d"},
      {"WorkPlanType", "7"},  // no such row in this database; never sent
  };
  // A space must become %20, and &, = and # must be escaped, or the stamp "a&b=c#d" would break
  // into further parameters and a fragment. "0" is a stamp like any other and is not turned into
  // (null).
  const std::string url = changeQuestion(kClientDo, bookkeeping).render("K1");
  EXPECT_NE(url.find("tablename=HrmResource&timestamp=2026-03-01%2009:00:00&"), std::string::npos) << url;
  EXPECT_NE(url.find("tablename=HrmDepartment&timestamp=(null)&"), std::string::npos) << url;
  EXPECT_NE(url.find("tablename=HrmCompany&timestamp=0&"), std::string::npos) << url;
  EXPECT_NE(url.find("tablename=WorkPlanType&timestamp=(null)&"), std::string::npos) << url;
  EXPECT_TRUE(url.ends_with("tablename=WorkFlowType&timestamp=a%26b%3Dc%23d")) << url;
}

TEST(SyncPlan, ADownloadNamesItsTable) {
  EXPECT_EQ(tableDownload(kClientDo, "HrmGroup").render("K2"),
            "http://oa.example:8080/oa/client.do?method=syncData&sessionkey=K2&type=HrmGroup");
}

struct AnswerCase {
  const char* name;
  const char* reply;
  // When false, the two expectations below are not compared, so those cases leave them empty.
  bool readable;
  std::vector<std::string> downloads;
  // One flag for each organisation table. The schedule and workflow types have none: in
  // ChangedAndUnchanged, WorkPlanType is downloaded and clears no flag.
  std::array<bool, 6> unchanged;
};

class ChangeAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ChangeAnswerTest, ChangedTablesAreFetchedAndTheRestCountAsDone) {
  const AnswerCase& c = GetParam();
  auto answer = readChangeAnswer(Value::parse(c.reply));
  // An assertion rather than an expectation, so that an answer wrongly judged unreadable is not
  // dereferenced below.
  ASSERT_EQ(answer.ok(), c.readable);
  if (!c.readable) return;
  EXPECT_EQ(answer->downloads, c.downloads);
  EXPECT_EQ(answer->unchanged, c.unchanged);
}

// Expected when no organisation table is reported as changed, be it left out of the list or
// replaced by an unknown name.
constexpr std::array<bool, 6> kAll = {true, true, true, true, true, true};

// Downloads follow the order in which changed entries appear. In ChangedAndUnchanged, HrmResource
// comes first with "0" and last with "1": the "1" counts, so it is fetched after WorkPlanType and
// its flag is cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeAnswerTest,
    ::testing::Values(
        AnswerCase{"EmptyList", R"({"data": []})", true, {}, kAll},
        AnswerCase{"ChangedAndUnchanged",
                   R"({"data": [{"tablename": "HrmDepartment", "hasSync": "1"},
                                {"tablename": "HrmResource", "hasSync": "0"},
                                {"tablename": "WorkPlanType", "hasSync": "1"},
                                {"tablename": "HrmResource", "hasSync": "1"}]})",
                   true, {"HrmDepartment", "WorkPlanType", "HrmResource"},
                   {false, false, true, true, true, true}},
        AnswerCase{"RepeatedEntryFetchedOnce",
                   R"({"data": [{"tablename": "HrmGroup", "hasSync": "1"}, {"tablename": "HrmGroup", "hasSync": "1"}]})",
                   true, {"HrmGroup"}, {true, true, true, false, true, true}},
        AnswerCase{"HasSyncAsANumber", R"({"data": [{"tablename": "HrmCompany", "hasSync": 1}]})", true,
                   {"HrmCompany"}, {true, true, true, true, true, false}},
        AnswerCase{"UnknownTableNotFetched", R"({"data": [{"tablename": "Payroll", "hasSync": "1"}]})", true, {},
                   kAll},
        AnswerCase{"NoDataList", R"({"tables": []})", false, {}, {}},
        AnswerCase{"DataNotAList", R"({"data": {"tablename": "HrmResource"}})", false, {}, {}},
        AnswerCase{"EntryNotAnObject", R"({"data": ["HrmResource"]})", false, {}, {}},
        AnswerCase{"NotAnObject", R"([1, 2])", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbra::directory_sync
