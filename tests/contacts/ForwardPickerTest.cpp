// The forward picker over the demo directory: everybody listed, ticks that
// collect login ids in order and untick again, a search that filters
// nothing, and the confirm that hands the ids to the opener. Drawn to PNG.
#include <gmock/gmock.h>

#include "contacts/forward/SelectForwardViewController.h"
#include "platform/base/ClassRegistry.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {
namespace {

using contacts::SelectForwardViewController;
using platform::IndexPath;
using ::testing::ElementsAre;

// The picker runs on the synced demo directory and is hosted straight in the window, not in the
// tabs' content area.
class ForwardPickerTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    // A failed ASSERT inside the base SetUp returns from that function alone, so the failure has
    // to be checked before the directory or the picker is used.
    if (HasFatalFailure()) return;
    syncDirectory();
    if (HasFatalFailure()) return;
    picker = std::dynamic_pointer_cast<SelectForwardViewController>(
        platform::ClassRegistry::shared().create<platform::ViewController>(
            contacts::classname::kSelectForwardViewController));
    ASSERT_TRUE(picker) << "the picker is made by its class name";
    opener = std::make_shared<RecordingForwardTargets>();
    picker->setOpener(opener);
    // The whole window below the 20 pt status strip: 568 - 20 = 548.
    picker->view()->setFrame(platform::Rect(0, 20, 320, 548));
    window->addSubview(picker->view());
    window->layoutIfNeeded();
    platform::Clock::advance(0.5);
  }
  // Searches the picker's own sections, then scrolls, since a row out of view may have no cell to
  // return. The first person of that name wins; an unknown name gives null. Call it again after
  // scrolling elsewhere rather than keep an old cell.
  std::shared_ptr<contacts::QuelorContactsCell> cellOf(const std::string& name) {
    for (size_t s = 0; s < picker->dividedArray.size(); ++s)
      for (size_t r = 0; r < picker->dividedArray[s].size(); ++r)
        if (picker->dividedArray[s][r]->name() == name) {
          const IndexPath path(static_cast<int>(r), static_cast<int>(s));
          picker->personTableView->scrollToRow(path, platform::TableViewScrollPosition::Top, false);
          window->layoutIfNeeded();
          return std::dynamic_pointer_cast<contacts::QuelorContactsCell>(picker->personTableView->cellForRow(path));
        }
    return nullptr;
  }
  // Counts the model's rows across the sections, whether or not they have a cell on screen.
  size_t listed() const {
    size_t n = 0;
    for (const auto& section : picker->dividedArray) n += section.size();
    return n;
  }

  std::shared_ptr<SelectForwardViewController> picker;
  std::shared_ptr<RecordingForwardTargets> opener;
};

TEST_F(ForwardPickerTest, TicksCollectLoginIdsAndTheConfirmHandsThemToTheOpener) {
  EXPECT_EQ(listed(), 40u);
  auto li = cellOf("李四");
  ASSERT_TRUE(li);
  // The id is read from the cell before the tap, so the expectation follows the demo data instead
  // of repeating it.
  const std::string liLogin = li->personMode->loginid().value_or("");
  driver.tap(li->name);
  auto wang = cellOf("王五");
  ASSERT_TRUE(wang);
  const std::string wangLogin = wang->personMode->loginid().value_or("");
  driver.tap(wang->name);
  // ElementsAre also checks the order: ids stand in the order of the ticks, not of the list.
  EXPECT_THAT(picker->selectLoginIdArr(), ElementsAre(liLogin, wangLogin));
  EXPECT_TRUE(cellOf("李四")->isChecked) << "a row shown again keeps its tick";
  EXPECT_TRUE(browser->getSelect().empty()) << "the shared selection is not the picker's";
  renderTo("contacts_forward_picker");

  driver.tap(cellOf("李四")->name);
  EXPECT_THAT(picker->selectLoginIdArr(), ElementsAre(wangLogin));
  EXPECT_FALSE(cellOf("李四")->isChecked);

  // The confirm hands over what is ticked at that moment, in a single call; the person unticked
  // above is no longer in it.
  picker->clickSelect();
  ASSERT_EQ(opener->forwarded.size(), 1u);
  EXPECT_THAT(opener->forwarded[0], ElementsAre(wangLogin));
}

TEST_F(ForwardPickerTest, TypingFiltersNothingAndATapWithTheKeyboardUpClosesItAndTicks) {
  driver.tap(picker->quelorSearchBar->textField());
  EXPECT_TRUE(picker->showKeyboard);
  driver.typeText("zzz");
  // All 40 people stay listed although the text matches nobody, so the row looked up next is there
  // to be tapped.
  EXPECT_EQ(listed(), 40u);
  auto li = cellOf("李四");
  ASSERT_TRUE(li);
  const std::string liLogin = li->personMode->loginid().value_or("");
  driver.tap(li->name);
  EXPECT_FALSE(picker->showKeyboard);
  EXPECT_THAT(picker->selectLoginIdArr(), ElementsAre(liLogin)) << "one tap closes the keyboard and ticks";
}

}  // namespace
}  // namespace nimbra::test
