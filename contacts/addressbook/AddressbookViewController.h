#pragma once
// The work centre's address book: one list that shows, at the user's
// choice in a drop-down sheet under the title, the recently contacted
// people, the own department, the subordinates, everyone A-Z, the
// organisation tree or one directory group; a search field over all people
// (pinyin, name, mobile); an A-Z index beside the sectioned lists; a tap on
// a person opens the colleague card, a tap on an organisation row opens or
// closes it. The decisions live in addressbook::AddressbookModel; this
// lays out views over it and forwards events.
//
// Made by class name (kClassName) once per work centre, the root of a
// navigation controller of its own. It observes the request helper's lists
// from its view's load on: the helper's directory notices (on the main
// thread) make it build the A-Z sections of the new lists on
// a background queue and store them and reload on the main thread. The
// search runs on the serial queue "serial", one text after the other,
// each result applied on the main thread in order.
#include <memory>
#include <string>
#include <vector>

#include "contacts/addressbook/models/AddressbookModel.h"
#include "directory/PeopleSearch.h"
#include "platform/base/Subscription.h"
#include "home/MyTableViewCell.h"
#include "home/services/Contacts.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::contacts {

// An organisation row of the tree: a level's indent, the company's or an
// open or closed department's icon, the name and "(n)" entries.
class OrgTableViewCell : public platform::TableViewCell {
 public:
  explicit OrgTableViewCell(const std::string& reuseIdentifier);
  std::string className() const override { return "OrgTableViewCell"; }
  void addcontentWithLevel(int level, const std::string& name, size_t number, bool open);
  void layoutSubviews() override;

  platform::View::Ptr container, line;
  std::shared_ptr<platform::ImageView> icon;
  std::shared_ptr<platform::Label> nameLabel, numerlabel;
  std::string iconName;

 private:
  int level_ = 0;
};

class AddressbookViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::SearchBarDelegate,
                                  public MyNavBarDelegate {
 public:
  static constexpr const char* kClassName = services::classname::kAddressbookViewController;
  static constexpr int kTitleBarTag = 11, kSheetTag = 12, kSearchTag = 13, kIndexTag = 1001, kSheetLabelTag = 99;

  AddressbookViewController();
  ~AddressbookViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The sheet.
  void createDownSheetWithArray(const std::vector<std::string>& keys);
  void titleBtnClick();
  void doSomethingToSheet();
  void changeArrowFrame();
  void sheetBtnClick(const std::string& text);
  // The sheet's row buttons, in order.
  std::vector<std::shared_ptr<platform::Button>> sheetButtons;

  // The index.
  void addIndexView();
  void removeIndexView();

  // The directory's lists changed (NetAccess::observeListChanges, from
  // the view's load on).
  void changeHrmResourceDataForWorkMateAndSubMate();
  void changeHrmResourceDataForOrgArrayAndAllPerson();

  // Search.
  void searchBarTextDidBeginEditing(platform::SearchBar&) override;
  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar&) override;
  void closeKeyBoard() override;
  void scrollViewWillBeginDragging(platform::ScrollView&) override;

  // Table.
  int numberOfSections(platform::TableView&) override { return model.numberOfSections(); }
  int numberOfRows(platform::TableView&, int section) override { return model.numberOfRows(section); }
  double heightForRow(platform::TableView&, const platform::IndexPath&) override {
    return addressbook::rowHeight(model.mode);
  }
  double heightForHeader(platform::TableView&, int) override { return addressbook::isSectioned(model.mode) ? 20 : 0; }
  platform::View::Ptr viewForHeader(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  void pushToUserdetail(const QuelorPersonModePtr& person);
  // Waits (real time) until the queued section builds and searches have
  // run and their results are applied; for tests. The limit only guards
  // against a hang.
  bool waitForBackground(double timeout = 120.0);

  addressbook::AddressbookModel model;
  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::Button> titleButton;
  std::shared_ptr<platform::ImageView> arrowView, sheet;
  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::SectionIndexView> indexView;
  std::shared_ptr<platform::ProgressHUD> HUD;
  std::shared_ptr<MyTableViewCell::CellSet> cellSet = std::make_shared<MyTableViewCell::CellSet>();

 private:
  std::shared_ptr<AddressbookViewController> self();
  void applyIndex();
  double barTop() const;
  void showTitle(const std::string& text);
  void buildPeopleSections(bool hideHUD);
  void buildColleagueSections();
  // Shows the model's wait for the directory over the list, or hides it.
  void showWaiting();

  std::unique_ptr<platform::SerialQueue> serialQueue_, sectionsQueue_;
  directory::PeopleSearch search_;
  platform::SubscriptionSet actions_, sheetActions_;
  platform::Subscription progressObserver_;
  // The directory's lists changing, heard while the book lives.
  platform::Subscription listChanges_;
  platform::WeakPtrFactory<AddressbookViewController> weakFactory_{this};
};

}  // namespace nimbra::contacts
