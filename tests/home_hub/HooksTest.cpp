// What pages ask of the hub: an item page for a row unless it is the one
// shown ("refreshViewByList"), and a fresh list after an item changed
// ("refreshListByWeb"): the module's preload stamp and the item's
// prefetched page go, the hub's list reloads the row or the first page.
#include "tests/support/HubFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;
using Text = std::optional<std::string>;

// Posts refresh notifications to a recording hub and reads back the routes and list loads it
// recorded, or the entries left in the global NetAccess cache. The stamps dictionary and the
// prefetched pages share that cache, so the tests seed it before a post and inspect it afterwards.
// The checks follow each post with no wait, so they rely on the hub having handled the
// notification by the time post returns.
class HooksTest : public HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    data().settings().setClientCheckVersionPolicy("1");
    hub = makeHub<RecordingHub>();
  }

  static void post(const char* name, const Value& info) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, info);
  }
  static std::shared_ptr<NetAccessCache> global() { return NetAccess::globalCache(); }
  // A missing entry reads as a null Value, not as an empty object, so comparing with
  // Value::object() also checks that a dictionary was stored.
  static Value stamps() { return global()->objectForKey(hub::ModulePreload::kPreloadStampsKey).value_or(Value()); }

  std::shared_ptr<RecordingHub> hub;
};

TEST_F(HooksTest, AnItemRowOpensTheItemPageUnlessItIsTheOneShown) {
  const Value shown = {{"group", "1"}, {"module", "2"}, {"scope", "3"}, {"detail", "44"},
                       {"subject", "Budget"}, {"data", {{"id", "44"}, {"isnew", "1"}}}};
  // Copies the shown payload and changes a single key; a null value removes the key instead of
  // storing null.
  auto with = [&](const char* key, Value value) {
    Value info = shown;
    if (value.is_null()) {
      info.erase(key);
    } else {
      info[key] = std::move(value);
    }
    return info;
  };
  struct Case {
    const char* name;
    Value payload;
    bool routes;
  };
  // Each routing case differs from the shown item in one key. The "other data" case keeps id 44
  // and changes only isnew, so matching ids are not enough to count as the same page.
  const Case cases[] = {
      {"the item shown, equal data", shown, false},
      {"other data", with("data", Value{{"id", "44"}, {"isnew", "0"}}), true},
      {"another subject", with("subject", "Budget 2"), true},
      {"another item", with("detail", "45"), true},
      {"no group", with("group", Value()), true},
      {"no data", with("data", Value()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The item page of `shown` is the page shown now.
    hub->showView(Text("1"), Text("2"), Text("3"), Text("44"), Text("2"), Text("Budget"), shown["data"]);
    // showView is recorded as a route as well, so the record is emptied to leave only what the
    // post adds.
    hub->routes.clear();
    post("refreshViewByList", c.payload);
    ASSERT_EQ(hub->routes.size(), c.routes ? 1u : 0u);
    if (!c.routes) continue;
    const auto& route = hub->routes[0];
    EXPECT_EQ(route.type, "2");
    // A payload without a group must route with no group at all, which is not the same as an empty
    // string.
    EXPECT_EQ(route.group, platform::stringOf(c.payload, "group").empty() ? Text() : Text("1"));
    EXPECT_EQ(route.detail, platform::stringOf(c.payload, "detail"));
    EXPECT_EQ(route.subject, platform::stringOf(c.payload, "subject"));
    EXPECT_EQ(route.data, c.payload.contains("data") ? c.payload["data"] : Value());
    // The route records the new address.
    EXPECT_EQ(hub->currType(), "2");
    EXPECT_EQ(hub->currDetail(), route.detail);
  }
}

TEST_F(HooksTest, AListShownBetweenMakesTheSameItemOpenAgain) {
  const Value data = {{"id", "44"}};
  const Value row = {{"group", "1"}, {"module", "2"}, {"scope", "3"}, {"detail", "44"}, {"subject", "Budget"}, {"data", data}};
  post("refreshViewByList", row);
  ASSERT_EQ(hub->routes.size(), 2u);  // the start-up's empty page, then the item
  post("refreshViewByList", row);
  EXPECT_EQ(hub->routes.size(), 2u);
  hub->showView(Text("1"), Text("2"), Text("3"), Text(""), Text("1"), Text(""), Value());
  post("refreshViewByList", row);
  // Two routes before, one for the list shown by showView, one for the item opened again: 4.
  // Without the list in between, the repeated row added nothing.
  EXPECT_EQ(hub->routes.size(), 4u);
  EXPECT_EQ(hub->routes.back().type, "2");
}

TEST_F(HooksTest, ListRefreshRemovesOnlyItsModulesStampAndReloadsTheList) {
  struct Case {
    const char* detail;
    std::string range;
  };
  const Case cases[] = {{"44", "3"}, {"", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    // Seeded anew in each pass, because the pass with detail 44 removes both the stamp
    // module_1_2_3 and the page of item 44. The second stamp differs in module and scope and must
    // survive.
    ASSERT_TRUE(global()->setObject(Value{{"module_1_2_3", "2026-03-02 08:00:00.0000"},
                                          {"module_1_7_4", "2026-03-02 08:00:00.0000"}},
                                    hub::ModulePreload::kPreloadStampsKey, hub::ModulePreload::kPreloadStampsTimeout));
    ASSERT_TRUE(global()->setString("<html>44</html>", "page_1_2_3_44_1"));
    ASSERT_TRUE(global()->setString("<html>45</html>", "page_1_2_3_45_1"));
    // A new list for each pass, so that exactly one load is expected every time.
    auto list = std::make_shared<RecordingList>();
    hub->setListView(list);

    post("refreshListByWeb", Value{{"group", "1"}, {"module", "2"}, {"scope", "3"}, {"detail", c.detail}});
    EXPECT_EQ(stamps(), (Value{{"module_1_7_4", "2026-03-02 08:00:00.0000"}}));
    ASSERT_EQ(list->loads.size(), 1u);
    EXPECT_EQ(list->loads[0].range, c.range);
    EXPECT_EQ(list->loads[0].detail, c.detail);
    // The changed item's prefetched page goes with its row; others stay.
    EXPECT_EQ(global()->hasObjectForKey("page_1_2_3_44_1"), std::string(c.detail).empty());
    EXPECT_TRUE(global()->hasObjectForKey("page_1_2_3_45_1"));
  }
}

TEST_F(HooksTest, ListRefreshWithoutAListOnlyRemovesTheStamp) {
  ASSERT_TRUE(global()->setObject(Value{{"module_1_2_3", "2026-03-02 08:00:00.0000"}}, hub::ModulePreload::kPreloadStampsKey,
                                  hub::ModulePreload::kPreloadStampsTimeout));
  post("refreshListByWeb", Value{{"group", "1"}, {"module", "2"}, {"scope", "3"}, {"detail", "44"}});
  // Removing the last stamp leaves an empty dictionary in the cache rather than no entry.
  EXPECT_EQ(stamps(), Value::object());
  EXPECT_FALSE(hub->listView());
}

TEST_F(HooksTest, ListRefreshWithoutStampsStoresAnEmptyDictionaryForItsTimeOut) {
  post("refreshListByWeb", Value{{"group", "1"}, {"module", "2"}, {"scope", "3"}});
  EXPECT_EQ(stamps(), Value::object());
  auto expiry = global()->store().expiryForKey(hub::ModulePreload::kPreloadStampsKey);
  ASSERT_TRUE(expiry);
  // The comparison allows only rounding error, so the clock must stand still between the post and
  // this line.
  EXPECT_DOUBLE_EQ(*expiry, platform::Clock::now() + hub::ModulePreload::kPreloadStampsTimeout);
}

}  // namespace
}  // namespace nimbra::test
