#pragma once
// The row of the two lock settings screens: an icon at the left, a title
// beside it and, in the first row, the lock's switch at the right end.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace nimbra {

class GestureTableViewCell : public platform::TableViewCell {
 public:
  GestureTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
  std::string className() const override { return "GestureTableViewCell"; }

  // The icon, by image resource name (normal state).
  void setBtnImage(const std::string& name);
  void setLabelName(const std::string& title);

  // Puts `button` at the right end of the row in place of the switch the
  // cell showed before (null: no switch). A cell handed out again for
  // another row must not keep the switch of the row it showed before.
  void setSwitchButton(std::shared_ptr<platform::Button> button);
  const std::shared_ptr<platform::Button>& switchButton() const { return switch_; }

  const std::shared_ptr<platform::Button>& iconButton() const { return btn_; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }

 private:
  void creatUI();
  std::shared_ptr<platform::Button> btn_;
  std::shared_ptr<platform::Label> title_;
  std::shared_ptr<platform::Button> switch_;
};

}  // namespace nimbra
