/*
 * Shows a room's shared files as a list that unfolds, and carries out opening, deleting and
 * uploading them. The model holds the files and what is unfolded, the table reads from it, and a
 * watcher on the chat engine puts each new list into it and reloads the table. Deleting and
 * uploading start from an action sheet whose tag tells the shared callback which one was answered.
 * A picked photo is encoded on a serial queue and then handed to the model to upload.
 * setConversation picks the engine that setRoom watches, so it has to come first when the engine
 * changes. Callbacks hold the page weakly and do nothing once it is gone.
 */
#include "chat/files/ShareFilesViewController.h"

#include <algorithm>

#include "core/Session.h"
#include "core/Registry.h"
#include "home/services/Chat.h"
#include "im/Conversation.h"
#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kFileCellId = "Cell";
constexpr double kFileBoxWidth = 300;
const Color kFileBoxGrey = Color::rgb255(212, 212, 212);

std::string filesText(const char* key) { return platform::localizedString(key); }

// Made on first use and never deleted, so no destructor runs on it at exit. Being serial, it
// encodes photos one after another, in the order they were picked.
platform::SerialQueue& sharedFilesPhotoQueue() {
  static auto* queue = new platform::SerialQueue("shared files photos");
  return *queue;
}

// Makes an empty line for the unfolded part of a row. The tag is how cellForRow finds it again to
// set its text, so it must be unique within the box.
std::shared_ptr<platform::Label> fileGreyLine(const Rect& frame, int tag) {
  auto line = std::make_shared<platform::Label>(frame);
  line->setBackgroundColor(Color::clear());
  line->setTextColor(Color::gray());
  line->setFont(Font::named("MicrosoftYaHei", 16));
  line->setTag(tag);
  return line;
}

}  // namespace

void ShareFilesViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<SharedFiles>(
      classname::kShareFilesViewController, [] { return std::static_pointer_cast<SharedFiles>(create()); });
}

// The constructor is protected, so pages come from here already owned by a shared pointer, which
// shared_from_this needs in the methods below. A null chat stands for the process's shared engine.
std::shared_ptr<ShareFilesViewController> ShareFilesViewController::create(std::shared_ptr<im::MessageData> chat) {
  return std::shared_ptr<ShareFilesViewController>(
      new ShareFilesViewController(chat ? std::move(chat) : im::MessageData::sharedInstance()));
}

void ShareFilesViewController::viewDidLoad() {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  auto root = view();
  root->setBackgroundColor(Color::white());
  const double screenWidth = platform::Screen::width();
  const Rect bounds = root->bounds();
  auto self = std::dynamic_pointer_cast<ShareFilesViewController>(shared_from_this());

  // The bar is built once and kept if the view loads again, while the table, header and upload
  // button below are made anew.
  if (!navView_) {
    navView_ = std::make_shared<NavigationBarView>(Rect(0, 0, screenWidth, 44));
    navView_->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self);
    navView_->backLabel->setText(filesText("Back"));
    navView_->titleLabel->setFrame(Rect(47, 0, screenWidth - 94, 44));
    navView_->titleLabel->setText(filesText("The Shared file"));
    navView_->selectView->setHidden(true);
  }
  root->addSubview(navView_);

  // What is left under the 44 point bar, less 5 at the bottom and 20 more on systems after version
  // 6. A view 568 high gives 519, or 499 with the 20 taken off.
  double height = bounds.size.height - 44 - 5;
  if (platform::Screen::systemMajorVersion() > 6) height -= 20;
  myTableView_ = std::make_shared<platform::TableView>(Rect(0, 44, bounds.size.width, height));
  myTableView_->setDataSource(self);
  myTableView_->setDelegate(self);
  myTableView_->setBackgroundColor(Color::clear());
  myTableView_->separatorStyle = platform::TableViewCellSeparatorStyle::None;

  auto header = std::make_shared<platform::View>(Rect(0, 0, bounds.size.width, 58));
  uploadButton_ = std::make_shared<platform::Button>(Rect(10, 15, 300, 43));
  uploadButton_->setBackgroundImage(platform::Image::named("上传文件.png"));
  uploadButton_->setTitle(filesText("Upload file"));
  uploadButton_->setTitleColor(Color::white());
  uploadButton_->titleLabel()->setFont(Font::named("MicrosoftYaHei", 17));
  // The page owns the button and the button owns this handler, so a strong pointer here would keep
  // the page alive for good.
  std::weak_ptr<ShareFilesViewController> weak = self;
  uploadButton_->addTarget(
      this,
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->uploadFile();
      },
      platform::ControlEvent::TouchUpInside);
  header->addSubview(uploadButton_);
  myTableView_->setTableHeaderView(header);
  root->addSubview(myTableView_);
}

// The room's file lists, as the engine hears them, to the page.
class ShareFilesViewController::FilesWatcher : public im::RoomWatcher {
 public:
  // The page owns its watcher through watcher_, so the way back is weak to avoid a cycle.
  explicit FilesWatcher(std::weak_ptr<ShareFilesViewController> page) : page_(std::move(page)) {}
  void roomFilesArrived(const std::vector<im::RoomFile>& files) override {
    if (auto page = page_.lock()) page->setFilesArr(files);
  }
  // The list stays as it was; the page says why the server would not list
  // them.
  void roomFilesRefused(const std::string& reason) override {
    if (auto page = page_.lock()) showRoomReason(page->view(), reason);
  }

 private:
  std::weak_ptr<ShareFilesViewController> page_;
};

// A null conversation or one on the same engine changes nothing. With another engine the watch is
// cancelled, which makes the next setRoom subscribe again even for the same room id.
void ShareFilesViewController::setConversation(std::shared_ptr<im::Conversation> conversation) {
  if (!conversation || conversation->engineShared() == chat_) return;
  chat_ = conversation->engineShared();
  watching_.cancel();
}

// The new id is compared with the room the model still holds, so model_.setRoom must stay last:
// done first, the ids would always match and a change of room would leave the old room watched.
// Setting the same room again while the watch is active only updates the model.
void ShareFilesViewController::setRoom(const SharedFilesRoom& room) {
  if (room.roomId != model_.room().roomId || !watching_.active()) {
    watcher_ = std::make_shared<FilesWatcher>(
        std::static_pointer_cast<ShareFilesViewController>(shared_from_this()));
    watching_ = chat_->watchRoom(room.roomId, watcher_);
  }
  model_.setRoom(room);
}

// A list may arrive before the view has loaded. The model keeps it, and the table reads it from
// there once it exists.
void ShareFilesViewController::setFilesArr(const std::vector<im::RoomFile>& files) {
  model_.setFiles(files);
  if (myTableView_) myTableView_->reloadData();
}

void ShareFilesViewController::clickBackt() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

// Read from the engine's session at each call. cellForRow and deleteFile pass it to the model
// before they ask it anything about deleting, so the answer follows the current login.
std::string ShareFilesViewController::myLoginId() const { return im::userPart(chat_->session().myJID); }

// Builds the row's views once per cell, then fills them for the row on every call. Whatever
// depends on the file or on the fold has to be set in the second part, as a reused cell still
// carries the values of another row.
platform::TableViewCell::Ptr ShareFilesViewController::cellForRow(platform::TableView& t,
                                                                  const platform::IndexPath& path) {
  model_.setMe(myLoginId());
  auto cell = t.dequeueReusableCell(kFileCellId);
  std::weak_ptr<ShareFilesViewController> weak =
      std::dynamic_pointer_cast<ShareFilesViewController>(shared_from_this());
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kFileCellId);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    auto box = std::make_shared<platform::View>(Rect(10, 15, kFileBoxWidth, 40));
    box->setTag(kBoxTag);
    // Clipping is what folds the row: the size and uploader lines start at 40 and 70, below the
    // edge of a 40 point box, and the last ends at 100, inside the unfolded 110.
    box->setClipsToBounds(true);
    box->layer().borderWidth = 1;
    box->layer().borderColor = kFileBoxGrey;
    cell->contentView()->addSubview(box);
    // The name and the button over it start with no width; both are sized to the file's name
    // further down.
    auto name = std::make_shared<platform::Label>(Rect(10, 0, 0, 40));
    name->setTag(kNameTag);
    name->setBackgroundColor(Color::clear());
    name->setFont(Font::named("MicrosoftYaHei", 18));
    name->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    box->addSubview(name);
    auto open = std::make_shared<platform::Button>(Rect(10, 0, 0, 40), platform::ButtonType::System);
    open->setTag(kOpenTag);
    box->addSubview(open);
    auto arrow = std::make_shared<platform::ImageView>(Rect(272, 12, 16, 18));
    arrow->setTag(kArrowTag);
    box->addSubview(arrow);
    box->addSubview(fileGreyLine(Rect(10, 40, 280, 30), kSizeTag));
    box->addSubview(fileGreyLine(Rect(10, 70, 280, 30), kUploaderTag));
  }
  const int row = path.row;
  const im::RoomFile* file = model_.file(row);
  const bool unfolded = model_.isUnfolded(row);
  auto box = cell->contentView()->viewWithTag(kBoxTag);
  // The box starts at 15, so it ends at 55 folded and 125 unfolded. The row's own height comes
  // from model_.rowHeight, and the two have to agree.
  box->setFrame(Rect(10, 15, kFileBoxWidth, unfolded ? 110 : 40));
  // A reused row first loses the delete button of the file it showed.
  if (auto old = box->viewWithTag(kDeleteTag)) old->removeFromSuperview();
  // From here on file is dereferenced, so a row the model has no file for ends here.
  if (!file) return cell;

  const Font nameFont = Font::named("MicrosoftYaHei", 18);
  // Rounded up so that a fraction of a point does not cut the last letter: 120.3 becomes 121. A
  // name measuring 240 is held to 180 and loses its tail.
  const double nameWidth = std::min(kNameMostWidth, std::ceil(platform::measureText(file->filename, nameFont).width));
  auto name = std::dynamic_pointer_cast<platform::Label>(box->viewWithTag(kNameTag));
  name->setFrame(Rect(10, 0, nameWidth, 40));
  name->setText(file->filename);
  auto open = std::dynamic_pointer_cast<platform::Button>(box->viewWithTag(kOpenTag));
  // The button covers just the name, so a tap there opens the file while a tap elsewhere on the
  // row folds or unfolds it.
  open->setFrame(name->frame());
  // The button opens the file of the row it shows now.
  open->removeTarget(this);
  // The handler keeps the row's number, not the file pointer, which need not outlive the model's
  // current list. openFile looks the file up at the tap.
  open->addTarget(
      this,
      [weak, row](platform::Control&) {
        if (auto s = weak.lock()) s->openFile(row);
      },
      platform::ControlEvent::TouchUpInside);
  std::dynamic_pointer_cast<platform::ImageView>(box->viewWithTag(kArrowTag))
      ->setImage(platform::Image::named(unfolded ? "wechat_up.png" : "wechat_down.png"));
  std::dynamic_pointer_cast<platform::Label>(box->viewWithTag(kSizeTag))
      ->setText(filesText("Size") + ": " + file->filesize);
  std::dynamic_pointer_cast<platform::Label>(box->viewWithTag(kUploaderTag))
      ->setText(file->fileuploadername + " " + file->createtime + filesText("Upload"));

  // Made afresh for each row that may show it. It spans 245 to 269, between the longest name,
  // which ends at 190, and the arrow at 272.
  if (model_.showsDeleteButton(row)) {
    auto remove = std::make_shared<platform::Button>(Rect(245, 8, 24, 24));
    remove->setTag(kDeleteTag);
    remove->setBackgroundImage(platform::Image::named("清除.png"));
    remove->addTarget(
        this,
        [weak, row](platform::Control&) {
          if (auto s = weak.lock()) s->deleteFile(row);
        },
        platform::ControlEvent::TouchUpInside);
    box->addSubview(remove);
  }
  return cell;
}

// The fold changes before the reload, since the reload asks the model for the row's height and
// content again.
void ShareFilesViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, true);
  model_.toggle(path.row);
  t.reloadRows({path}, platform::TableViewRowAnimation::Fade);
}

// ---------------------------------------------------------------------------
// Deleting

void ShareFilesViewController::deleteFile(int row) {
  // The login is refreshed first, as the row may have been drawn under an earlier one. The model
  // hears the row in askToDelete, and confirmDelete later takes none; a refusal shows no sheet.
  model_.setMe(myLoginId());
  if (!model_.askToDelete(row)) return;
  sheet_ = platform::ActionSheet::make(filesText("Whether delete the file"),
                                       std::dynamic_pointer_cast<platform::ActionSheetDelegate>(shared_from_this()),
                                       filesText("Cancel"), filesText("OK"), {});
  sheet_->setTag(kDeleteSheetTag);
  sheet_->showInView(view());
}

// Both sheets of the page answer here, told apart by the tags set when they were made.
void ShareFilesViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  if (sheet.tag() == kDeleteSheetTag) {
    // The row stays until the room's new list comes after the file notice;
    // a delete that could not be sent, or that the server refused or left
    // unanswered, says why on this page.
    if (index == sheet.destructiveButtonIndex()) {
      // Only the view is needed to show a reason, so the base class pointer is enough.
      std::weak_ptr<platform::ViewController> weak = shared_from_this();
      auto ended = [weak](platform::Result<void> outcome) {
        auto page = weak.lock();
        if (page && !outcome) showRoomReason(page->view(), outcome.error().message());
      };
      // A failure can come in two ways: returned at once, or passed later to ended. Both show
      // their reason on the page, and a success shows nothing here.
      if (auto sent = model_.confirmDelete(std::move(ended)); !sent) showRoomReason(view(), sent.error().message());
    }
  } else if (sheet.tag() == kUploadSheetTag) {
    // The indexes follow the order of the titles in uploadFile: 0 takes a photo, 1 picks from the
    // album. That sheet has no destructive button to shift them.
    if (index == 0 && platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera))
      showPicker(platform::ImagePickerSourceType::Camera, kCameraPickerTag);
    else if (index == 0)
      // No camera on this computer: the user reads so and how to give one,
      // rather than a choice that does nothing.
      platform::ImagePickerController::showNoCameraAlert();
    else if (index == 1 &&
             platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::PhotoLibrary))
      showPicker(platform::ImagePickerSourceType::PhotoLibrary, kAlbumPickerTag);
  }
}

// ---------------------------------------------------------------------------
// Opening

void ShareFilesViewController::openFile(int row) {
  // The row number dates from when the cell was filled, and the list may have become shorter
  // since.
  const im::RoomFile* file = model_.file(row);
  if (!file) return;
  auto viewer = std::make_shared<DocumentsViewController>();
  viewer->downloadDict = platform::Value{{"url", Session::current().textOf(SharedFilesModel::downloadAddress(*file))}};
  // The address and the delegate are set before the viewer is presented inside a navigation
  // controller of its own.
  viewer->myDelegate = std::dynamic_pointer_cast<DocumentsViewControllerDelegate>(shared_from_this());
  (void)presentViewController(platform::NavigationController::withRoot(viewer), true);
}

// ---------------------------------------------------------------------------
// Uploading

void ShareFilesViewController::uploadFile() {
  sheet_ = platform::ActionSheet::make("", std::dynamic_pointer_cast<platform::ActionSheetDelegate>(shared_from_this()),
                                       filesText("Cancel"), std::nullopt,
                                       {filesText("Photo"), filesText("Select from Album")});
  // Must differ from the delete sheet's tag, as index 0 means something else there.
  sheet_->setTag(kUploadSheetTag);
  sheet_->showInView(view());
}

void ShareFilesViewController::showPicker(platform::ImagePickerSourceType source, int tag) {
  auto picker = std::make_shared<platform::ImagePickerController>(source);
  picker->setDelegate(std::dynamic_pointer_cast<platform::ImagePickerControllerDelegate>(shared_from_this()));
  picker->allowsEditing = true;
  // The tag travels on the picker's view and is read back in didFinishPickingMedia.
  picker->view()->setTag(tag);
  (void)presentViewController(picker, true);
}

void ShareFilesViewController::didFinishPickingMedia(platform::ImagePickerController& picker,
                                                     const platform::PickedMedia& media) {
  // Read before the picker is dismissed, while its view is surely still there.
  const int tag = picker.view()->tag();
  picker.dismissViewController(true);
  if (tag != kCameraPickerTag && tag != kAlbumPickerTag) return;
  // Editing is allowed, so the edited picture is preferred and the original serves when there is
  // none.
  sendPhoto(media.editedImage ? media.editedImage : media.originalImage);
}

void ShareFilesViewController::didCancel(platform::ImagePickerController& picker) {
  picker.dismissViewController(true);
}

// Works in three steps: the name and the chat address are fixed now, the picture is encoded on the
// queue, and the reply passes the bytes to the model. If the page goes away during the encoding,
// the photo is not uploaded.
void ShareFilesViewController::sendPhoto(const platform::Image::Ptr& picture) {
  // The name is the moment of the pick, not of the end of the encoding.
  const std::string name = SharedFilesModel::photoFileName(platform::Clock::now());
  const ModuleAddress chat = chatModule();
  std::weak_ptr<ShareFilesViewController> weak =
      std::dynamic_pointer_cast<ShareFilesViewController>(shared_from_this());
  // Makes busy() true for the encoding. From the reply on, busy() rests on model_.uploading().
  encoding_ = true;
  platform::postTaskAndReply(
      &sharedFilesPhotoQueue(), [picture] { return SharedFilesModel::photoBytes(picture); },
      [weak, name, chat](platform::Result<std::string> png) {
        auto s = weak.lock();
        if (!s) return;
        s->encoding_ = false;
        // A picture that could not be encoded ends here with the same alert as a failed upload.
        if (!png) {
          s->showFailure(png.error().message());
          return;
        }
        s->model_.uploadPhoto(std::move(png).value(), name, chat, [weak](platform::Result<void> outcome) {
          auto page = weak.lock();
          if (!page) return;
          if (!outcome) {
            // A cancelled upload ends without an alert; any other error is shown with its reason.
            if (!outcome.error().is(platform::Error::Code::Cancelled)) page->showFailure(outcome.error().message());
            return;
          }
          page->alert_ = platform::AlertView::make("", filesText("Upload Success"), {}, filesText("OK"));
          page->alert_->show();
        });
      });
}

// Puts the reason in brackets after the localized label, so "timeout" reads as "Error
// Reason(timeout)" where the label is untranslated. The alert is kept in alert_, which lastAlert
// returns.
void ShareFilesViewController::showFailure(const std::string& reason) {
  alert_ = platform::AlertView::make(filesText("Failed in upload data"), filesText("Error Reason") + "(" + reason + ")",
                                     {}, filesText("Dismiss"));
  alert_->show();
}

// Looked up anew for each photo. If no home page service is registered, or its entry is not an
// object, the result is a default address, which sendPhoto passes on as it is.
ModuleAddress ShareFilesViewController::chatModule() const {
  auto pages = services::Registry::get<services::ChatHomePage>();
  const platform::Value entry = pages ? pages->chatModule() : platform::Value();
  if (!entry.is_object()) return {};
  return ModuleAddress::fromDictionary(entry);
}

}  // namespace nimbra::chat
