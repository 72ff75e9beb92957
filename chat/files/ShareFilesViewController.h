#pragma once
// The files shared in a room or group ("ShareFilesViewController"), made
// by the room page on first use and kept, so what is unfolded survives
// between visits. A thin screen over SharedFilesModel: an upload button
// above the list, a row per file whose tap unfolds its size, uploader and
// time, its name opening the file in the documents viewer, and a delete
// button where the user may delete. Uploads a photo from the camera (without
// one the user reads how to give one) or the album; the room page refreshes the list.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "chat/files/models/SharedFilesModel.h"
#include "content/DocumentsViewController.h"
#include "im/MessageData.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace platform {
class Button;
}

namespace nimbra::chat {

class ShareFilesViewController : public platform::ViewController,
                                 public SharedFiles,
                                 public NavigationBarViewDelegate,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::ActionSheetDelegate,
                                 public platform::ImagePickerControllerDelegate,
                                 public DocumentsViewControllerDelegate {
 public:
  static constexpr int kUploadSheetTag = 10000;
  static constexpr int kDeleteSheetTag = 20000;
  static constexpr int kCameraPickerTag = 1000;
  static constexpr int kAlbumPickerTag = 2000;
  // Views of a row, by tag.
  static constexpr int kBoxTag = 1;
  static constexpr int kNameTag = 2;
  static constexpr int kOpenTag = 3;
  static constexpr int kArrowTag = 4;
  static constexpr int kSizeTag = 5;
  static constexpr int kUploaderTag = 6;
  static constexpr int kDeleteTag = 7;
  static constexpr double kNameMostWidth = 180;

  static void registerClass();
  // A page over the process's chat engine, or over `chat` (tests).
  static std::shared_ptr<ShareFilesViewController> create(std::shared_ptr<im::MessageData> chat = nullptr);

  std::string className() const override { return classname::kShareFilesViewController; }
  void viewDidLoad() override;

  // ---- SharedFiles ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setConversation(std::shared_ptr<im::Conversation> conversation) override;
  void setGroupInfoVC(std::weak_ptr<ShareFilesHost> host) override { model_.setHost(std::move(host)); }
  // The page hears its room's file lists from the engine itself, whoever
  // opened it, for as long as it lives.
  void setRoom(const SharedFilesRoom& room) override;
  void setFilesArr(const std::vector<im::RoomFile>& files) override;

  // ---- the title bar ----
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

  // ---- the list ----
  int numberOfRows(platform::TableView& t, int section) override { return model_.rowCount(); }
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override {
    return model_.rowHeight(path.row);
  }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // ---- touches ----
  void uploadFile();
  void openFile(int row);
  void deleteFile(int row);
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

  // ---- for tests and the room page ----
  SharedFilesModel& model() { return model_; }
  const std::shared_ptr<platform::TableView>& myTableView() const { return myTableView_; }
  const std::shared_ptr<platform::Button>& uploadButton() const { return uploadButton_; }
  // The alert last shown (the upload's outcome).
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return alert_; }
  // The photo being encoded and sent: true until its outcome is shown.
  bool busy() const { return encoding_ || model_.uploading(); }

 protected:
  explicit ShareFilesViewController(std::shared_ptr<im::MessageData> chat) : chat_(std::move(chat)) {}

 private:
  void showPicker(platform::ImagePickerSourceType source, int tag);
  void sendPhoto(const platform::Image::Ptr& picture);
  void showFailure(const std::string& reason);
  ModuleAddress chatModule() const;
  std::string myLoginId() const;

  std::shared_ptr<im::MessageData> chat_;
  class FilesWatcher;
  std::shared_ptr<FilesWatcher> watcher_;
  platform::Subscription watching_;
  SharedFilesModel model_;
  std::shared_ptr<NavigationBarView> navView_;
  std::shared_ptr<platform::TableView> myTableView_;
  std::shared_ptr<platform::Button> uploadButton_;
  std::shared_ptr<platform::ActionSheet> sheet_;
  std::shared_ptr<platform::AlertView> alert_;
  bool encoding_ = false;
};

}  // namespace nimbra::chat
