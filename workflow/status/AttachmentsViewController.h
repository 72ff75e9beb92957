#pragma once
// The attachment tab of the process screen: the files the form page
// listed ("getAllAttachmentsData()", kept on the screen by the form tab),
// each with an icon by its type, its title, owner and creation time. A
// document page ("/mobile/plugin/2/view.jsp…") opens in the form tab's
// document page ("loadDocuments"); a file ("/download.do…") opens in the
// attachment viewer, presented over the screen; PDFs are previewed
// straight, without the review question (this tab reviews nothing).
//
// Main thread only.
#include <memory>
#include <string>

#include "content/DocumentsViewController.h"
#include "platform/base/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/ProcessTab.h"

namespace nimbra::workflow {

// The icon of an attachment (a bundled picture's name): "file_html" for a
// page ("filetype" "0"), else by the title's ending in lower case.
std::string attachmentIcon(const platform::Value& attachment);

class AttachmentsViewController : public platform::ViewController,
                                  public ProcessTab,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public DocumentsViewControllerDelegate {
 public:
  AttachmentsViewController();
  std::string className() const override { return "AttachmentsViewController"; }

  void setHost(std::weak_ptr<ProcessHost> host) { host_ = std::move(host); }

  // ---- ProcessTab: nothing to wait for ----
  std::shared_ptr<platform::ViewController> tabController() override { return shared_from_this(); }
  std::shared_ptr<platform::Label> loadLab() const override { return nullptr; }
  std::shared_ptr<platform::Timer> timer() const override { return nullptr; }
  void stopLoading() override {}
  void load() override;

  // Keeps the data and shows it.
  void loadAttachmentsData(const platform::Value& data);
  // Opens the attachment of row `row`.
  void openAttachment(size_t row);

  // ---- TableViewDataSource / TableViewDelegate ----
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return 70; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  platform::Value attachDataDictionary;
  std::shared_ptr<platform::TableView> tableView;

 protected:
  void loadView() override;

 private:
  std::shared_ptr<ProcessHost> screen() const { return host_.lock(); }
  const platform::Value* attachment(size_t row) const;
  std::weak_ptr<ProcessHost> host_;
};

}  // namespace nimbra::workflow
