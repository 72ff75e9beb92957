#pragma once
// The cells of the pickers' lists: the person cell of the people and groups
// tabs (QuelorContactsCell), and the organisation tab's department row
// (QuelorOrgCell) and person row (QuelorOrgForPersonCell). A person cell
// can fly a copy of its avatar to the picker's bottom bar
// (beginAnimations).
#include <memory>
#include <string>

#include "directory/QuelorPersonMode.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace nimbra::contacts {

// The pictures of the lists, from the application bundle.
inline constexpr const char* kCheckOn = "cb_glossy_on.png";
inline constexpr const char* kCheckOff = "cb_glossy_off.png";
inline constexpr const char* kAvatar = "main_user_avatar.png";
inline constexpr const char* kOrgHouse = "org_house.png";
inline constexpr const char* kOrgPlus = "org_plus.png";
inline constexpr const char* kOrgFolder = "org_folder.png";

// Reuse identifiers.
inline constexpr const char* kPersonCellIdentifier = "sTableIdentifier";
inline constexpr const char* kFolderIdentifier = "folderIdentifier";
inline constexpr const char* kPersonNodeIdentifier = "ultimateNodeIdentifier";

// The notification a tab posts when the user ticks or unticks a person.
// Its sender is the tab's PersonTickSource; the user info holds "person"
// (the record's keyed archive, `isClicked` already set) and "cell"
// ({"section", "row"} of the tapped row). The record and the cell
// themselves are the tab's lastTick().
inline constexpr const char* kSelectedPerson = "selectedPerson";

// Plays the fly-to-basket animation of an avatar.
class FlyingCell {
 public:
  virtual ~FlyingCell() = default;
  virtual void beginAnimations() = 0;
};

struct PersonTick {
  QuelorPersonModePtr person;
  std::shared_ptr<FlyingCell> cell;
};

class PersonTickSource {
 public:
  virtual ~PersonTickSource() = default;
  virtual const PersonTick& lastTick() const = 0;
};

// Posts "selectedPerson" for `tick` from `source`.
void postSelectedPerson(const PersonTickSource& source, const PersonTick& tick, const platform::IndexPath& path);

// A copy of an avatar flying from where it stands to the bottom bar of the
// picker, (275, screen height - 48) in the key window, shrinking to half
// its size over 0.8 s; hidden when it lands. One flight at a time.
class FlyToBasket {
 public:
  void fly(const platform::ImageView& avatar, platform::Image::Ptr picture);
  const std::shared_ptr<platform::ImageView>& flyView() const { return flyView_; }

 private:
  std::shared_ptr<platform::ImageView> flyView_;
};

// The check box picture for a state.
platform::Image::Ptr checkPicture(bool checked);
// Loads `path`'s avatar into `view` through the server-image service: the
// bundle's avatar at once when the path is empty; otherwise the address
// "downloadpic.do" with the session key and the path (escaped once), with
// `placeholder` (null: none) while it loads and a spinner.
void loadAvatar(const std::shared_ptr<platform::ImageView>& view, const std::string& path, bool withPlaceholder);

class QuelorContactsCell : public platform::TableViewCell, public FlyingCell {
 public:
  explicit QuelorContactsCell(std::string reuseIdentifier = kPersonCellIdentifier);
  std::string className() const override { return "QuelorContactsCell"; }

  std::shared_ptr<platform::ImageView> checkBox, header;
  std::shared_ptr<platform::Label> name;
  platform::View::Ptr line;
  QuelorPersonModePtr personMode;
  bool isChecked = false;

  void indentationFrame(int level);
  void changeSelectedState();
  void beginAnimations() override;
  void layoutSubviews() override;
  const FlyToBasket& flight() const { return flight_; }

 private:
  FlyToBasket flight_;
};

class QuelorOrgCell : public platform::TableViewCell {
 public:
  explicit QuelorOrgCell(std::string reuseIdentifier = kFolderIdentifier);
  std::string className() const override { return "QuelorOrgCell"; }

  std::shared_ptr<platform::ImageView> icon;
  std::shared_ptr<platform::Label> name;
  platform::View::Ptr line;

  void indentationFrame(int level);
};

class QuelorOrgForPersonCell : public platform::TableViewCell, public FlyingCell {
 public:
  explicit QuelorOrgForPersonCell(std::string reuseIdentifier = kPersonNodeIdentifier);
  std::string className() const override { return "QuelorOrgForPersonCell"; }

  std::shared_ptr<platform::ImageView> checkBox, header;
  std::shared_ptr<platform::Label> name;
  platform::View::Ptr line;
  std::shared_ptr<platform::Button> button;  // lies over the check box; hosts add their own action
  QuelorPersonModePtr personMode;
  bool isChecked = false;

  void indentationFrame(int level);
  void changeSelectedState();
  void beginAnimations() override;
  void layoutSubviews() override;
  const FlyToBasket& flight() const { return flight_; }

 private:
  FlyToBasket flight_;
};

}  // namespace nimbra::contacts
