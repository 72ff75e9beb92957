#pragma once
// The chat home's organisation tab ("OrganiseViewController"): the
// organisation tree as one indented list whose units open and close in
// place. A tap on a person opens a one-to-one chat with him (the user's own
// row says it cannot); his tick box puts him into the chat home's
// selection for a discussion group.
//
// The rows are the tab's own copies of the shared tree, which never
// changes. They are made once, off the main thread; the first unit opens
// when they have arrived. Ticks live in the shared selection, so they
// survive folding.
#include <memory>
#include <string>

#include "contacts/ContactsServices.h"
#include "contacts/picker/QuelorContactsOrgCtrl.h"
#include "platform/ui/ProgressHUD.h"

namespace nimbra::im {

class OrganiseViewController : public contacts::QuelorContactsOrgCtrl {
 public:
  static constexpr const char* kClassName = "OrganiseViewController";
  std::string className() const override { return kClassName; }
  ~OrganiseViewController() override;

  // The chat home (weak: it owns this tab).
  void setDelegate(std::weak_ptr<contacts::ChatHomeContacts> home) { delegate_ = std::move(home); }
  // The user's own login id, to refuse a chat with himself.
  void setOwnLoginId(std::function<std::string()> own) { ownLogin_ = std::move(own); }

  // Starts the one load of the rows (nothing once started).
  void loadData() override;
  // True once the rows have arrived.
  bool loaded() const { return loaded_; }

  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  // The tick box of the person row at `row`.
  void buttonPressed(int row);
  void toNextOrg(const platform::IndexPath& path, platform::TableView& table) override;

  // The waiting indicator of the first load, and the last notice shown.
  std::shared_ptr<platform::ProgressHUD> hud() const { return hud_; }
  std::shared_ptr<platform::ProgressHUD> notice() const { return notice_; }

 private:
  void showNotice(const std::string& key);

  std::weak_ptr<contacts::ChatHomeContacts> delegate_;
  std::function<std::string()> ownLogin_;
  bool loading_ = false, loaded_ = false;
  std::shared_ptr<platform::ProgressHUD> hud_, notice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::im
