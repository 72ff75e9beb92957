// The new mark of a person row is the record's, by one rule, in every
// people list that draws it: one's followers, and a colleague's two lists
// (whom he follows, who follows him). The same record is served to each.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/models/AttentionModel.h"
#include "microblog/userblog/UserBlogViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace people_mark_test {

using microblog::AttentionModel;
using microblog::MyattentionCell;
using platform::Value;

class PeopleMarkTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
  }
  void TearDown() override {
    nav.reset();
    ScreenFixture::TearDown();
  }
  // Every people list answers `person` alone.
  void serve(const Value& person) {
    server.on("BlogOperation.jsp", [this, person](const server::Request& r) {
      const std::string op = r.paramOr("operation");
      if (op == "getAttentionList") return server::Reply::json(Value{{"attentionList", Value::array({person})}});
      if (op == "getAttentionMeList")
        return server::Reply::json(Value{{"attentionMeList", Value::array({person})}});
      return server.demo().handle(r);
    });
  }
  void show(const platform::ViewController::Ptr& screen) {
    nav = platform::NavigationController::withRoot(screen);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    settled();
  }
  void settled() {
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0; }));
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    window->layoutIfNeeded();
  }
  static std::shared_ptr<MyattentionCell> firstRow(platform::TableView& table) {
    for (const auto& c : table.visibleCells())
      if (auto cell = std::dynamic_pointer_cast<MyattentionCell>(c)) return cell;
    return nullptr;
  }

  platform::NavigationController::Ptr nav;
};

TEST_F(PeopleMarkTest, OneRecordIsMarkedAlikeInEveryPeopleList) {
  // The mark is for a person the server calls new: "isnew" set, and
  // neither empty nor "0".
  struct Case {
    const char* name;
    Value isnew;  // null: no "isnew" at all
    bool marked;
  };
  const std::vector<Case> cases = {
      {"no isnew", Value(), false}, {"empty", "", false}, {"0", "0", false},
      {"0 as a number", 0, false},  {"1", "1", true},     {"1 as a number", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value person{{"userid", "5"}, {"username", "孙七"}, {"jobtitle", "工程师"}};
    if (!c.isnew.is_null()) person["isnew"] = c.isnew;
    serve(person);

    auto followers = std::make_shared<microblog::AttentionMeViewController>();
    show(followers);
    auto row = firstRow(*followers->AttentionMeTabelView);
    ASSERT_TRUE(row);
    EXPECT_EQ(!row->isnewImageView->isHidden(), c.marked) << "one's followers";

    auto blog = std::make_shared<microblog::UserBlogViewController>();
    blog->setAttentionModel(AttentionModel::initWithDict(Value{{"userid", "2"}, {"username", "李四"}}));
    show(blog);
    blog->buttonClick(1);
    settled();
    row = firstRow(*blog->MyattentionTableView);
    ASSERT_TRUE(row);
    EXPECT_EQ(!row->isnewImageView->isHidden(), c.marked) << "whom a colleague follows";
    blog->buttonClick(2);
    settled();
    row = firstRow(*blog->AttentionMeTabelView);
    ASSERT_TRUE(row);
    EXPECT_EQ(!row->isnewImageView->isHidden(), c.marked) << "who follows a colleague";
  }
}

}  // namespace people_mark_test
}  // namespace nimbra::test
