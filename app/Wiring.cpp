#include "app/Wiring.h"

#include <cstdlib>
#include <memory>

#include "chat/broadcast/BroadcastViewController.h"
#include "chat/newroom/DiscussTeamViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "chat/conversation/MessageView.h"
#include "chat/files/ShareFilesViewController.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "contacts/browse/QuelorCommonCtrl.h"
#include "contacts/PickerClasses.h"
#include "contacts/CardClasses.h"
#include "contacts/chatcontacts/LinkmanViewController.h"
#include "contacts/forward/SelectForwardViewController.h"
#include "content/Classes.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/DirectoryServicesImpl.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "directory/QuelorPersonMode.h"
#include "handwriting/DYPaletteViewController.h"
#include "handwriting/ReviewView.h"
#include "home/Classes.h"
#include "home/ModulePages.h"
#include "home/services/Directory.h"
#include "im/MessageData.h"
#include "im/home/ApplicationNotifier.h"
#include "im/home/PersonListViewController.h"
#include "im/home/RightSideDrawerViewController.h"
#include "microblog/Classes.h"
#include "platform/device/CalendarStore.h"
#include "platform/ui/Application.h"
#include "schedule/Classes.h"
#include "schedule/DeviceCalendar.h"
#include "schedule/ScheduleLoadsService.h"
#include "shell/Classes.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "widgets/ServerImage.h"
#include "workflow/Classes.h"
#include "workflow/WorkflowServices.h"

namespace nimbra::app {

namespace {

// The directory store works on the database the session opened last
// (initDB() at each login or server switch), so a switch takes effect at
// the next query.
class OpenedDirectoryDatabase final : public DirectoryDatabaseSource {
 public:
  DirectoryDatabase directoryDatabase() override {
    auto opened = Session::openedDirectoryDatabase();
    return DirectoryDatabase{std::move(opened.queue), std::move(opened.path),
                             std::move(opened.serverText)};
  }
};

// The icon badge is the application object's.
class ApplicationIconBadge final : public services::IconBadge {
 public:
  void setApplicationIconBadgeNumber(int number) override {
    platform::Application::shared().setApplicationIconBadgeNumber(number);
  }
};

// The home's people rows read the directory's person records through this.
class DirectoryPersonFields final : public services::DirectoryPersons {
 public:
  services::PersonFields fields(const QuelorPersonMode& p) override {
    auto text = [](const QuelorPersonMode::Text& t) { return t.value_or(""); };
    return {text(p.uId()),           text(p.name()),   text(p.title()),
            text(p.subCompanyName()), text(p.departmnetName()), text(p.headUrl()),
            text(p.mobile()),         text(p.email()),  text(p.loginid())};
  }
};

}  // namespace

void wireServices() {
  using services::Registry;
  Registry::set<services::DirectoryServices>(makeDirectoryServices());
  // The directory's person lists of the session.
  Registry::set<services::PersonLists>(PersonLists::sharedInstance());
  Registry::set<DirectoryDatabaseSource>(std::make_shared<OpenedDirectoryDatabase>());
  Registry::set<services::ServerImageLoading>(std::make_shared<ServerImageLoader>());
  Registry::set<services::IconBadge>(std::make_shared<ApplicationIconBadge>());
  shell::registerClasses();
  Registry::set<services::DirectoryPersons>(std::make_shared<DirectoryPersonFields>());
  // The shared directory object: the home's directory sync and cache, the
  // workflow's avatars, and the selection that marks the people the
  // directory queries return.
  auto browser = BrowserData::sharedInstance();
  Registry::set<services::DirectorySync>(browser);
  Registry::set<services::DirectoryAvatars>(browser);
  QuelorDBUtils::setSelectionCheck(
      [selection = browser->sharedSelection()](const std::string& id) { return selection->isSelect(id); });
  // The hub's hourly refresh of the user's schedule and its calendar syncs,
  // over the device calendar's files.
  Registry::set<services::ScheduleLoads>(std::make_shared<ScheduleLoadsService>());
  Registry::set<platform::EventStore>(std::make_shared<platform::CalendarStore>());
  Registry::set<ScheduleCalendar>(std::make_shared<DeviceCalendar>());
  // The chat manager: recent chats, conversations and the chat badge.
  auto chat = im::MessageData::sharedInstance();
  // A chat server of a run's own (scripts/run's Prosody) is trusted through
  // its CA besides the system's, and may listen on another port.
  const char* ca = std::getenv("NIMBRA_CHAT_CA_FILE");
  const char* port = std::getenv("NIMBRA_CHAT_PORT");
  const int portNumber = port ? std::atoi(port) : 0;
  chat->useChatServer(ca ? ca : "", portNumber > 0 && portNumber < 65536 ? portNumber : 0);
  Registry::set<services::ChatEngine>(chat);
  // Messages received in the background are told through the application.
  Registry::set<im::MessageNotifier>(std::make_shared<im::ApplicationNotifier>());
  home::registerClasses();
  // Which schedule page and chat home the login has: the module
  // container's, asked at each question.
  auto pages = std::make_shared<ModulePages>();
  Registry::set<services::SchedulePage>(pages);
  Registry::set<services::ChatHomePage>(pages);
  content::registerClasses();
  workflow::registerClasses();
  // The browse list of the forms' browse links.
  contacts::registerBrowseList();
  schedule::registerClasses();
  contacts::registerPickerClasses();
  im::RightSideDrawerViewController::registerClass();
  contacts::registerCardClasses();
  contacts::registerChatContactsClasses();
  contacts::registerForwardClasses();
  // The chat home, which the home's module container makes by class name.
  im::PersonListViewController::registerClass();
  // The speech assistant, pushed by the work centre's speech button.
  speech::SpeechViewController::registerClass();
  // The dispatcher of spoken commands (one a test put in place stays).
  speech::SpeechCommandDispatcher::installUnlessInstalled([] { return speech::CommandDispatcher::make(); });
  // The conversation screen the chat home, the history and the cards open.
  chat::MessageView::registerClass();
  // A one-to-one chat's page, and the naming of a new discussion group.
  chat::SingleChatInfoViewController::registerClass();
  chat::DiscussTeamViewController::registerClass();
  // The room's information page the conversation's drawer button opens.
  chat::registerRoomPageClasses();
  // A room's shared files (its page makes it) and the drawer's broadcast composer.
  chat::ShareFilesViewController::registerClass();
  chat::BroadcastViewController::registerClass();
  // The micro-blog's request helper and module entry, which the personal
  // centre, the colleague card and the people rows ask through.
  microblog::registerServices();
  // The handwriting palette of pages, the main screen and the approval panel.
  handwriting::DYPaletteViewController::registerClass();
  // The review the process screen lays over itself to mark up a picture.
  Registry::set<services::ReviewViews>(std::make_shared<handwriting::ReviewViewMaker>());
}

}  // namespace nimbra::app
