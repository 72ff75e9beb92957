// Addresses of the loaders' requests.
#include <gtest/gtest.h>

#include "core/Session.h"

namespace nimbra {
namespace {

using platform::Value;

// Pins one server address, session key and module list so that the tests can compare whole URLs as
// text. Nothing here sends a request.
class LoaderURLsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data().settings().setServerProtocol("http");
    data().settings().setServerIP("10.1.2.3");
    data().settings().setServerPort("8080");
    data().settings().setServerContext("oa");
    data().login().setResultServerSessionKey("KEY1");
    // These ids supply quicknew: module 13 with scope 8 gives 113 and not 999, and module 3 with
    // scope 10 gives 310.
    data().login().setResultServerModules(Value::array({
        Value{{"module", "13"}, {"scope", "8"}, {"id", "113"}, {"group", "2"}},
        Value{{"module", "13"}, {"scope", "8"}, {"id", "999"}},  // a later duplicate
        Value{{"module", "3"}, {"scope", "10"}, {"id", "310"}},
    }));
  }
  static Session& data() { return Session::current(); }
};

constexpr const char* kBase = "http://10.1.2.3:8080/oa/client.do?";

TEST_F(LoaderURLsTest, ProbeAndUserAddresses) {
  // The probe sends the session key as verifyid, the user request below as sessionkey.
  EXPECT_EQ(data().textOf(data().getServerVerifySessionKeyURL()), std::string(kBase) + "method=verifysession&verifyid=KEY1");
  EXPECT_EQ(data().textOf(data().getServerGetUserURL()), std::string(kBase) + "method=getuser&sessionkey=KEY1");
  // With both empty, the colon before the port and the slash before the context must go too, or
  // the URL would hold a stray ":" or "//".
  data().settings().setServerPort("");
  data().settings().setServerContext("");
  EXPECT_EQ(data().textOf(data().getServerGetUserURL()), "http://10.1.2.3/client.do?method=getuser&sessionkey=KEY1");
}

// Module 1 with detail 12 asks getwf with a detailid, while 7 and 10 with "", "0" or "-1" ask
// getwfpages and leave detailid out. Module 6 keeps getadrpages even with a detail. The keyword
// goes last and is dropped when empty.
TEST_F(LoaderURLsTest, ListAddressesFollowModuleAndDetail) {
  struct Case {
    const char* module;
    const char* detail;
    const char* keyword;
    const char* query;
  } cases[] = {
      {"1", "12", "", "method=getwf&sessionkey=KEY1&module=1&scope=S&pageindex=2&pagesize=100&detailid=12"},
      {"10", "0", "", "method=getwfpages&sessionkey=KEY1&module=10&scope=S&pageindex=2&pagesize=100"},
      {"7", "-1", "", "method=getwfpages&sessionkey=KEY1&module=7&scope=S&pageindex=2&pagesize=100"},
      {"7", "", "", "method=getwfpages&sessionkey=KEY1&module=7&scope=S&pageindex=2&pagesize=100"},
      {"2", "5", "", "method=getdoc&sessionkey=KEY1&module=2&scope=S&pageindex=2&pagesize=100&detailid=5"},
      {"3", "", "", "method=getdocpages&sessionkey=KEY1&module=3&scope=S&pageindex=2&pagesize=100"},
      {"6", "4", "", "method=getadrpages&sessionkey=KEY1&module=6&scope=S&pageindex=2&pagesize=100&detailid=4"},
      {"-1", "", "a b", "method=getlist&sessionkey=KEY1&module=-1&scope=S&pageindex=2&pagesize=100&keyword=a%20b"},
      {"12", "", "请假&x=1", "method=getlist&sessionkey=KEY1&module=12&scope=S&pageindex=2&pagesize=100"
                            "&keyword=%E8%AF%B7%E5%81%87%26x%3D1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "/" + c.detail);
    // Keywords go out as percent-encoded UTF-8: a space is %20 and not +, 请 is the three bytes
    // %E8%AF%B7, and a typed "&x=1" becomes %26x%3D1 instead of a parameter of its own.
    EXPECT_EQ(data().textOf(data().getListURL(c.module, "S", c.detail, 2, 100, c.keyword)), std::string(kBase) + c.query);
  }
}

// Modules 1 and 9 drop an empty or "0" detail. Modules 4, 11 and -2 send detailid as given, even
// when it is empty or "0". Without a real detail, modules 3, 13 and 14 send quicknew instead,
// which stays empty when no module entry matches, as for 14 with scope 8.
TEST_F(LoaderURLsTest, PageAddressesFollowModuleAndDetail) {
  struct Case {
    const char* module;
    const char* scope;
    const char* detail;
    const char* query;
  } cases[] = {
      {"4", "5", "77", "method=getpage&sessionkey=KEY1&module=4&scope=5&detailid=77"},
      {"1", "1", "", "method=getpage&sessionkey=KEY1&module=1&scope=1"},
      {"9", "1", "0", "method=getpage&sessionkey=KEY1&module=9&scope=1"},
      {"4", "5", "0", "method=getpage&sessionkey=KEY1&module=4&scope=5&detailid=0"},
      {"11", "7", "", "method=getpage&sessionkey=KEY1&module=11&scope=7&detailid="},
      {"-2", "9", "", "method=getpage&sessionkey=KEY1&module=-2&scope=9&detailid="},
      // New-item pages: the first module entry of that module and scope.
      {"13", "8", "", "method=getpage&sessionkey=KEY1&module=13&scope=8&quicknew=113"},
      {"3", "10", "0", "method=getpage&sessionkey=KEY1&module=3&scope=10&quicknew=310"},
      {"14", "8", "", "method=getpage&sessionkey=KEY1&module=14&scope=8&quicknew="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "/" + c.detail);
    EXPECT_EQ(data().textOf(data().getPageURL(c.module, c.scope, c.detail)), std::string(kBase) + c.query);
  }
}

}  // namespace
}  // namespace nimbra
