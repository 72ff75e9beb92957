/*
 * Shows earlier opinions in a table and drives their paging from scroll events. loadOpinionData
 * gets an address from the form's script and hands it to paging; the reply comes back through
 * ended, which sets the footer, reloads the rows and may run the scroll check again. Row callbacks
 * read paging's arrays directly, so the table shows new records only after a reload. build has to
 * run before a reply arrives, because ended uses the views it creates.
 */
#include "workflow/opinions/SignOpinionList.h"

#include "platform/base/Localization.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "workflow/WorkflowServer.h"
#include "workflow/opinions/SignOpinionCell.h"
#include "workflow/parts/ProcessChannel.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;

SignOpinionList::SignOpinionList(std::function<std::string(const std::string&)> evaluate,
                                 std::shared_ptr<ProcessChannel> channel, std::shared_ptr<WorkflowServer> server)
    : evaluate_(std::move(evaluate)), channel_(channel) {
  paging.setServer(std::move(server));
}

SignOpinionList::~SignOpinionList() = default;

// Needs the list to be owned by a shared_ptr already, since shared_from_this supplies the data
// source and delegate; it can't be done from the constructor. The spinner and the loading text
// start hidden inside footView, and noOpinionLab stays outside the table until showFooter installs
// it.
void SignOpinionList::build(const Rect& frame) {
  const double W = Screen::width();
  opinionTableView = std::make_shared<platform::TableView>(frame);
  opinionTableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(shared_from_this()));
  opinionTableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(shared_from_this()));
  opinionTableView->setBackgroundColor(Color::white());
  opinionTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  opinionTableView->showsVerticalScrollIndicator = false;
  opinionTableView->scrollEnabled = false;
  footView = std::make_shared<platform::View>(Rect(0, 0, W, 30));
  footView->setBackgroundColor(Color::clear());
  activityView = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  activityView->setFrame(Rect(100, 5, 20, 20));
  activityView->setHidden(true);
  footView->addSubview(activityView);
  loadingLab = std::make_shared<platform::Label>(Rect(125, 0, 100, 30));
  loadingLab->setBackgroundColor(Color::clear());
  loadingLab->setFont(platform::Font::named("MicrosoftYaHei", 14));
  loadingLab->setText(platform::localizedString("Loading"));
  loadingLab->setHidden(true);
  footView->addSubview(loadingLab);
  noOpinionLab = std::make_shared<platform::Label>(Rect(0, 0, W, 30));
  noOpinionLab->setBackgroundColor(Color::clear());
  noOpinionLab->setTextColor(Color::gray());
  noOpinionLab->setTextAlignment(platform::TextAlignment::Center);
  noOpinionLab->setFont(platform::Font::named("MicrosoftYaHei", 14));
  noOpinionLab->setText(platform::localizedString("NO Signature opinion"));
  noOpinionLab->setHidden(true);
}

void SignOpinionList::loadOpinionData() {
  // The script depends on the last reply's state, so the address is evaluated afresh for each
  // page. Without an evaluator the address is empty, and loadPage then sends no request.
  opinionURL = evaluate_ ? evaluate_(paging.remarkUrlScript()) : "";
  // The callback holds the list weakly: a pending request does not keep it alive, and a reply
  // after its destruction is dropped.
  std::weak_ptr<SignOpinionList> weak = shared_from_this();
  paging.loadPage(opinionURL, [weak](const SignOpinionPaging::Ended& ended) {
    if (auto list = weak.lock()) list->ended(ended);
  });
  // Read after loadPage, which sets the flag only when an earlier reply announced a further page;
  // the first page therefore loads without a spinner.
  if (paging.indicatorAnimating && activityView) {
    activityView->setHidden(false);
    activityView->startAnimating();
    loadingLab->setHidden(false);
  }
}

void SignOpinionList::ended(const SignOpinionPaging::Ended& ended) {
  if (ended.failed) {
    // No answer, or an error the recovery did not renew away: the spinner
    // stops and the next scroll to the end asks again.
    activityView->stopAnimating();
    activityView->setHidden(true);
    loadingLab->setHidden(true);
    return;
  }
  showFooter();
  // The reload follows showFooter, so the footer already matches the new paging state when the
  // rows are rebuilt.
  opinionTableView->reloadData();
  // With a further page announced, a list too short to scroll would never trigger a scroll event;
  // checking here lets pages keep loading until the content passes the frame.
  if (ended.askNextNow) scrollCheck();
}

// Picks one of three footers from paging's flags. An announced further page wins over the "no
// opinions" label, and with neither flag set the footer is removed.
void SignOpinionList::showFooter() {
  activityView->stopAnimating();
  activityView->setHidden(true);
  loadingLab->setHidden(true);
  noOpinionLab->setHidden(!paging.noOpinions);
  if (paging.hasFooter) {
    if (noOpinionLab->superview()) noOpinionLab->removeFromSuperview();
    opinionTableView->setTableFooterView(footView);
  } else if (paging.noOpinions) {
    opinionTableView->setTableFooterView(noOpinionLab);
  } else {
    opinionTableView->setTableFooterView(nullptr);
  }
}

void SignOpinionList::scrollCheck() {
  const Rect frame = opinionTableView->frame();
  if (paging.scrolled(opinionTableView->contentOffset().y, opinionTableView->contentSize().height, frame.height()))
    loadOpinionData();
}

int SignOpinionList::numberOfRows(platform::TableView&, int) { return static_cast<int>(paging.dataArray.size()); }

platform::TableViewCell::Ptr SignOpinionList::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<SignOpinionCell>(table.dequeueReusableCell(SignOpinionCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<SignOpinionCell>();
  // Set on reused cells as well as new ones, before the record is filled in.
  cell->channel = channel_;
  const auto row = static_cast<size_t>(path.row);
  if (row < paging.dataArray.size()) cell->setItemData(paging.dataArray[row]);
  return cell;
}

double SignOpinionList::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  if (row >= paging.dataArray.size()) return 0;
  // The width leaves 20 points on each side: a 375-point screen measures the text at 335.
  // detailArray is indexed under dataArray's bounds check, which holds because replied appends to
  // both together.
  const double T = opinionTextHeight(paging.detailArray[row], Screen::width() - 20 - 20);
  return rowHeight(paging.dataArray[row], T);
}

// The flag lives in the record, not the cell, so expansion survives cell reuse. The visible cell
// is refreshed first, then the row reload lets heightForRow count the expanded part.
void SignOpinionList::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  paging.toggle(row);
  if (auto cell = std::dynamic_pointer_cast<SignOpinionCell>(table.cellForRow(path)))
    if (row < paging.dataArray.size()) cell->setItemData(paging.dataArray[row]);
  table.reloadRows({path}, platform::TableViewRowAnimation::None);
}

void SignOpinionList::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (&scrollView != opinionTableView.get()) return;
  scrollCheck();
}

void SignOpinionList::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  if (&scrollView != opinionTableView.get()) return;
  // Only a pull beyond the top: a scroll back up through the opinions
  // stops at the first one and closes nothing.
  if (scrollView.contentOffset().y <= scrollView.minimumContentOffset().y - kPullToClose && onPulledDown) onPulledDown();
}

}  // namespace nimbra::workflow::opinions
