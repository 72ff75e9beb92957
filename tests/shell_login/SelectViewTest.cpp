// The saved-account list on its own: rows read from "Nimbra.plist", the
// hand-over of a picked entry, deleting entries from the file.
#include <sys/stat.h>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Render.h"
#include "shell/SelectView.h"
#include "tests/shell_login/LoginFixture.h"
#include "tests/support/WaitScale.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;
using platform::Value;

// Goes through ServerSettings::toValue, so the rows carry the keys that the class itself writes.
// The password is derived from the login id (id "u1" gives "pw-u1"), and lastSaved is fixed
// because the row test expects that very date in the text.
Value entryValue(const std::string& protocol, const std::string& host, const std::string& port,
                 const std::string& context, const std::string& id) {
  ServerSettings e;
  e.serverID = "0";
  e.serverName = "custom";
  e.serverProtocol = protocol;
  e.serverIP = host;
  e.serverPort = port;
  e.serverContext = context;
  e.loginID = id;
  e.loginPassword = "pw-" + id;
  e.loginRememberMe = "1";
  e.loginAutoLogin = "0";
  e.lastSaved = "2026-3-1";
  return e.toValue();
}

// Shows a real SelectView in a window and records what it posts. The tests drive the view by taps
// or table calls and then look at the posted list, the rows or the settings file.
class SelectViewTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    picker = std::make_shared<SelectView>();
    window->addSubview(picker->view());
    for (const char* name : {SelectView::kUpdateLoginAccount, SelectView::kHideLoginAccount}) {
      // The handler takes the loop's name by value, because it runs long after the loop has moved
      // on. Keeping the subscription in the set ties it to the life of the fixture.
      observations += platform::NotificationCenter::defaultCenter().observe(
          name, [this, name](const platform::Notification& n) {
            posted.push_back({name, n.userInfo});
            // Checked for every notification that arrives, so a post with another sender fails
            // whichever test is running.
            EXPECT_EQ(n.sender, picker.get());
          });
    }
  }
  // Writes a whole settings file, not just the list. The background entry beside the list is there
  // as a witness: the delete test checks that it survives. A failed assertion in here ends this
  // helper, not the test that called it.
  void saveList(const Value& list) {
    Value file = Value::object();
    file["com.quelor.mobile.bg"] = "bg_2.png";
    file[Session::kKeyConfig] = Value{{Session::kKeyServerList, list}};
    ASSERT_TRUE(Session::current().saveClientData(file));
  }
  // Gives null when the row has no cell or when the tagged view is not a Label. The tests
  // dereference the result directly, so they must first make sure that the row exists.
  std::shared_ptr<platform::Label> label(int row, int tag) {
    auto cell = picker->theTable()->cellForRow(IndexPath(row, 0));
    return cell ? std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(tag)) : nullptr;
  }

  std::shared_ptr<SelectView> picker;
  platform::SubscriptionSet observations;
  // Kept in order of arrival, since the order of the two notifications is part of what is tested.
  // A test that picks twice has to clear it in between.
  std::vector<std::pair<std::string, Value>> posted;
};

TEST_F(SelectViewTest, RowsShowTheSavedEntries) {
  // The four entries vary port and context: port alone, context alone, neither, and both. The
  // first, second and fourth have their address text checked below.
  saveList(Value::array({entryValue("http", "h1", "8080", "", "u1"), entryValue("https", "h2", "", "oa", "u2"),
                         entryValue("http", "h3", "", "", "u3"), entryValue("http", "h4", "81", "a", "u4")}));
  picker->showView();
  ASSERT_EQ(picker->theTable()->numberOfRows(0), 4);
  // Port without context: no "/" after it.
  EXPECT_EQ(label(0, SelectView::kServerLabelTag)->text(), tr("Server") + "http://h1:8080");
  // Without a port there is no ":" after the host, and the context is joined with a single "/".
  EXPECT_EQ(label(1, SelectView::kServerLabelTag)->text(), tr("Server") + "https://h2/oa");
  EXPECT_EQ(label(3, SelectView::kServerLabelTag)->text(), tr("Server") + "http://h4:81/a");
  // The translated word may carry blanks around it. The row is expected to show it trimmed and
  // followed by ": ", so the expectation trims it in the same way.
  EXPECT_EQ(label(0, SelectView::kIdLabelTag)->text(), platform::trimBlanks(tr("ID")) + ": u1");
  EXPECT_EQ(label(0, SelectView::kLastLoginLabelTag)->text(),
            platform::trimBlanks(tr("Last login time")) + ": 2026-3-1");
  // Rows counted from 0: the even ones stronger.
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    auto cell = picker->theTable()->cellForRow(IndexPath(row, 0));
    ASSERT_TRUE(cell && cell->backgroundView());
    // Rows 0 and 2 must have an alpha of 0.35, rows 1 and 3 an alpha of 0.15.
    EXPECT_DOUBLE_EQ(cell->backgroundView()->backgroundColor().a, row % 2 == 0 ? 0.35 : 0.15);
    EXPECT_EQ(cell->frame().height(), SelectView::kRowHeight);
  }
  EXPECT_EQ(picker->selTitle()->text(), tr("Please select one "));
}

// The list lies over the login form: what is under it must not show
// through its rows. The same rows over a black and over a white ground
// draw the same pixels.
TEST_F(SelectViewTest, TheFormUnderTheListDoesNotShowThroughItsRows) {
  saveList(Value::array({entryValue("http", "h1", "8080", "", "u1"), entryValue("https", "h2", "", "oa", "u2")}));
  picker->showView();
  auto under = std::make_shared<platform::View>(window->bounds());
  // Index 0 puts the view behind the picker that SetUp added, so it stands in for the login form.
  window->insertSubview(under, 0);
  // Recolours the one view under the list and draws the window again. Nothing else changes between
  // two calls, so a pixel that differs can come only from the ground showing through.
  const auto drawnOver = [&](platform::Color ground) {
    under->setBackgroundColor(ground);
    window->layoutIfNeeded();
    return platform::renderToImage(*window, 1.0, true);
  };
  auto overBlack = drawnOver(platform::Color::black());
  auto overWhite = drawnOver(platform::Color::white());
  ASSERT_TRUE(overBlack && overWhite);
  for (int row = 0; row < 2; ++row) {
    auto cell = picker->theTable()->cellForRow(IndexPath(row, 0));
    ASSERT_TRUE(cell);
    // The cell's bounds are converted out of the table's coordinates. As the window is drawn at
    // scale 1.0, the result can be used directly as pixel positions.
    const auto r = cell->convertRect(cell->bounds(), nullptr);
    // A point of the row's ground, left of its texts.
    const auto a = overBlack->pixel(static_cast<int>(r.minX()) + 4, static_cast<int>(r.midY()));
    const auto b = overWhite->pixel(static_cast<int>(r.minX()) + 4, static_cast<int>(r.midY()));
    // Compares the colour channels for equality, without tolerance: even a slightly translucent
    // row would mix in some black or white and differ.
    EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "row " << row << " shows the ground under the list";
  }
}

// Covers three states in turn: no file yet (0 rows), a file with one entry (1 row), and the file
// removed again, where the row already shown has to stay.
TEST_F(SelectViewTest, WithoutAFileTheListKeepsWhatItShowed) {
  picker->showView();
  EXPECT_EQ(picker->theTable()->numberOfRows(0), 0);
  saveList(Value::array({entryValue("http", "h1", "", "", "u1")}));
  picker->showView();
  EXPECT_EQ(picker->theTable()->numberOfRows(0), 1);
  // The list was written in the background: it lands before the file goes.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  // Removed only after the flush above has succeeded. A write still waiting in the background
  // could otherwise put the file back, and the last check would pass without testing anything.
  ASSERT_TRUE(platform::fs::remove(Session::settingsFilePath()));
  picker->showView();
  EXPECT_EQ(picker->theTable()->numberOfRows(0), 1);
}

TEST_F(SelectViewTest, APickHandsTheEntryOverThenHidesTheList) {
  // Built by hand instead of with entryValue, so that the port, the context and the other keys are
  // really absent and not just empty.
  Value bare = Value::object();
  bare[ServerSettings::kServerProtocol] = "http";
  bare[ServerSettings::kServerIP] = "h9";
  bare[ServerSettings::kLoginID] = "u9";
  saveList(Value::array({entryValue("https", "h1", "8443", "oa", "u1"), bare}));
  picker->showView();

  driver.tap(picker->theTable()->cellForRow(IndexPath(0, 0)));
  // An assertion, because the lines below index both elements. The entry has to come first and the
  // hiding second, so that a listener has the data before the list goes away.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, SelectView::kUpdateLoginAccount);
  EXPECT_EQ(posted[1].first, SelectView::kHideLoginAccount);
  EXPECT_TRUE(posted[1].second.is_null());
  const Value& info = posted[0].second;
  // Ten of the eleven fields that entryValue sets are handed over. The whole object is compared,
  // so lastSaved turning up here, or any other extra key, would fail the test.
  EXPECT_EQ(info, (Value{{"serverID", "0"},
                         {"serverName", "custom"},
                         {"serverProtocol", "https"},
                         {"serverIP", "h1"},
                         {"serverPort", "8443"},
                         {"serverContext", "oa"},
                         {"loginID", "u1"},
                         {"loginPassword", "pw-u1"},
                         {"loginRememberMe", "1"},
                         {"loginAutoLogin", "0"}}));
  // The selection is dropped after the pick.
  EXPECT_FALSE(picker->theTable()->indexPathForSelectedRow());

  // An entry without port or context hands those over empty; other absent
  // keys are left out.
  posted.clear();
  picker->theTable()->userSelectRow(IndexPath(1, 0));
  ASSERT_EQ(posted.size(), 2u);
  // Three keys were in the entry, and port and context are added as empty texts. A listener can
  // thus overwrite old values of those two without testing whether they are there.
  EXPECT_EQ(posted[0].second, (Value{{"serverProtocol", "http"},
                                     {"serverIP", "h9"},
                                     {"loginID", "u9"},
                                     {"serverPort", ""},
                                     {"serverContext", ""}}));
}

TEST_F(SelectViewTest, CloseAndEditButtons) {
  picker->showView();
  driver.tap(picker->closeBtn());
  // Closing posts the hide notification alone. An update beside it would change the login form
  // although nothing was picked.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, SelectView::kHideLoginAccount);

  EXPECT_EQ(picker->editBtn()->currentTitle().value_or(""), tr("Edit"));
  driver.tap(picker->editBtn());
  EXPECT_TRUE(picker->theTable()->isEditing());
  EXPECT_EQ(picker->editBtn()->currentTitle().value_or(""), tr("OK"));
  // Delete mode stays across showing the list again.
  picker->showView();
  // showView reads the rows again but must not reset the edit state, otherwise the button's title
  // and the table's mode could part.
  EXPECT_TRUE(picker->theTable()->isEditing());
  driver.tap(picker->editBtn());
  EXPECT_FALSE(picker->theTable()->isEditing());
  EXPECT_EQ(picker->editBtn()->currentTitle().value_or(""), tr("Edit"));
}

TEST_F(SelectViewTest, DeletingTheOnlyEntryEmptiesListAndFile) {
  saveList(Value::array({entryValue("http", "h1", "", "", "u1")}));
  picker->showView();
  EXPECT_EQ(picker->titleForDeleteConfirmationButton(*picker->theTable(), IndexPath(0, 0)), tr("Delete"));
  picker->theTable()->userCommitDelete(IndexPath(0, 0));
  EXPECT_TRUE(picker->data().empty());
  EXPECT_EQ(picker->theTable()->numberOfRows(0), 0);
  // Read before the flush further down, so the deletion must be visible through Session without
  // waiting for the disk.
  const Value file = Session::readClientData();
  // The key stays with an empty array as its value. A missing key would not compare equal.
  EXPECT_EQ(file[Session::kKeyConfig][Session::kKeyServerList], Value::array());
  // The rest of the file stays.
  EXPECT_EQ(platform::stringOf(file, "com.quelor.mobile.bg"), "bg_2.png");
  // On disk, owner only, once the background writer has caught up.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  struct stat info {};
  ASSERT_EQ(::stat(Session::settingsFilePath().c_str(), &info), 0);
  // The mask removes the file type bits from st_mode. The file holds login passwords, so neither
  // group nor others may have any right to it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A login saved another entry after the list was read: deleting a row
// takes only that row's entry out of the file.
TEST_F(SelectViewTest, DeletingKeepsEntriesSavedSinceTheListWasRead) {
  const Value first = entryValue("http", "h1", "", "", "u1");
  const Value second = entryValue("http", "h2", "", "", "u2");
  saveList(Value::array({first, second}));
  picker->showView();
  const Value later = entryValue("http", "h3", "", "", "u3");
  // Changes the file behind the picker's back: the view still holds two rows while the file has
  // three.
  saveList(Value::array({first, second, later}));
  picker->theTable()->userCommitDelete(IndexPath(0, 0));
  // The view works on the rows it read, so the later entry is not expected here, though it must be
  // in the file. Writing the view's own remaining rows back would lose u3, which the next check
  // would catch.
  EXPECT_EQ(picker->data(), Value::array({second}));
  EXPECT_EQ(Session::readClientData()[Session::kKeyConfig][Session::kKeyServerList],
            Value::array({second, later}));
}

}  // namespace
}  // namespace nimbra::test
