#include "workflow/opinions/SignOpinionList.h"

#include "core/MobileData.h"
#include "core/Registry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "workflow/opinions/SignOpinionCell.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;

SignOpinionList::SignOpinionList(std::function<std::string(const std::string&)> evaluate, const void* postSender)
    : evaluate_(std::move(evaluate)), postSender_(postSender) {}

SignOpinionList::~SignOpinionList() {
  if (pageCall) ServerCall::shared().cancel(pageCall);
}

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
  opinionURL = evaluate_ ? evaluate_(paging.remarkUrlScript()) : "";
  if (!opinionURL.empty()) {
    auto& data = MobileData::sharedInstance();
    std::string base = data.getBaseServerURL();
    if (!base.empty() && base.back() == '/') base.pop_back();
    const std::string key = data.login().resultServerSessionKey();
    // The page's path ends with the session parameter's name.
    const std::string address =
        platform::url::escapeUrl(base + opinionURL + "=" + key, platform::TextEncoding::Utf8, true);
    ServerRequest request = data.requestWith(ServerUrl::fromText(address, key));
    request.http.cachePolicy = platform::kCacheUseFresh | platform::kCacheFallbackOnFailure;
    request.http.cacheStorage = platform::CacheStorage::PerRun;
    request.http.secondsToCache = platform::intValue(data.config().resultServerCachetime());
    ServerCall::Options options;
    options.queue = data.tempRequestQueue.get();
    std::weak_ptr<SignOpinionList> weak = shared_from_this();
    if (pageCall) ServerCall::shared().cancel(std::exchange(pageCall, 0));
    pageCall = ServerCall::shared().send(
        std::move(request),
        [weak](const ServerReply& reply) {
          if (auto list = weak.lock()) {
            list->pageCall = 0;
            list->replied(reply);
          }
        },
        options);
  }
  paging.pageAsked();
  if (paging.indicatorAnimating && activityView) {
    activityView->setHidden(false);
    activityView->startAnimating();
    loadingLab->setHidden(false);
  }
}

void SignOpinionList::replied(const ServerReply& reply) {
  if (reply.cancelled()) return;
  if (!reply.ok()) {
    // No answer, or an error the recovery did not renew away: the spinner
    // stops and the next scroll to the end asks again, of the server: an
    // error answered with status 200 must not be the stored copy it gets.
    if (!reply.errorNo.empty()) platform::DownloadCache::shared().remove(reply.request.url);
    paging.failed();
    activityView->stopAnimating();
    activityView->setHidden(true);
    loadingLab->setHidden(true);
    return;
  }
  auto directory = services::Registry::get<services::DirectoryAvatars>();
  const auto avatars = avatarDictionary(directory.get());
  const auto outcome = paging.replied(reply.json(), avatars.get());
  showFooter();
  opinionTableView->reloadData();
  if (outcome.askNextNow) scrollCheck();
}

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
  cell->postSender = postSender_;
  const auto row = static_cast<size_t>(path.row);
  if (row < paging.dataArray.size()) cell->setItemData(paging.dataArray[row]);
  return cell;
}

double SignOpinionList::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  if (row >= paging.dataArray.size()) return 0;
  const double T = opinionTextHeight(paging.detailArray[row], Screen::width() - 20 - 20);
  return rowHeight(paging.dataArray[row], T);
}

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

}  // namespace nimbra::workflow::opinions
