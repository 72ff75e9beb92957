#include "shell/AccountView.h"

#include <algorithm>
#include <cstdio>

#include "core/FailureWords.h"
#include "core/MobileData.h"
#include "core/ServerUrl.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/HomeContainer.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

std::string text(const Value& row, const char* key) { return platform::stringOf(row, key); }

// client.do?method=<method>&sessionkey=<key>, the key rendered when sent.
ServerUrl clientCall(const char* method) {
  ServerUrl url(MobileData::sharedInstance().getBaseServerURL() + "client.do");
  url.add("method", method).addSessionKey();
  return url;
}

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& value, double size,
                                       const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::named("MicrosoftYaHei", size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  l->setText(value);
  return l;
}

void showResult(const std::string& title, const std::string& message) {
  platform::AlertView::make(title, message, {}, tr("Dismiss"))->show();
}

}  // namespace

AccountView::AccountView() = default;

std::string AccountView::accountKey(const Value& account) {
  const std::string userid = text(account, "userid");
  return userid.empty() ? text(account, "id") : userid;
}

// ---------------------------------------------------------------------------
// Screen

void AccountView::viewWillAppear(bool) {
  auto root = view();
  root->setBackgroundColor(Color::white());
  if (navBar_) navBar_->removeFromSuperview();
  if (table_) table_->removeFromSuperview();

  const double W = platform::Screen::width();
  const double top = platform::Screen::systemMajorVersion() > 6 ? 64 : 44;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithFrame(Rect(0, 0, W, top), nullptr, platform::Image::named("personsure"),
                                    tr("Switch accounts"), [weak](platform::Control& sender) {
                                      if (auto self = std::static_pointer_cast<AccountView>(weak.lock()))
                                        self->btnClick(sender);
                                    });
  root->addSubview(navBar_);

  const Rect bounds = root->bounds();
  // Down to the screen's bottom edge: the last saved accounts scroll into
  // view instead of lying under it.
  table_ = std::make_shared<platform::TableView>(Rect(0, top, bounds.width(), bounds.height() - top));
  auto self = std::static_pointer_cast<AccountView>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->rowHeight = kRowHeight;
  table_->setBackgroundColor(Color(0.96, 0.96, 0.96, 1));
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->setAutoresizesSubviews(true);
  auto backdrop = std::make_shared<platform::View>();
  backdrop->setBackgroundColor(Color::clear());
  table_->backgroundView = backdrop;
  root->addSubview(table_);
  table_->reloadData();

  loadData();
}

void AccountView::viewWillDisappear(bool) { lastIndexPath_.reset(); }

// ---------------------------------------------------------------------------
// The list

void AccountView::loadData() {
  auto& data = MobileData::sharedInstance();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  data.addOperation(data.requestWith(clientCall("getrelaccount")), [weak](const ServerReply& reply) {
    auto self = std::static_pointer_cast<AccountView>(weak.lock());
    if (!self) return;
    // An object, or the server's error envelope, is an answer; a body cut
    // short, an HTML page sent with 200 or JSON of another kind is a
    // failure the user reads, and the rows stay.
    const bool answered = reply.ok() ? reply.result->is_object() : !reply.errorNo.empty();
    if (answered)
      self->requestLoadDataFinished(reply);
    else
      self->requestLoadDataFailed(reply);
  });
}

void AccountView::requestLoadDataFinished(const ServerReply& reply) {
  // The server's JSON, an error envelope too; a reply that is not JSON
  // counts as an object without keys.
  const Value& json = reply.json();
  updateDataToTable(json.is_object() ? json : Value::object());
}

void AccountView::requestLoadDataFailed(const ServerReply& reply) {
  if (reply.cancelled()) return;
  // JSON that is no object came as a success of the road: no words of its own.
  const std::string words = failureWords(reply);
  showResult(tr("Failedserver"), words.empty() ? tr("FailureBadReply") : words);
}

void AccountView::updateDataToTable(const Value& reply) {
  if (!text(reply, "error").empty()) return;
  if (reply.contains("users") && reply["users"].is_array()) {
    for (const Value& account : reply["users"]) {
      if (!account.is_object()) continue;
      // The first row with the same "userid", else the first with the same
      // "id"; a missing or empty value matches nothing.
      auto sameMember = [&account](const char* key) {
        const std::string value = text(account, key);
        return [value, key](const Value& row) { return !value.empty() && text(row, key) == value; };
      };
      auto it = std::find_if(data_.begin(), data_.end(), sameMember("userid"));
      if (it == data_.end()) it = std::find_if(data_.begin(), data_.end(), sameMember("id"));
      if (it != data_.end())
        *it = account;
      else
        data_.push_back(account);
    }
  }
  // Every reply puts the tick back on the account the session runs under.
  for (size_t i = 0; i < data_.size(); ++i) {
    if (text(data_[i], "iscur") == "1") {
      lastIndexPath_ = platform::IndexPath(static_cast<int>(i), 0);
      selectAccount_ = accountKey(data_[i]);
    }
  }
  if (table_) table_->reloadData();
}

int AccountView::numberOfRows(platform::TableView&, int) { return static_cast<int>(data_.size()); }

platform::TableViewCell::Ptr AccountView::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  char identifier[48];
  std::snprintf(identifier, sizeof identifier, "Cell%d_%d", path.section, path.row);
  auto cell = table.dequeueReusableCell(identifier);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, identifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::white());
  }
  auto content = cell->contentView();
  for (const auto& sub : std::vector<platform::View::Ptr>(content->subviews())) sub->removeFromSuperview();
  if (path.row < 0 || static_cast<size_t>(path.row) >= data_.size()) return cell;
  const Value& account = data_[path.row];
  auto& mobile = MobileData::sharedInstance();

  auto avatar = std::make_shared<platform::ImageView>(Rect(15, 15, 35, 35));
  avatar->layer().cornerRadius = avatar->frame().width() / 2;
  avatar->setClipsToBounds(true);
  auto icon = platform::Image::named("icon_user.png");
  avatar->setImage(icon);
  const std::string picture = text(account, "headerpic");
  if (platform::startsWith(picture, "http"))
    setImageWithURL(avatar, picture, icon, false, false);
  else if (!picture.empty())
    setImageWithURL(avatar, mobile.textOf(mobile.getHeadUrlWithString(picture)), nullptr, true, true);
  content->addSubview(avatar);

  const platform::Font nameFont = platform::Font::named("MicrosoftYaHei", 13);
  const std::string name = text(account, "name");
  const double nameWidth = platform::boundingSize(name, nameFont, 1000).width;
  auto nameLabel = label(Rect(avatar->frame().maxX() + 10, 15, std::min(nameWidth, 1000.0), 18), name, 13,
                         Color::rgb255(60, 68, 68));
  content->addSubview(nameLabel);
  content->addSubview(label(Rect(nameLabel->frame().maxX() + 10, 15, 100, 18), text(account, "jobtitle"), 12,
                            Color(0.09, 0.51, 0.99, 1)));
  content->addSubview(label(Rect(avatar->frame().maxX() + 10, 35, 265, 18),
                            text(account, "dept") + " / " + text(account, "subcom"), 10, Color(0.4, 0.4, 0.4, 1)));

  auto line = std::make_shared<platform::View>(Rect(10, 64, cell->bounds().width(), 0.5));
  line->setBackgroundColor(Color(212 / 255.0, 212 / 255.0, 212 / 255.0, 1));
  content->addSubview(line);

  auto tick = std::make_shared<platform::ImageView>(Rect(platform::Screen::width() - 45, 19, 26, 26));
  tick->setImage(platform::Image::named("workfClick"));
  tick->setTag(kTickTag);
  tick->setHidden(!lastIndexPath_ || lastIndexPath_->row != path.row);
  content->addSubview(tick);
  return cell;
}

void AccountView::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  if (switching_) return;
  if (lastIndexPath_ && lastIndexPath_->row == path.row) return;
  lastIndexPath_ = path;
  // The cells draw the tick where lastIndexPath points.
  if (table_) table_->reloadData();
  // The next silent re-login tells the screens to fetch the user again.
  MobileData::sharedInstance().isChangeAccount = true;
}

// ---------------------------------------------------------------------------
// Switch

void AccountView::btnClick(platform::Control& sender) {
  if (sender.tag() == kTagBack) {
    if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
    return;
  }
  if (sender.tag() != kTagConfirm || switching_) return;
  const bool ticked = lastIndexPath_ && lastIndexPath_->row >= 0 &&
                      static_cast<size_t>(lastIndexPath_->row) < data_.size() &&
                      !accountKey(data_[lastIndexPath_->row]).empty();
  if (!ticked) {
    platform::AlertView::make(tr("Error"), tr("Choose accounts"), {}, tr("Dismiss"))->show();
    return;
  }
  switching_ = true;
  auto waiting = platform::AlertView::make("", tr("Do switch accounts"));
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::WhiteLarge);
  spinner->setFrame(Rect(126, 55, 32, 32));
  spinner->startAnimating();
  waiting->accessoryView = spinner;
  waiting->show();
  // The press returns at once; the switch starts at the next turn.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::dispatchMain([weak, waiting] {
    if (auto self = std::static_pointer_cast<AccountView>(weak.lock()))
      self->changeUserAccount(waiting);
    else
      waiting->dismissWithClickedButtonIndex(0, true);
  });
}

void AccountView::changeUserAccount(const platform::AlertView::Ptr& waiting) {
  auto& data = MobileData::sharedInstance();
  if (!lastIndexPath_ || lastIndexPath_->row < 0 || static_cast<size_t>(lastIndexPath_->row) >= data_.size()) {
    waiting->dismissWithClickedButtonIndex(0, true);
    switching_ = false;
    return;
  }
  const size_t row = static_cast<size_t>(lastIndexPath_->row);
  const Value target = data_[row];
  selectAccount_ = accountKey(target);

  ServerUrl url = clientCall("chgaccount");
  url.add("reluserid", selectAccount_);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  data.addOperation(data.requestWith(url), [weak, waiting, row, target](const ServerReply& answer) {
    auto& data = MobileData::sharedInstance();
    const Value& reply = answer.json();
    const std::string error = reply.is_object() ? text(reply, "error") : "";
    // Only a JSON object with no error text, sent with a success status,
    // says the session moved; an empty page or an error page says nothing.
    const bool confirmed = answer.ok() && reply.is_object() && error.empty();
    if (confirmed && text(target, "userid").empty()) {
      // The silent re-login reaches such an account by its name and the
      // client key the chat server gave.
      data.login().setLoginID(text(target, "name"));
      data.login().setLoginPassword(data.clientKeyValua);
    }
    // The session's modules are read again whatever the switch gave.
    data.addOperation(data.requestWith(clientCall("getmodules")),
                      [weak, waiting, row, confirmed, error](const ServerReply& modules) {
                        auto& data = MobileData::sharedInstance();
                        if (modules.response.completed()) data.analysisWithLoginReply(modules);
                        waiting->dismissWithClickedButtonIndex(0, true);
                        auto self = std::static_pointer_cast<AccountView>(weak.lock());
                        if (self) self->switching_ = false;
                        if (!confirmed) {
                          showResult(tr("Error"),
                                     error.empty() ? tr("Switch account error") : tr("Switch account error") + " " + error);
                          return;
                        }
                        if (self) self->switchSucceeded(row);
                        showResult(tr("OK"), tr("Succeed in switching account"));
                      });
  });
}

void AccountView::switchSucceeded(size_t row) {
  for (size_t i = 0; i < data_.size(); ++i) data_[i]["iscur"] = i == row ? "1" : "0";
  lastIndexPath_ = platform::IndexPath(static_cast<int>(row), 0);
  selectAccount_ = accountKey(data_[row]);

  auto nav = navigationController();
  // A new session's home; the old one goes with the stack it stood in.
  shell::HomeContainer home = shell::buildHomeContainer();
  if (home && nav) {
    std::vector<platform::ViewController::Ptr> stack;
    for (const auto& screen : nav->viewControllers()) {
      if (screen->className() == "LoginView") {
        stack.push_back(screen);
        break;
      }
    }
    stack.push_back(home.controller);
    nav->setViewControllers(std::move(stack), false);
    return;
  }
  // Without a home the session has moved all the same; this screen stays
  // and shows where it runs now.
  if (table_) table_->reloadData();
  loadData();
}

}  // namespace nimbra
