/*
 * Puts people rows on screen and records what their cells ask of the parts around them. A test
 * fills the list's rows and calls showList(), whose table then has the list configure a cell for
 * each row it needs. Person actions land as lines of text in one shared log, in the order they
 * were made, where the test can read them back. showList() has to run before cells or row
 * positions are looked up, since it creates the table both come from.
 */
#pragma once
// People rows in a table on a visible window, logged-in session of the
// demo server behind them, and the later subsystems the rows reach (the
// contacts' person actions, the micro-blog's attention request) stood in
// for by recorders, since those subsystems are not built yet.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "directory/QuelorPersonMode.h"
#include "home/services/Contacts.h"
#include "home/services/MicroBlog.h"
#include "home/MyTableViewCell.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScreenFixture.h"

namespace celltest {

using nimbra::MyTableViewCell;
using nimbra::QuelorPersonMode;
using nimbra::QuelorPersonModePtr;
using platform::Point;
using platform::Rect;

// The person actions, as the contacts subsystem will receive them.
class RecordingCalls : public nimbra::services::CallORMessage {
 public:
  // The log is shared because the registered factory makes a new recorder each time: all of them
  // append to one vector, and the entries outlast the recorder that wrote them.
  explicit RecordingCalls(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  void setPersonMode(QuelorPersonModePtr person) override {
    // A person with id 7 is logged as "person 7"; a null person, or one without an id, as "person
    // none".
    log_->push_back("person " + (person && person->uId() ? *person->uId() : std::string("none")));
  }
  void setCurrentViewController(std::weak_ptr<platform::ViewController> controller) override {
    // Notes only whether the controller was still alive at the moment of the call; the recorder
    // keeps no hold on it.
    log_->push_back(controller.lock() ? "controller" : "no controller");
  }
  void doSomethingWithString(const std::string& text, int type) override {
    // Text and type are joined by a space, so "555" with type 2 is logged as "555 2".
    log_->push_back(text + " " + std::to_string(type));
  }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

// A followed (or not) person of the attention list.
class Followed : public nimbra::services::AttentionModel {
 public:
  Followed(std::string id, std::string name, std::string focus) : id_(std::move(id)), name_(std::move(name)), focus_(std::move(focus)) {}
  std::string userid() const override { return id_; }
  std::string username() const override { return name_; }
  std::string jobtitle() const override { return "编辑"; }
  std::string subName() const override { return "总部"; }
  std::string deptName() const override { return "宣传部"; }
  std::string imageUrl() const override { return image; }
  std::string isFoucus() const override { return focus_; }
  // Changes the model itself, so the row that shares it gives the new value the next time its cell
  // is filled.
  void setIsFoucus(std::string value) override { focus_ = std::move(value); }
  // Empty unless a test sets it, which has to happen before the cell is filled for the picture to
  // be there from the start.
  std::string image;

 private:
  std::string id_, name_, focus_;
};

// One people list: rows of one type each, one cell set for the list.
class PeopleList : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // The type picks the row's height, its reuse identifier and the content the cell builds. Either
  // pointer may be left null and is passed on to the cell as it is.
  struct Row {
    int type;
    QuelorPersonModePtr person;
    std::shared_ptr<nimbra::services::AttentionModel> followed;
  };
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(rows.size()); }
  double heightForRow(platform::TableView&, const platform::IndexPath& path) override {
    return rows[path.row].type == MyTableViewCell::kCompactPersonRow ? 41 : 59;
  }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override {
    const Row& row = rows[path.row];
    // The type is part of the identifier (type 3 gives "people3"), so a cell is reused only for
    // rows of the type it was built for.
    const std::string id = "people" + std::to_string(row.type);
    auto cell = std::dynamic_pointer_cast<MyTableViewCell>(table.dequeueReusableCell(id));
    // Reached when there is no cell to reuse, as the cast of a null pointer is null too.
    if (!cell) cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, id);
    // Every field is assigned on each pass, nulls included, so a reused cell keeps nothing of the
    // previous row's person. This comes before addcontentWithType(), which is handed only the
    // type.
    cell->person = row.person;
    cell->attentionModel = row.followed;
    cell->cellSet = cellSet;
    cell->currentViewController = screen;
    cell->addcontentWithType(row.type);
    return cell;
  }
  // Read by index without a bounds check. After changing it with the list on screen, reload the
  // table so that its row count agrees again.
  std::vector<Row> rows;
  std::shared_ptr<MyTableViewCell::CellSet> cellSet = std::make_shared<MyTableViewCell::CellSet>();
  std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
};

class CellFixture : public nimbra::test::ScreenFixture {
 protected:
  // The cells are drawn from rows the tests give them; no login is needed.
  CellFixture() { logsIn = false; }
  void beforeLogin() override {
    calls = std::make_shared<std::vector<std::string>>();
    // The lambda holds its own copy of the log pointer. Putting another vector in `calls` later
    // would leave the recorders writing to the old one; clear the vector instead.
    platform::ClassRegistry::shared().registerFactory<nimbra::services::CallORMessage>(
        nimbra::services::CallORMessage::kClassName,
        [log = calls] { return std::make_shared<RecordingCalls>(log); });
    blog = std::make_shared<nimbra::test::RecordingMicroBlogRequests>();
    nimbra::services::Registry::set<nimbra::services::MicroBlog>(blog);
  }
  void TearDown() override {
    // The class registry is shared by the whole process, so a factory left in it would still serve
    // the tests that follow.
    platform::ClassRegistry::shared().unregister(nimbra::services::CallORMessage::kClassName);
    DemoServerFixture::TearDown();
  }

  // The login's modules by their "component" codes.
  void modules(std::vector<std::string> components) {
    platform::Value list = platform::Value::array();
    for (const auto& c : components) list.push_back({{"component", c}, {"module", c}, {"label", "m" + c}});
    data().login().setResultServerModules(std::move(list));
    // Has to follow the line that stores the list, so that the dictionary is defined with the new
    // modules. For example, modules({"4"}) stores one module with component "4" and label "m4".
    nimbra::NetAccess::sharedNetAccess().defineModuleDict();
  }

  static QuelorPersonModePtr colleague(const std::string& id, const std::string& name, const std::string& mobile,
                                       const std::string& email, const std::string& head = "") {
    auto p = std::make_shared<QuelorPersonMode>();
    p->setUId(id);
    p->setName(name);
    p->setTitle("工程师");
    p->setSubCompanyName("总部");
    p->setDepartmnetName("研发部");
    p->setLoginid("user" + id);
    // An empty argument leaves the field unset instead of storing an empty string, which lets a
    // test build a person without a mobile, mail address or picture.
    if (!mobile.empty()) p->setMobile(mobile);
    if (!email.empty()) p->setEmail(email);
    if (!head.empty()) p->setHeadUrl(head);
    return p;
  }

  // The list on screen.
  void showList() {
    table = std::make_shared<platform::TableView>(Rect(0, 0, 320, 568));
    table->setDataSource(list);
    table->setDelegate(list);
    window->addSubview(table);
    table->reloadData();
    // Lays the table out at once, so a test can ask for its cells right after this call.
    table->layoutIfNeeded();
  }
  MyTableViewCell::Ptr cellAt(int row) const {
    // Null if the table has no cell for that row, so check the result before using it.
    return std::dynamic_pointer_cast<MyTableViewCell>(table->cellForRow(platform::IndexPath(row, 0)));
  }
  // The centre of row `row`, at `x`, in the window.
  Point rowPoint(int row, double x) const {
    Rect r = table->rectForRow(platform::IndexPath(row, 0));
    // With rows of 59 from the top of the table, row 1 spans 59 to 118 and the point's y is 88.5.
    return table->convertPoint(Point(x, r.midY()), nullptr);
  }
  // Moves when the content is slid sideways within the cell.
  static double centerX(const MyTableViewCell::Ptr& cell) { return cell->contentView()->center().x; }
  static std::string tr(const std::string& key) { return platform::localizedString(key); }

  // Null until beforeLogin() has run.
  std::shared_ptr<std::vector<std::string>> calls;
  std::shared_ptr<nimbra::test::RecordingMicroBlogRequests> blog;
  // Made with the fixture, so a test can fill its rows before there is a table.
  std::shared_ptr<PeopleList> list = std::make_shared<PeopleList>();
  std::shared_ptr<platform::TableView> table;
};

}  // namespace celltest
