// The layer check run on small trees planted in the sandbox, and on this
// repository itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr together
};

Outcome checkLayers(const std::string& root) {
  Outcome run;
  const std::string command = std::string("'") + NIMBRA_CHECK_LAYERS + "' '" + root + "' 2>&1";
  FILE* pipe = nimbra::test::openShell(command, "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = nimbra::test::closeShell(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using Tree = std::vector<std::pair<std::string, std::string>>;  // path, contents

// A small repository: each folder includes what it may.
const Tree kCleanTree = {
    {"platform/base/Clock.h", "#pragma once\n"},
    {"platform/net/HttpClient.h", "#pragma once\n#include \"platform/base/Clock.h\"\n#include <string>\n"},
    {"platform/db/DatabaseQueue.h", "#pragma once\n#include \"platform/base/Clock.h\"\n"},
    {"platform/graphics/Image.h", "#pragma once\n#include \"platform/base/Clock.h\"\n"},
    {"platform/ui/View.h", "#pragma once\n#include \"platform/graphics/Image.h\"\n#include \"platform/net/HttpClient.h\"\n"},
    {"platform/ui/View.cpp", "#include \"View.h\"\n#include <platform/ui/View.h>\n"},
    {"core/Session.h", "#pragma once\n#include \"platform/db/DatabaseQueue.h\"\n#include \"platform/ui/View.h\"\n"},
    {"widgets/ServerImage.cpp", "#include \"core/Session.h\"\n#include \"ServerImage.h\"\n"},
    {"widgets/ServerImage.h", "#pragma once\n"},
    {"directory/Records.cpp", "#include \"core/Session.h\"\n#include \"widgets/ServerImage.h\"\n#include <map>\n"},
    {"platform/db/Statement.cpp", "#include <sqlite3.h>\n#include \"platform/db/DatabaseQueue.h\"\n"},
    {"server/DemoServer.cpp", "#include \"platform/base/Clock.h\"\n"},
    {"app/main.cpp", "#include \"server/DemoServer.h\"\n#include \"directory/Records.h\"\n#include \"host/Window.h\"\n"},
    {"host/Window.h", "#pragma once\n#include \"platform/ui/View.h\"\n"},
    // Tests and benchmarks use whatever they test.
    {"tests/support/Fixture.h", "#pragma once\n#include \"app/Wiring.h\"\n#include \"server/DemoServer.h\"\n"},
    {"tests/core/SessionTest.cpp", "#include \"tests/support/Fixture.h\"\n#include \"directory/Records.h\"\n"},
    {"bench/listcache/Bench.cpp", "#include \"app/main.h\"\n#include \"tests/support/Fixture.h\"\n"},
    // Libraries declare what their folders include.
    {"platform/base/CMakeLists.txt", "nimbra_library(platform_base DEPS PkgConfig::ICU)\n"},
    {"platform/ui/CMakeLists.txt", "nimbra_library(platform_ui DEPS\n  platform_base platform_graphics platform_net)\n"},
    {"core/CMakeLists.txt", "# platform_graphics comes through platform_ui\nnimbra_library(nimbra_core DEPS platform_db platform_ui)\n"},
    {"widgets/CMakeLists.txt", "nimbra_library(nimbra_widgets DEPS nimbra_core)\n"},
    // Not sources.
    {"resources/page.js", "#include \"app/main.h\"\n"},
};

class CheckLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = (fs::path(nimbra::test::sandboxRoot()) / "repo").string();
    plant(kCleanTree);
  }
  void plant(const Tree& tree) {
    for (const auto& [path, text] : tree) {
      const fs::path file = fs::path(root) / path;
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::trunc) << text;
    }
  }
  std::string root;
};

TEST_F(CheckLayersTest, CleanTreePasses) {
  const Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
}

// One planted include per case: the check fails and names the file, the line
// and the include.
struct Planted {
  const char* what;
  const char* file;
  const char* text;
  const char* expected;  // "file:line: includes X"
};

TEST_F(CheckLayersTest, UpwardIncludeFailsNamingFileLineAndInclude) {
  const Planted cases[] = {
      {"platform includes the product", "platform/base/Files.cpp",
       "#include \"platform/base/Clock.h\"\n#include \"core/Session.h\"\n",
       "platform/base/Files.cpp:2: includes \"core/Session.h\""},
      {"a lower platform folder includes a higher one", "platform/graphics/Render.cpp",
       "#include \"platform/ui/View.h\"\n", "platform/graphics/Render.cpp:1: includes \"platform/ui/View.h\""},
      {"net and db stand beside each other", "platform/db/Pool.h",
       "#pragma once\n\n#include \"platform/net/HttpClient.h\"\n",
       "platform/db/Pool.h:3: includes \"platform/net/HttpClient.h\""},
      {"an earlier subsystem includes a later one", "core/Services.cpp",
       "#include \"core/Session.h\"\n#include \"directory/Records.h\"\n",
       "core/Services.cpp:2: includes \"directory/Records.h\""},
      {"a path climbing out of its folder", "core/Climb.cpp", "#include \"../widgets/ServerImage.h\"\n",
       "core/Climb.cpp:1: includes \"../widgets/ServerImage.h\""},
      {"angle brackets", "core/Angle.cpp", "  #  include <widgets/ServerImage.h>\n",
       "core/Angle.cpp:1: includes <widgets/ServerImage.h>"},
      {"a header that does not exist yet", "widgets/Chat.cpp", "#include \"chat/ChatEngine.h\"\n",
       "widgets/Chat.cpp:1: includes \"chat/ChatEngine.h\""},
      {"the product includes test support", "core/Hook.cpp", "#include \"tests/support/Fixture.h\"\n",
       "core/Hook.cpp:1: includes \"tests/support/Fixture.h\""},
      {"the demo server includes the process entry", "server/Late.cpp", "#include \"app/main.h\"\n",
       "server/Late.cpp:1: includes \"app/main.h\""},
      {"the product calls SQLite itself", "directory/Sql.cpp", "#include <map>\n#include <sqlite3.h>\n",
       "directory/Sql.cpp:2: includes <sqlite3.h>"},
      {"a nested folder of a layer", "platform/ui/demo/RenderDemo.cpp", "#include \"core/Session.h\"\n",
       "platform/ui/demo/RenderDemo.cpp:1: includes \"core/Session.h\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    plant(kCleanTree);
    plant({{c.file, c.text}});
    const Outcome run = checkLayers(root);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
  }
}

// SQLite, libcurl, GTK and WebKit each stay in the folder made for them:
// the headless program links no desktop library, and the product reaches
// the database and the network only through the platform.
TEST_F(CheckLayersTest, OutsideLibrariesStayInTheirFolders) {
  struct Case {
    const char* file;
    const char* header;
    bool refused;
  } cases[] = {
      {"core/Db.cpp", "<sqlite3.h>", true},
      {"content/list/Cache.cpp", "<sqlite3.h>", true},
      {"platform/db/Statement.cpp", "<sqlite3.h>", false},
      {"core/Fetch.cpp", "<curl/curl.h>", true},
      {"widgets/Upload.h", "<curl/easy.h>", true},
      {"server/Proxy.cpp", "<curl/curl.h>", true},
      {"platform/net/Transfer.cpp", "<curl/curl.h>", false},
      {"home/Window.cpp", "<gtk/gtk.h>", true},
      {"shell/Keys.cpp", "<gdk/gdkkeysyms.h>", true},
      {"content/Page.cpp", "<webkit/webkit.h>", true},
      {"content/OldPage.cpp", "<webkit2/webkit2.h>", true},
      {"widgets/Script.cpp", "<jsc/jsc.h>", true},
      {"app/Start.cpp", "<gtk/gtk.h>", true},
      {"server/Admin.cpp", "<gtk/gtk.h>", true},
      {"host/Window.cpp", "<gtk/gtk.h>", false},
      {"host/web/Backend.cpp", "<webkit/webkit.h>", false},
      {"app/desktop/Desktop.cpp", "<gtk/gtk.h>", false},
      // Names that only begin like a refused one.
      {"core/Text.cpp", "<gtkmm-less.h>", false},
      {"core/Curly.cpp", "<curlybraces.h>", false},
      // The desktop host still reaches SQL and HTTP through the platform.
      {"host/Store.cpp", "<sqlite3.h>", true},
      {"host/Fetch.cpp", "<curl/curl.h>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.header);
    fs::remove_all(root);
    plant(kCleanTree);
    plant({{c.file, std::string("#include <map>\n#include ") + c.header + "\n"}});
    const Outcome run = checkLayers(root);
    if (c.refused) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.out.find(std::string(c.file) + ":2: includes " + c.header), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(CheckLayersTest, EveryOffendingIncludeIsListed) {
  plant({{"platform/base/A.cpp", "#include \"platform/ui/View.h\"\n#include \"app/main.h\"\n"},
         {"core/B.cpp", "#include \"widgets/ServerImage.h\"\n"}});
  const Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("platform/base/A.cpp:1:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("platform/base/A.cpp:2:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("core/B.cpp:1:"), std::string::npos) << run.out;
}

TEST_F(CheckLayersTest, LibraryMustDeclareEveryFolderItIncludes) {
  // widgets reaches platform/ui only through core: it still lists it.
  plant({{"widgets/Draw.cpp", "#include \"core/Session.h\"\n#include \"platform/ui/View.h\"\n"},
         {"widgets/Paint.cpp", "#include \"platform/ui/View.h\"\n"},
         // core's comment names platform_base; a comment declares nothing.
         {"core/Time.cpp", "#include \"platform/base/Clock.h\"\n"}});
  const Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("widgets/Draw.cpp:2: includes \"platform/ui/View.h\": widgets/CMakeLists.txt does not list "
                         "platform_ui"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("widgets/Paint.cpp"), std::string::npos) << "one line per missing library\n" << run.out;
  EXPECT_NE(run.out.find("core/Time.cpp:1: includes \"platform/base/Clock.h\": core/CMakeLists.txt does not list "
                         "platform_base"),
            std::string::npos)
      << run.out;

  plant({{"widgets/CMakeLists.txt", "nimbra_library(nimbra_widgets DEPS nimbra_core platform_ui)\n"},
         {"core/CMakeLists.txt", "nimbra_library(nimbra_core DEPS platform_base platform_db platform_ui)\n"}});
  const Outcome fixed = checkLayers(root);
  EXPECT_EQ(fixed.status, 0) << fixed.out;
}

TEST_F(CheckLayersTest, ANestedLibraryDeclaresWhatItsOwnFilesInclude) {
  // core/extra builds a library of its own: its files answer to its DEPS,
  // not to core's (which lists platform_ui).
  plant({{"core/extra/CMakeLists.txt", "nimbra_library(nimbra_core_extra DEPS nimbra_core)\n"},
         {"core/extra/Extra.cpp", "#include \"platform/ui/View.h\"\n#include \"core/Session.h\"\n"},
         {"core/extra/inner/Deeper.cpp", "#include \"platform/ui/View.h\"\n"},
         {"core/Plain.cpp", "#include \"platform/ui/View.h\"\n"}});
  const Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("core/extra/Extra.cpp:1: includes \"platform/ui/View.h\": core/extra/CMakeLists.txt does not "
                         "list platform_ui"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("core/Plain.cpp"), std::string::npos) << run.out;

  plant({{"core/extra/CMakeLists.txt", "nimbra_library(nimbra_core_extra DEPS nimbra_core platform_ui)\n"}});
  const Outcome fixed = checkLayers(root);
  EXPECT_EQ(fixed.status, 0) << fixed.out;
}

// A subsystem's subfolder ("widgets/draw/") is that subsystem: it uses its
// own folder and its siblings (one way: a cycle between them is refused,
// below), what lies above it not at all, and what its library does not
// declare not either.
TEST_F(CheckLayersTest, SubfolderBelongsToItsSubsystem) {
  plant({{"widgets/draw/Pen.h", "#pragma once\n#include \"widgets/ServerImage.h\"\n#include \"core/Session.h\"\n"},
         {"widgets/draw/Pen.cpp", "#include \"Pen.h\"\n#include \"widgets/ServerImage.h\"\n"},
         {"widgets/paint/Brush.h", "#pragma once\n#include \"../draw/Pen.h\"\n"}});
  Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;

  plant({{"widgets/draw/Ink.cpp", "#include \"directory/Records.h\"\n#include \"platform/base/Clock.h\"\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("widgets/draw/Ink.cpp:1: includes \"directory/Records.h\": widgets may not use directory"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("widgets/draw/Ink.cpp:2: includes \"platform/base/Clock.h\": widgets/CMakeLists.txt "
                         "does not list platform_base"),
            std::string::npos)
      << run.out;
}

// The wall: models and engines draw nothing, so they reach neither the
// widgets nor, the strictest of them, the platform's views, also not through
// a view class beside them; screens beside them may use both. A model is
// what its place says (a model folder, a models/ folder, its folder's line
// of the script's table), never what its name says.
TEST_F(CheckLayersTest, ModelsAndEnginesIncludeNothingThatDraws) {
  // A view class of the micro-blog, which a model could measure text with.
  const Tree blogView = {{"microblog/entries/CommentRow.h", "#pragma once\n#include \"platform/ui/View.h\"\n"}};
  struct Case {
    const char* what;
    const char* file;
    const char* include;
    const char* expected;  // "" when the include is allowed
    Tree also = {};        // planted beside the file
  };
  const Case cases[] = {
      {"a hub service reaching a widget", "home/hub/PhotoService.cpp", "widgets/PhotoUpload.h",
       "home/hub/PhotoService.cpp:1: includes \"widgets/PhotoUpload.h\": a model may not use widgets/"},
      {"a hub service presenting a controller", "home/hub/PhotoService.cpp", "platform/ui/ViewController.h", ""},
      {"the page flow reaching a widget", "content/page/PictureUpload.h", "widgets/DYPaletteToolView.h",
       "content/page/PictureUpload.h:1: includes \"widgets/DYPaletteToolView.h\": a model may not use widgets/"},
      {"the page flow presenting a picker", "content/page/PictureUpload.cpp", "platform/ui/AlertView.h", ""},
      {"the list model reaching a view", "content/list/ListModel.cpp", "platform/ui/TableView.h",
       "content/list/ListModel.cpp:1: includes \"platform/ui/TableView.h\": a model may not use platform/ui/"},
      {"the conversation reaching a widget", "content/convo/ItemConversation.h", "widgets/SpeechView.h",
       "content/convo/ItemConversation.h:1: includes \"widgets/SpeechView.h\": a model may not use widgets/"},
      {"the chat engine reaching the application", "im/MessageData.cpp", "platform/ui/Application.h",
       "im/MessageData.cpp:1: includes \"platform/ui/Application.h\": the chat engine may not use platform/ui/"},
      {"the chat home is a screen", "im/home/PersonListViewController.cpp", "widgets/SpeechView.h", ""},
      {"a model its folder declares", "shell/AccountModel.cpp", "widgets/ServerImage.h",
       "shell/AccountModel.cpp:1: includes \"widgets/ServerImage.h\": a model may not use widgets/"},
      {"a server object its folder declares", "schedule/ScheduleServer.h", "platform/ui/View.h",
       "schedule/ScheduleServer.h:1: includes \"platform/ui/View.h\": a model may not use platform/ui/"},
      {"a store its folder declares", "content/MessageChatStore.cpp", "platform/ui/Screen.h",
       "content/MessageChatStore.cpp:1: includes \"platform/ui/Screen.h\": a model may not use platform/ui/"},
      {"the personal centre's model", "home/centre/CentreModel.cpp", "platform/ui/Label.h",
       "home/centre/CentreModel.cpp:1: includes \"platform/ui/Label.h\": a model may not use platform/ui/"},
      {"a models/ folder", "schedule/models/Agenda.cpp", "widgets/ServerImage.h",
       "schedule/models/Agenda.cpp:1: includes \"widgets/ServerImage.h\": a model may not use widgets/"},
      // A feature folder of a subsystem keeps its screens and, in its own
      // models/, the models they own.
      {"a feature's models/ folder", "contacts/cards/models/PersonCardModel.cpp", "widgets/ServerImage.h",
       "contacts/cards/models/PersonCardModel.cpp:1: includes \"widgets/ServerImage.h\": a model may not use "
       "widgets/"},
      {"a feature's model reaching a view", "chat/room/models/RoomInfoModel.h", "platform/ui/View.h",
       "chat/room/models/RoomInfoModel.h:1: includes \"platform/ui/View.h\": a model may not use platform/ui/"},
      {"a feature's screen beside its models/", "contacts/cards/UserView.cpp", "widgets/ServerImage.h", ""},
      // The files whose names never told.
      {"the status frame reaching a view", "microblog/entries/models/StatusCellFrame.cpp", "platform/ui/Label.h",
       "microblog/entries/models/StatusCellFrame.cpp:1: includes \"platform/ui/Label.h\": a model may not use "
       "platform/ui/"},
      {"the status frame measuring through a view beside its folder", "microblog/entries/models/StatusCellFrame.cpp",
       "microblog/entries/CommentRow.h",
       "microblog/entries/models/StatusCellFrame.cpp:1: includes \"microblog/entries/CommentRow.h\": a model may "
       "not use platform/ui/ through microblog/entries/CommentRow.h",
       blogView},
      {"the speech session composing a message", "speech/SpeechSession.h", "platform/ui/MessageComposer.h",
       "speech/SpeechSession.h:1: includes \"platform/ui/MessageComposer.h\": a model may not use platform/ui/"},
      {"the speech session's source too", "speech/SpeechSession.cpp", "platform/ui/Application.h",
       "speech/SpeechSession.cpp:1: includes \"platform/ui/Application.h\": a model may not use platform/ui/"},
      // Every model of the assistant, not its session alone: the dispatcher
      // decides the roads and the records, rows and dispatch it reads are
      // what the screen shows.
      {"the speech dispatcher reaching a controller", "speech/CommandDispatcher.cpp", "platform/ui/ViewController.h",
       "speech/CommandDispatcher.cpp:1: includes \"platform/ui/ViewController.h\": a model may not use "
       "platform/ui/"},
      {"the speech dispatch's header", "speech/SpeechDispatch.h", "widgets/SpeechView.h",
       "speech/SpeechDispatch.h:1: includes \"widgets/SpeechView.h\": a model may not use widgets/"},
      {"the speech records", "speech/SpeechRecords.cpp", "platform/ui/View.h",
       "speech/SpeechRecords.cpp:1: includes \"platform/ui/View.h\": a model may not use platform/ui/"},
      {"the speech rows", "speech/SpeechRows.h", "platform/ui/TableView.h",
       "speech/SpeechRows.h:1: includes \"platform/ui/TableView.h\": a model may not use platform/ui/"},
      {"the assistant's screen", "speech/SpeechViewController.cpp", "platform/ui/ViewController.h", ""},
      {"the chat's voice clip converting through a widget", "chat/conversation/models/VoiceClip.cpp",
       "widgets/SpeechConverter.h",
       "chat/conversation/models/VoiceClip.cpp:1: includes \"widgets/SpeechConverter.h\": a model may not use "
       "widgets/"},
      {"the strokes reading a widget's tables", "handwriting/StrokeData.h", "widgets/PenTables.h",
       "handwriting/StrokeData.h:1: includes \"widgets/PenTables.h\": a model may not use widgets/"},
      {"a screen beside the models", "content/ListView.cpp", "widgets/ServerImage.h", ""},
      {"a screen using a view beside it", "microblog/entries/StatusCell.cpp", "microblog/entries/CommentRow.h", "",
       blogView},
      {"a model using a model beside it", "microblog/entries/models/EntryGeometry.cpp",
       "microblog/entries/models/StatusCellFrame.h", ""},
      {"a model using the folder's shared models", "microblog/people/models/FollowersList.cpp",
       "microblog/models/Paging.h", ""},
      // A file of a feature's folder beside its models/ is a screen.
      {"a feature's screen", "microblog/timeline/HomeViewController.cpp", "widgets/ServerImage.h", ""},
      // A name says nothing: a file no place declares is no model.
      {"a name ending in Model", "contacts/SketchModel.cpp", "widgets/ServerImage.h", ""},
      {"a name with Model inside it", "contacts/ModelessSheet.cpp", "widgets/ServerImage.h", ""},
      {"the platform's own stores", "platform/device/CalendarStore.cpp", "platform/ui/ViewController.h", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    plant(kCleanTree);
    plant(c.also);
    plant({{c.file, std::string("#include \"") + c.include + "\"\n"}});
    const Outcome run = checkLayers(root);
    if (*c.expected == '\0') {
      EXPECT_EQ(run.status, 0) << run.out;
    } else {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
  }
}

// A breach its owner has still to mend is listed, file and header; the list
// only shrinks: a listed breach that is mended, or gone with its file, is
// reported until its line goes, and a breach not listed still fails.
TEST_F(CheckLayersTest, BreachesOfTheWallStillToMendAreListedAndTheListOnlyShrinks) {
  const std::string pending = "# still to mend\nim/MessageReceiving.cpp platform/ui/Application.h\n";
  plant({{"scripts/wall-pending", pending},
         {"im/MessageReceiving.cpp", "#include \"platform/ui/Application.h\"\n"}});
  Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;

  // Another header of the same file is no part of the entry.
  plant({{"im/MessageReceiving.cpp", "#include \"platform/ui/Application.h\"\n#include \"widgets/AlertView.h\"\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("im/MessageReceiving.cpp:2: includes \"widgets/AlertView.h\""), std::string::npos) << run.out;

  // Mended: the entry must go.
  plant({{"im/MessageReceiving.cpp", "#include \"platform/base/RunLoop.h\"\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("scripts/wall-pending:2: im/MessageReceiving.cpp no longer includes "
                         "\"platform/ui/Application.h\""),
            std::string::npos)
      << run.out;

  // The file split up and gone: the same.
  fs::remove(fs::path(root) / "im/MessageReceiving.cpp");
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  plant({{"scripts/wall-pending", "# still to mend\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;

  // A model reaching a view through a header beside it is listed the same
  // way: the file and the header it includes.
  plant({{"microblog/entries/CommentRow.h", "#pragma once\n#include \"platform/ui/View.h\"\n"},
         {"microblog/entries/models/StatusCellFrame.cpp", "#include \"microblog/entries/CommentRow.h\"\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  plant({{"scripts/wall-pending", "microblog/entries/models/StatusCellFrame.cpp microblog/entries/CommentRow.h\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;
  // Once the view no longer draws, the line is stale.
  plant({{"microblog/entries/CommentRow.h", "#pragma once\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("scripts/wall-pending:1: microblog/entries/models/StatusCellFrame.cpp includes "
                         "\"microblog/entries/CommentRow.h\" without breaching the wall now"),
            std::string::npos)
      << run.out;
}

// The folders inside a product folder include each other one way only:
// what two features share lives in a folder both include.
TEST_F(CheckLayersTest, FoldersInsideAProductFolderIncludeEachOtherOneWayOnly) {
  const Tree oneWay = {
      {"microblog/models/TimelineServer.h", "#pragma once\n"},
      {"microblog/parts/Dock.h", "#pragma once\n#include \"microblog/models/TimelineServer.h\"\n"},
      {"microblog/comments/models/CommentList.h", "#pragma once\n#include \"microblog/models/TimelineServer.h\"\n"},
      {"microblog/comments/WriteComment.h", "#pragma once\n#include \"microblog/parts/Dock.h\"\n"},
      {"microblog/timeline/Home.cpp",
       "#include \"microblog/comments/WriteComment.h\"\n#include \"microblog/models/TimelineServer.h\"\n"},
      {"microblog/tabs/Tabs.cpp", "#include \"microblog/timeline/Home.h\"\n#include \"microblog/parts/Dock.h\"\n"},
      // The files directly in the folder are the whole subsystem's, not a
      // folder of it: they make every feature's screens, and features may
      // use them.
      {"microblog/Classes.h", "#pragma once\n"},
      {"microblog/Classes.cpp", "#include \"microblog/tabs/Tabs.h\"\n#include \"microblog/Classes.h\"\n"},
      {"microblog/people/People.cpp", "#include \"microblog/Classes.h\"\n"},
      // Two product folders are layers, checked by rank, not here.
      {"speech/talk/Talk.cpp", "#include \"microblog/timeline/Home.h\"\n"},
  };
  plant(oneWay);
  Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;

  struct Case {
    const char* what;
    Tree planted;
    std::vector<std::string> expected;  // every include of the cycle, named
  };
  const Case cases[] = {
      {"two features", {{"microblog/comments/models/CommentList.h",
                         "#pragma once\n#include \"microblog/timeline/models/HomeTimeline.h\"\n"}},
       {"microblog/comments/models/CommentList.h:2: includes \"microblog/timeline/models/HomeTimeline.h\": "
        "microblog/comments, microblog/timeline include each other",
        "microblog/timeline/Home.cpp:1: includes \"microblog/comments/WriteComment.h\": microblog/comments, "
        "microblog/timeline include each other"}},
      {"round three", {{"microblog/comments/WriteComment.cpp", "#include \"microblog/tabs/Tabs.h\"\n"}},
       {"microblog/comments/WriteComment.cpp:1: includes \"microblog/tabs/Tabs.h\": microblog/comments, "
        "microblog/tabs, microblog/timeline include each other",
        "microblog/tabs/Tabs.cpp:1: includes \"microblog/timeline/Home.h\"",
        "microblog/timeline/Home.cpp:1: includes \"microblog/comments/WriteComment.h\""}},
      {"a shared folder reaching back", {{"microblog/models/Paging.h", "#pragma once\n#include \"microblog/people/People.h\"\n"},
                                         {"microblog/people/People.h", "#pragma once\n#include \"microblog/models/TimelineServer.h\"\n"}},
       {"microblog/models/Paging.h:2: includes \"microblog/people/People.h\": microblog/models, microblog/people "
        "include each other"}},
      {"a relative include", {{"microblog/parts/Badge.cpp", "#include \"../tabs/Tabs.h\"\n"},
                              {"microblog/tabs/Tabs.h", "#pragma once\n"}},
       {"microblog/parts/Badge.cpp:1: includes \"../tabs/Tabs.h\": microblog/comments, microblog/parts, "
        "microblog/tabs, microblog/timeline include each other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    plant(kCleanTree);
    plant(oneWay);
    plant(c.planted);
    run = checkLayers(root);
    EXPECT_EQ(run.status, 1) << run.out;
    for (const auto& line : c.expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// A cycle still to mend is listed with all its folders; once they no longer
// include each other, the line must go.
TEST_F(CheckLayersTest, ACycleStillToMendIsListedAndTheListOnlyShrinks) {
  plant({{"workflow/process/Host.h", "#pragma once\n"},
         {"workflow/process/Parent.cpp", "#include \"workflow/chart/Chart.h\"\n#include \"workflow/status/State.h\"\n"},
         {"workflow/chart/Chart.h", "#pragma once\n#include \"workflow/process/Host.h\"\n"},
         {"workflow/status/State.h", "#pragma once\n#include \"workflow/process/Host.h\"\n"}});
  Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;

  plant({{"scripts/wall-pending", "# still to mend\ncycle workflow/chart workflow/process workflow/status\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;

  // A new folder joining the cycle is not listed.
  plant({{"workflow/opinions/Sign.cpp", "#include \"workflow/process/Host.h\"\n"},
         {"workflow/process/Menu.cpp", "#include \"workflow/opinions/Sign.h\"\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("workflow/process/Menu.cpp:1: includes \"workflow/opinions/Sign.h\""), std::string::npos)
      << run.out;
  fs::remove(fs::path(root) / "workflow/process/Menu.cpp");

  // The chart no longer reaches back: the cycle is smaller than its line.
  plant({{"workflow/chart/Chart.h", "#pragma once\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("scripts/wall-pending:2: workflow/chart workflow/process workflow/status no longer include "
                         "each other: the entry goes"),
            std::string::npos)
      << run.out;
  plant({{"scripts/wall-pending", "# still to mend\ncycle workflow/process workflow/status\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CheckLayersTest, FolderWithoutARankCannotBeChecked) {
  // A new folder must be given its place before it is checked, not skipped.
  plant({{"platform/audio/Player.cpp", "#include \"platform/base/Clock.h\"\n"}});
  Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.out.find("platform/audio"), std::string::npos) << run.out;

  fs::remove_all(fs::path(root) / "platform/audio");
  plant({{"CMakeLists.txt", "set(NIMBRA_FOLDERS\n  platform/base core\n  calendar)\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.out.find("calendar"), std::string::npos) << run.out;

  // The build's order of folders must agree with the ranks.
  plant({{"CMakeLists.txt", "set(NIMBRA_FOLDERS\n  platform/base core platform/ui\n  widgets)\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_NE(run.out.find("platform/ui after core"), std::string::npos) << run.out;
  plant({{"CMakeLists.txt", "set(NIMBRA_FOLDERS\n  platform/base platform/db platform/net platform/ui core\n  widgets)\n"}});
  run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CheckLayersTest, BuildTreesAreNotChecked) {
  plant({{"build/CMakeCache.txt", ""}, {"build/core/generated.h", "#include \"app/main.h\"\n"}});
  const Outcome run = checkLayers(root);
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CheckLayersTest, ThisRepositoryKeepsItsLayers) {
  const Outcome run = checkLayers(NIMBRA_SOURCE_DIR);
  EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace
