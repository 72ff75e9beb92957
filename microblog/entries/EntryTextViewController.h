#pragma once
// The whole text of an entry, on a page of its own: a row shows a text up
// to its bound and ends a longer one with "…", a tap on it opens this page
// (EntryTouches: openWholeText). Under a back bar titled with the author's
// name, the text in 14 points, a block of it a row (entries/models/WholeText),
// read and laid out off the main thread while "Loading" shows.
//
// Main thread only.
#include <memory>
#include <string>

#include "microblog/entries/models/WholeText.h"
#include "microblog/models/Records.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

class EntryTextViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static constexpr double kMargin = 10;

  explicit EntryTextViewController(Status entry);
  std::string className() const override { return "EntryTextViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backClick();

  const WholeText& text() const { return text_; }
  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Label> loading;

  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;

 private:
  std::shared_ptr<EntryTextViewController> self();
  void loaded();

  Status entry_;
  WholeText text_;
};

}  // namespace nimbra::microblog
