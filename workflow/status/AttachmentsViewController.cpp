/*
 * Lists the attachments of a process in a table and opens the tapped one according to how its
 * address begins. load() fetches the attachment data from the host's process model and passes it
 * to loadAttachmentsData(), which keeps it and reloads the table; the row count, the cells and
 * openAttachment() all read that kept value. The host is held weakly, so it is locked anew in each
 * method that needs it.
 */
#include "workflow/status/AttachmentsViewController.h"

#include "core/Session.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
// The size test has to come first: with a tail longer than s the unsigned subtraction would wrap,
// and compare() throws for a start past the end.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Both prefixes are compared with "fileurl" as the data gives it, before the server address is put
// in front.
const char* const kPagePrefix = "/mobile/plugin/2/view.jsp";
const char* const kDownloadPrefix = "/download.do";
}  // namespace

// "Report.PDF" is lowered to "report.pdf" and gives "file_pdf"; a title without a listed ending,
// such as "notes", gives "file_unknow".
std::string attachmentIcon(const Value& attachment) {
  if (platform::stringOf(attachment, "filetype") == "0") return "file_html";
  const std::string title = platform::toLower(platform::stringOf(attachment, "filetitle"));
  struct Row {
    std::vector<std::string> endings;
    const char* icon;
  };
  // Built once, at the first call. Endings are written in lower case because the title is lowered
  // before the comparison, and with their dot, so that a title like "mydoc" does not pass for a
  // document.
  static const Row table[] = {
      {{".png", ".gif", ".jpg", ".jpeg", ".bmp"}, "file_jpg"}, {{".html"}, "file_html"},
      {{".txt"}, "file_txt"},  {{".doc", ".docx"}, "file_doc"}, {{".xls", ".xlsx"}, "file_xls"},
      {{".ppt", ".pptx"}, "file_ppt"}, {{".pdf"}, "file_pdf"}, {{".rar", ".zip"}, "file_zip"},
      {{".mp3"}, "file_mp3"},
  };
  // The first match wins, but the order of the rows does not matter: no ending in the table is the
  // tail of another (".docx" does not end in ".doc").
  for (const Row& row : table)
    for (const auto& ending : row.endings)
      if (endsWith(title, ending)) return row.icon;
  return "file_unknow";
}

AttachmentsViewController::AttachmentsViewController() = default;

void AttachmentsViewController::loadView() {
  auto parent = screen();
  const Rect frame = ProcessHost::tabFrameIn(parent.get());
  auto v = std::make_shared<platform::View>(frame);
  v->setBackgroundColor(Color::white());
  setView(v);
  // The width is fixed while the height follows the screen: a height of 568 gives 568 - 115.5 =
  // 452.5.
  tableView = std::make_shared<platform::TableView>(Rect(0, 0, 320, Screen::height() - 90 - 20 - 5.5));
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  // The pointer is cast down to this class first, as the two table interfaces are separate bases
  // of it. shared_from_this() needs the controller to be owned by a shared_ptr by the time its
  // view is loaded.
  auto self = std::static_pointer_cast<AttachmentsViewController>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  v->addSubview(tableView);
}

// Without a host a null value is loaded, which numberOfRows() counts as no rows.
void AttachmentsViewController::load() {
  auto parent = screen();
  loadAttachmentsData(parent ? parent->processModel().answers.attachVCDictionary : Value());
}

void AttachmentsViewController::loadAttachmentsData(const Value& data) {
  // Stored before the view is asked for, because the table's callbacks read it. The view comes
  // before the reload, because tableView is created in loadView().
  attachDataDictionary = data;
  (void)view();
  tableView->reloadData();
}

// The result points into attachDataDictionary, so it holds only until the next
// loadAttachmentsData(). It is null when there is no list, the row is past its end or the entry is
// no object.
const Value* AttachmentsViewController::attachment(size_t row) const {
  if (!attachDataDictionary.is_object() || !attachDataDictionary.contains("fileattach")) return nullptr;
  const Value& list = attachDataDictionary["fileattach"];
  // A negative row cast to size_t by a caller becomes a huge number and is turned away here too.
  if (!list.is_array() || row >= list.size() || !list[row].is_object()) return nullptr;
  return &list[row];
}

// Entries that are no objects are counted as well, which keeps row numbers equal to list
// positions; cellForRow() draws such an entry from an empty object and a tap on it does nothing.
int AttachmentsViewController::numberOfRows(platform::TableView&, int) {
  if (!attachDataDictionary.is_object() || !attachDataDictionary.contains("fileattach")) return 0;
  const Value& list = attachDataDictionary["fileattach"];
  return list.is_array() ? static_cast<int>(list.size()) : 0;
}

platform::TableViewCell::Ptr AttachmentsViewController::cellForRow(platform::TableView& t,
                                                                   const platform::IndexPath& path) {
  // Each call makes a new cell, so there are no subviews of an earlier row to clear away.
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle, "identifier");
  cell->setBackgroundColor(Color::clear());
  cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
  const Value* item = attachment(static_cast<size_t>(path.row));
  const Value entry = item ? *item : Value::object();
  const double W = t.bounds().width();
  auto content = cell->contentView();

  auto icon = std::make_shared<platform::ImageView>(Rect(5, 12, 48, 48));
  icon->setImage(platform::Image::named(attachmentIcon(entry)));
  content->addSubview(icon);

  auto title = std::make_shared<platform::Label>(Rect(60, 15, W - 130, 18));
  title->setFont(platform::Font::named("Helvetica-Bold", 16));
  title->setTextColor(Color::black());
  title->setShadowColor(Color::rgba(1, 1, 1, 0.35));
  title->setShadowOffset(platform::Size(1, 1));
  title->setBackgroundColor(Color::clear());
  title->setText(platform::stringOf(entry, "filetitle"));
  content->addSubview(title);

  auto detail = std::make_shared<platform::Label>(Rect(60, 38, W - 90, 18));
  detail->setFont(platform::Font::named("Helvetica", 12));
  detail->setTextColor(Color::rgba(0, 0, 0, 0.85));
  detail->setShadowColor(Color::rgba(1, 1, 1, 0.35));
  detail->setShadowOffset(platform::Size(1, 1));
  detail->setBackgroundColor(Color::clear());
  detail->setText(platform::localizedString("Owner") + "\uFF1A" + platform::stringOf(entry, "fileauthor") + "  " +
                  platform::localizedString("Creation time") + "\uFF1A" + platform::stringOf(entry, "filecreatetime"));
  content->addSubview(detail);

  // 69.5 + 0.5 reaches exactly the 70 of heightForRow(), so the line lies on the cell's bottom
  // edge; the two have to change together.
  auto rule = std::make_shared<platform::View>(Rect(5, 69.5, Screen::width(), 0.5));
  rule->setBackgroundColor(Color::rgba(0.89, 0.89, 0.90, 1));
  content->addSubview(rule);

  // Shown once there is a row: an empty list loads again at every choice.
  if (auto parent = screen()) parent->processModel().markLoaded(ProcessTabIndex::Attachments);
  return cell;
}

void AttachmentsViewController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  openAttachment(static_cast<size_t>(path.row));
}

void AttachmentsViewController::openAttachment(size_t row) {
  const Value* item = attachment(row);
  auto parent = screen();
  // The host is needed on both paths, for its channel or for its presenter.
  if (!item || !parent) return;
  const std::string fileurl = platform::stringOf(*item, "fileurl");
  // Joined without a separator: the slash comes from "fileurl", and both accepted prefixes begin
  // with one.
  const std::string address = Session::current().settings().serverAddress() + fileurl;
  if (startsWith(fileurl, kPagePrefix)) {
    // The form tab of this screen shows it.
    if (auto channel = parent->channel()) channel->post(notification::kLoadDocuments, Value{{"webURL", address}});
    return;
  }
  if (!startsWith(fileurl, kDownloadPrefix)) return;  // nothing opens an unknown address
  auto viewer = platform::ClassRegistry::shared().create<services::DocumentViewer>(
      services::classname::kDocumentsViewController);
  if (!viewer) return;  // no viewer in this build
  // The delegate is set only if the registry made a DocumentsViewController; a viewer of another
  // class is presented without it.
  if (auto documents = std::dynamic_pointer_cast<DocumentsViewController>(viewer))
    documents->myDelegate = std::static_pointer_cast<DocumentsViewControllerDelegate>(
        std::static_pointer_cast<AttachmentsViewController>(shared_from_this()));
  viewer->setDownloadDict(
      Value{{"url", platform::url::escapeUrl(address, platform::TextEncoding::Utf8, /*keepEscapes=*/true)}});
  if (auto controller = viewer->viewController())
    (void)parent->presenter()->presentViewController(platform::NavigationController::withRoot(controller), true);
}

}  // namespace nimbra::workflow
