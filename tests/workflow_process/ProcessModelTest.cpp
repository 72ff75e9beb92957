// The process screen's rules without views: tabs, markers, the tab list,
// the list refresh, the loading cycle and the form's error object.
#include <gtest/gtest.h>

#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "workflow/models/ProcessModel.h"

namespace workflowtest {
namespace {

using nimbra::workflow::LoadingCycle;
using nimbra::workflow::ProcessModel;
using nimbra::workflow::ProcessTabIndex;
using platform::Value;
using T = ProcessTabIndex;

// A switch gives back the other tabs among form, chart and status, in that order, since the
// vectors compare element by element. Attachments (3) stop all three, while 4, the list's closing
// row, and -1 stop nothing.
TEST(ProcessModelTest, ASwitchStopsTheOtherLoadingTabsButNeverTheAttachments) {
  const std::vector<std::pair<int, std::vector<T>>> cases = {
      {0, {T::Chart, T::Status}},         {1, {T::Form, T::Status}}, {2, {T::Form, T::Chart}},
      {3, {T::Form, T::Chart, T::Status}}, {4, {}},                   {-1, {}},
  };
  for (const auto& [index, stopped] : cases) EXPECT_EQ(ProcessModel::tabsStoppedBy(index), stopped) << index;
}

TEST(ProcessModelTest, StatusAndAttachmentsShareOneMarker) {
  ProcessModel model;
  for (T tab : {T::Form, T::Chart, T::Status, T::Attachments}) EXPECT_TRUE(model.needsLoad(tab));
  // The shared marker remembers only which of the two loaded last, so marking one makes the other
  // due again; going back and forth reloads each time.
  model.markLoaded(T::Attachments);
  EXPECT_FALSE(model.needsLoad(T::Attachments));
  EXPECT_TRUE(model.needsLoad(T::Status)) << "the attachments loaded: the status loads again";
  model.markLoaded(T::Status);
  EXPECT_TRUE(model.needsLoad(T::Attachments));
  model.markLoaded(T::Form);
  // A set marker holds its own name as text, not a flag.
  EXPECT_EQ(model.markers.menuIsLoad, "menuIsLoad");
  EXPECT_FALSE(model.needsLoad(T::Form));
}

TEST(ProcessModelTest, TheTitleOpensAListOnlyAfterTheFirstLoadAndTheListKeepsItsEntries) {
  ProcessModel model;
  EXPECT_EQ(model.titleListSize(), 0) << "before the first load";
  model.markers.webLoaded = "webLoaded";
  EXPECT_EQ(model.titleListSize(), 3);
  model.hasAttachments = true;
  EXPECT_EQ(model.titleListSize(), 4);
  // Once a list is built, its recorded size wins over hasAttachments: the count stays 3 here
  // although the line above gave 4.
  model.tabListBuilt = 3;
  EXPECT_EQ(model.titleListSize(), 3) << "a list built with three entries keeps three";
  EXPECT_EQ(ProcessModel::tabListEntries(true).back(), "Documentation Resources");
  EXPECT_EQ(ProcessModel::tabListEntries(false).size(), 3u);
  EXPECT_EQ(ProcessModel::indexOfEntry(platform::localizedString("Flow Chart")), 1);
  // Text that matches no title falls through to 3, the attachments' index, instead of reporting a
  // failure.
  EXPECT_EQ(ProcessModel::indexOfEntry("anything"), 3);
}

TEST(ProcessModelTest, TheListHearsTheAddressPartsThatAreSetAndNothingElse) {
  ProcessModel model;
  // No detail is set here, so the refresh info must lack that key altogether rather than carry it
  // empty.
  model.setDictionary(Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"},
                            {"processURL", "http://x/client.jsp"}, {"data", Value{{"id", "5"}}}});
  EXPECT_EQ(model.refreshListInfo(), (Value{{"group", "g1"}, {"module", "1"}, {"scope", "1"}, {"type", "1"}}));
  EXPECT_EQ(model.processURL(), "http://x/client.jsp");
  EXPECT_EQ(model.data(), (Value{{"id", "5"}}));
  // The unset part keeps its place as empty text, hence the two underscores before the last 1.
  EXPECT_EQ(model.pageCacheKey(), "page_g1_1_1__1");
}

TEST(ProcessModelTest, TheLoadingTextStepsThroughThreeTexts) {
  LoadingCycle cycle;
  std::vector<std::string> shown;
  // A step may return no text; "(stays)" would make that visible in the comparison. Five steps
  // also prove the wrap, as the fourth shows the first text again.
  for (int i = 0; i < 5; ++i) shown.push_back(cycle.step().value_or("(stays)"));
  EXPECT_EQ(shown, (std::vector<std::string>{"Loading Data", "Loading Data. . .", "Loading Data. . . . . .",
                                             "Loading Data", "Loading Data. . ."}));
}

TEST(ProcessModelTest, TheErrorObjectInAFormsBody) {
  // The object is found only where the brace is directly followed by "error"; spaces after the
  // colons do no harm, but "errorno" first or a space after the brace finds nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<p>x</p>{"error":"会话过期","errorno":"005"}<p>y</p>)", "005"},
      {R"({"error":"no","errorno":"001"})", "001"},
      {R"(<p>{"errorno":"005","error":"order"}</p>)", ""},
      {R"({"error": "spaced", "errorno": "005"})", "005"},
      {R"({ "error":"brace apart","errorno":"005"})", ""},
      {"<p>plain</p>", ""},
  };
  for (const auto& [body, errorNo] : cases) {
    const auto error = nimbra::workflow::errorObjectInBody(body);
    EXPECT_EQ(error ? platform::stringOf(*error, "errorno") : "", errorNo) << body;
  }
}

TEST(ProcessModelTest, ThePositionValueIsTodaysMidnightLongitudeAndLatitude) {
  const double now = 1800000000.5;
  // Midnight comes from the same helper, so the expectation holds in any time zone.
  const auto midnight = static_cast<long long>(platform::dates::startOfDay(now) * 1000);
  // Latitude goes in first but longitude comes out first, each with six decimals.
  EXPECT_EQ(nimbra::workflow::positionValue(now, 39.9, 116.4), std::to_string(midnight) + ",116.400000,39.900000");
}

}  // namespace
}  // namespace workflowtest
