#pragma once
// The logged-in home on the in-process demo server, with the two workflow
// pickers opened as their openers open them: the new-process picker
// presented over the home without animation (as the speech assistant
// presents it), the alert settings pushed on a navigation stack. The
// directory's workflow types (server/demo/directory.json) can be written to
// the user's database and the shared tree built from them.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/HomeFixture.h"
#include "workflow/pickers/CreateWorkFlowViewController.h"
#include "workflow/pickers/WorkFlowSettingViewController.h"

namespace pickertest {

class PickerFixture : public nimbra::test::HomeFixture {
 protected:
  using Picker = nimbra::workflow::CreateWorkFlowViewController;
  using Settings = nimbra::workflow::WorkFlowSettingViewController;

  void TearDown() override;

  // The picker by its class name, presented over the home (on a search for
  // `keyword`, when one is given); its first answer waited for when
  // `settle` is set.
  std::shared_ptr<Picker> presentPicker(bool settle = true, const std::string& keyword = "");
  // The settings by class name, pushed on a navigation stack in the window.
  std::shared_ptr<Settings> pushSettings(bool settle = true);
  // The directory's workflow types in the user's database, and NetAccess's
  // tree built from them.
  void loadDirectoryTree();
  void loadTree(const platform::Value& rows);

  // The keywords the server was asked for (decoded from GB 18030).
  std::vector<std::string> keywordsAsked() const;
  // The rows the picker's table shows: "+" before a type, the name.
  static std::vector<std::string> shown(const Picker& picker);
  // Types into the search field as the keyboard does; `search` presses the
  // search key afterwards.
  void type(const std::shared_ptr<Picker>& picker, const std::string& text, bool search);
  void clearField(const std::shared_ptr<Picker>& picker);
  // Taps row `row` of `table` with a finger (scrolled into view first).
  void tapRow(const std::shared_ptr<platform::TableView>& table, int row);

  platform::NavigationController::Ptr settingsStack;
};

}  // namespace pickertest
