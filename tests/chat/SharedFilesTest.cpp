// A room's shared files without a window: who may delete which file, what
// unfolds, the download address, the photo's name, and the two-step upload
// against the demo server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "chat/files/models/RoomFileServer.h"
#include "chat/files/models/SharedFilesModel.h"
#include "content/DocumentsViewController.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "platform/base/Dates.h"
#include "platform/base/Url.h"
#include "platform/graphics/Image.h"
#include "server/DemoRoomFiles.h"
#include "server/DemoUploads.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/RoomFiles.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using chat::SharedFilesModel;
using platform::Value;

// The uploader's login id and display name are separate arguments, so a test can give two people
// the same name. The file name follows from the id: "F1" becomes "F1.png".
im::RoomFile fileOf(const std::string& id, const std::string& loginId, const std::string& uploader) {
  return im::RoomFile{loginId, id, id + ".png", "1.2KB", "2026-03-02 08:00:00", uploader};
}

// ---------------------------------------------------------------------------
// Rows

TEST(SharedFileRows, TheDeleteButtonFollowsLoginIdsNotNames) {
  // The login ids (me, creator, uploaderId) are expected to decide the button. The display name
  // must not: 张三 appears in rows with either outcome.
  struct Case {
    const char* why;
    const char* chatType;
    const char* me;
    const char* creator;
    const char* uploaderId;
    const char* uploaderName;
    bool shown;
  };
  // In a room only one's own file has the button; in a group the creator has it on others' files
  // too; other chat types have none. The second and third rows differ only in the chat type. In
  // the row without a chat address all three ids are empty and therefore equal, so a bare
  // comparison of ids would wrongly show the button.
  const Case cases[] = {
      {"own file in a room", "room", "demo", "token", "demo", "张三", true},
      {"a room's creator over another's file", "room", "demo", "demo", "token", "赵六", false},
      {"a group's creator over another's file", "group", "demo", "demo", "token", "赵六", true},
      {"own file in a group", "group", "demo", "token", "demo", "张三", true},
      {"another's file in a group", "group", "demo", "token", "dynamic", "王五", false},
      {"a namesake's file in a room", "room", "demo", "token", "privacy", "张三", false},
      {"a namesake's file in a group", "group", "demo", "token", "privacy", "张三", false},
      {"a one-to-one chat", "single", "demo", "demo", "demo", "张三", false},
      {"a broadcast", "广播", "demo", "demo", "demo", "张三", false},
      {"no chat address yet", "group", "", "", "", "张三", false},
      {"a file without its uploader's id", "room", "demo", "token", "", "张三", false},
  };
  for (const Case& c : cases) {
    // The expectation below is one line shared by all the cases, so the trace is what tells which
    // one failed.
    SCOPED_TRACE(c.why);
    SharedFilesModel model;
    model.setRoom({"demoroom", c.creator, c.chatType});
    model.setMe(c.me);
    model.setFiles({fileOf("F1", c.uploaderId, c.uploaderName)});
    EXPECT_EQ(model.showsDeleteButton(0), c.shown);
  }
}

// The unfolded state must belong to the file's id. One row far down a list of 150 is unfolded,
// then the list is replaced by its reverse to separate the file from its position.
TEST(SharedFileRows, UnfoldingFollowsTheFileForAnyNumberOfRows) {
  std::vector<im::RoomFile> files;
  // Row n holds file "Fn" until the list is reversed, which lets the row numbers below be read as
  // file ids.
  for (int i = 0; i < 150; ++i) files.push_back(fileOf("F" + std::to_string(i), "token", "赵六"));
  SharedFilesModel model;
  model.setRoom({"demoroom", "token", "room"});
  model.setFiles(files);
  model.toggle(120);
  EXPECT_TRUE(model.isUnfolded(120));
  EXPECT_EQ(model.rowHeight(120), SharedFilesModel::kUnfoldedHeight);
  // Both ends, the direct neighbours of 120 and two rows further off are checked, so a state
  // shared between rows would show up.
  for (int row : {0, 99, 100, 119, 121, 149}) EXPECT_FALSE(model.isUnfolded(row)) << row;
  EXPECT_EQ(model.rowHeight(121), SharedFilesModel::kFoldedHeight);

  // A new list in another order: the file stays unfolded, not the place.
  std::reverse(files.begin(), files.end());
  // With 150 files, F120 moves from row 120 to row 149 - 120 = 29. Row 120 now holds F29, which
  // was never unfolded.
  model.setFiles(files);
  EXPECT_TRUE(model.isUnfolded(29));
  EXPECT_FALSE(model.isUnfolded(120));
  model.toggle(29);
  EXPECT_FALSE(model.isUnfolded(29));
  // The last valid row is 149, so this index is one past the end. The model must answer false for
  // it and not read beyond the list.
  EXPECT_FALSE(model.isUnfolded(150)) << "past the list";
}

// Hiding the button is not enough: askToDelete applies the same rule and refuses an unfolded row.
// Folding the row again gives the button back.
TEST(SharedFileRows, AnUnfoldedRowShowsNoDeleteButton) {
  SharedFilesModel model;
  model.setRoom({"demoroom", "token", "room"});
  model.setMe("demo");
  model.setFiles({fileOf("F1", "demo", "张三")});
  // The button must be there at first, or its absence after the toggle would prove nothing about
  // unfolding.
  ASSERT_TRUE(model.showsDeleteButton(0));
  model.toggle(0);
  EXPECT_FALSE(model.showsDeleteButton(0));
  EXPECT_FALSE(model.askToDelete(0));
  model.toggle(0);
  EXPECT_TRUE(model.showsDeleteButton(0));
}

// The pending delete is held by file, not by row. F2 is asked about in row 1, and after the
// refresh row 1 holds F1 while F2 sits in row 2, so a remembered row number would delete the wrong
// file.
TEST(SharedFileRows, TheConfirmedDeleteIsTheFileWhoseButtonWasTapped) {
  auto host = std::make_shared<RecordingShareFilesHost>();
  SharedFilesModel model;
  model.setHost(host);
  model.setRoom({"demogroup", "demo", "group"});
  model.setMe("demo");
  model.setFiles({fileOf("F1", "token", "赵六"), fileOf("F2", "demo", "张三")});
  // The user is the group's creator and may delete F1 as well, so the permission rule would not
  // stop a confirmation that picked the wrong row.
  ASSERT_TRUE(model.askToDelete(1));
  // A refreshed list arrives while the user reads the question.
  model.setFiles({fileOf("F3", "token", "赵六"), fileOf("F1", "token", "赵六"), fileOf("F2", "demo", "张三")});
  ASSERT_TRUE(model.confirmDelete());
  EXPECT_EQ(host->calls, std::vector<std::string>{"deleteGroupFiles F2"});
  // Nothing is pending any more: a second confirmation deletes nothing.
  ASSERT_TRUE(model.confirmDelete());
  // The count stays at one from the first confirmation. Confirming with nothing pending counts as
  // success, not as an error.
  EXPECT_EQ(host->calls.size(), 1u);
  // A delete the room page cannot send hands back its reason.
  host->refusal = platform::Error(platform::Error::Code::Network, "offline");
  // F2 is asked for by its row in the refreshed list, which is now 2.
  ASSERT_TRUE(model.askToDelete(2));
  // The host's refusal must come back through confirmDelete unchanged, since its message is what
  // the caller can show.
  auto refused = model.confirmDelete();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "offline");
}

// ---------------------------------------------------------------------------
// The download address

TEST(SharedFileAddress, TheTwoValuesAreEscapedOnceWithoutTheSessionKey) {
  // An empty port or context means that part is left out together with its separator: no trailing
  // ":" and no double "/".
  struct Case {
    const char* protocol;
    const char* host;
    const char* port;
    const char* context;
    const char* name;
    const char* expected;
  };
  // In "R&D #1+2.png" the & becomes %26, the space %20, the # %23 and the + %2B. Left bare, &
  // would end the filename value and # would start a fragment. Escaping twice would turn %26 into
  // %2526. Chinese names are escaped byte by byte in UTF-8, so 季 becomes %E5%AD%A3.
  const Case cases[] = {
      {"http", "10.0.0.5", "", "", "a.png", "http://10.0.0.5/download.do?fileid=F1&filename=a.png"},
      {"https", "oa.example.cn", "8443", "", "a.png", "https://oa.example.cn:8443/download.do?fileid=F1&filename=a.png"},
      {"http", "oa.example.cn", "", "oa", "a.png", "http://oa.example.cn/oa/download.do?fileid=F1&filename=a.png"},
      {"https", "oa.example.cn", "81", "oa", "R&D #1+2.png",
       "https://oa.example.cn:81/oa/download.do?fileid=F1&filename=R%26D%20%231%2B2.png"},
      {"http", "10.0.0.5", "", "", "季度报告.png",
       "http://10.0.0.5/download.do?fileid=F1&filename=%E5%AD%A3%E5%BA%A6%E6%8A%A5%E5%91%8A.png"},
  };
  auto& data = Session::current();
  // A session key is set on purpose: the checks below then show that the address leaves it out
  // even though one is available.
  data.login().setResultServerSessionKey("KEY-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The address is built from the session's settings, so all four must be in place before
    // downloadAddress is called and its text is taken.
    data.settings().setServerProtocol(c.protocol);
    data.settings().setServerIP(c.host);
    data.settings().setServerPort(c.port);
    data.settings().setServerContext(c.context);
    const ServerUrl url = SharedFilesModel::downloadAddress(im::RoomFile{"demo", "F1", c.name, "", "", ""});
    EXPECT_FALSE(url.hasSessionKey());
    const std::string text = data.textOf(url);
    EXPECT_EQ(text, c.expected);
    // Each value reads back whole: nothing in the name cuts the query.
    const auto items = platform::url::parse(text)->queryItems();
    // This stops the test if the query was cut or split, because the two lines below index into
    // the items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].second, "F1");
    EXPECT_EQ(items[1].second, c.name);
    // The preview saves the file under the whole name, too.
    EXPECT_EQ(DocumentsViewController::getFileName(text), c.name);
  }
}

// ---------------------------------------------------------------------------
// The photo's name

TEST(SharedFilePhoto, TheNameIsTheMomentWithoutLeadingZeros) {
  // The moment is made from wall-clock fields and the name is made from the moment, so the zone is
  // fixed to keep the result independent of the machine's own.
  platform::dates::setTimeZone("Asia/Shanghai");
  struct Case {
    int year, month, day, hour, minute, second;
    const char* expected;
  };
  // The fields are joined without padding: 2024, 1, 2, 3, 4, 5 gives "202412345", and midnight on
  // 2026-03-02 adds one "0" for each of hour, minute and second. Names are therefore not unique:
  // January 11 and November 1 of 2024, both at midnight, would both give "2024111000".
  const Case cases[] = {
      {2024, 1, 2, 3, 4, 5, "202412345.png"},
      {2024, 12, 31, 23, 59, 59, "20241231235959.png"},
      {2026, 3, 2, 0, 0, 0, "202632000.png"},
  };
  for (const Case& c : cases) {
    const double t = platform::dates::makeDate(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(SharedFilesModel::photoFileName(t), c.expected);
    // Two photos within the same second share the name.
    EXPECT_EQ(SharedFilesModel::photoFileName(t + 0.9), c.expected);
  }
}

// A null picture must come back as a RefusedInput error, never as empty bytes that could be
// uploaded. A real picture then shows that the same call does produce a PNG.
TEST(SharedFilePhoto, APictureThatCannotBeEncodedIsRefused) {
  auto bytes = SharedFilesModel::photoBytes(nullptr);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().is(platform::Error::Code::RefusedInput));
  auto avatar = platform::Image::named("main_user_avatar.png");
  ASSERT_TRUE(avatar);
  auto png = SharedFilesModel::photoBytes(avatar);
  ASSERT_TRUE(png);
  // A PNG file begins with the byte 0x89 followed by the letters "PNG", hence the offset of 1.
  EXPECT_EQ(png.value().substr(1, 3), "PNG");
}

// ---------------------------------------------------------------------------
// Uploading against the demo server

class SharedFileUpload : public DemoServerFixture {
 protected:
  // The base fixture has to come first because the login needs its server, and the uploads below
  // need the session key that the login leaves behind.
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal assertion inside a helper only returns from that helper. This wrapper ends SetUp as
    // well, so the model is not prepared without a login.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    model.setHost(host);
    model.setRoom({"demoroom", "demo", "room"});
    // Module and scope are arbitrary but distinct, so the file message test can tell whether they
    // were passed on and not swapped.
    chatModule.module = "12";
    chatModule.scope = "7";
    png = platform::Image::named("main_user_avatar.png")->pngData();
    // Empty bytes would be refused before anything is sent, and every upload test would then fail
    // for a misleading reason.
    ASSERT_FALSE(png.empty());
  }
  // Uploads and waits for the outcome: "ok" or the failure's words.
  std::string upload(const std::string& name = "202412345.png") {
    // The callback writes to these locals by reference, so the helper waits for the outcome before
    // it returns.
    int ends = 0;
    std::string outcome;
    model.uploadPhoto(png, name, chatModule, [&](platform::Result<void> r) {
      ++ends;
      outcome = r ? "ok" : r.error().message();
    });
    EXPECT_TRUE(waitFor([&] { return ends > 0; }));
    // Waiting on after the first outcome gives a second, unwanted callback the time to arrive,
    // which the count below would then catch.
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_EQ(ends, 1) << "an upload ends once";
    // The flag must be cleared after a failure as well as after a success, since the failure cases
    // go through this helper too.
    EXPECT_FALSE(model.uploading());
    return outcome;
  }
  // The order of the pairs is kept, so comparing the result checks the order of the form's fields
  // as well as their presence.
  static std::vector<std::string> names(const server::Pairs& pairs) {
    std::vector<std::string> out;
    for (const auto& [name, value] : pairs) out.push_back(name);
    return out;
  }

  std::shared_ptr<RecordingShareFilesHost> host = std::make_shared<RecordingShareFilesHost>();
  SharedFilesModel model;
  ModuleAddress chatModule;
  // upload() sends whatever this holds at the time of the call, so a test can swap the picture
  // between two uploads.
  std::string png;
};

// Follows one upload through both requests: the file goes out in a multipart request, then a file
// message refers to it by key, and only then is the host asked to refresh the list.
TEST_F(SharedFileUpload, TheFileThenTheFileMessageThenTheListAgain) {
  ASSERT_EQ(upload(), "ok");
  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 1u);
  std::vector<std::string> parts;
  for (const auto& part : uploads[0].parts) parts.push_back(part.name);
  EXPECT_EQ(parts, (std::vector<std::string>{"method", "sessionkey", "uploadKey", "uploadFileName",
                                              "uploadContentType", "uploadFile"}));
  const server::Part* file = uploads[0].part("uploadFile");
  // The lookup gives a pointer, so a missing part has to end the test before the lines below
  // dereference it.
  ASSERT_TRUE(file);
  EXPECT_EQ(file->data, png);
  EXPECT_EQ(file->fileName, std::optional<std::string>("202412345.png"));
  EXPECT_EQ(file->contentType, "image/png");
  EXPECT_EQ(uploads[0].paramOr("uploadContentType"), "image/png");
  EXPECT_EQ(uploads[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  const std::string key = uploads[0].paramOr("uploadKey");
  // A UUID in text form is 32 hex digits and 4 hyphens, 36 characters in all.
  EXPECT_EQ(key.size(), 36u) << "a new UUID";

  const auto messages = server.requestsTo("client.do", "postjson");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(names(messages[0].form), (std::vector<std::string>{"sessionkey", "method", "module", "scope", "func",
                                                               "roomid", "msg", "msgType", "fileType", "uploadID"}));
  EXPECT_EQ(messages[0].paramOr("module"), "12");
  EXPECT_EQ(messages[0].paramOr("scope"), "7");
  EXPECT_EQ(messages[0].paramOr("func"), "docupload");
  EXPECT_EQ(messages[0].paramOr("roomid"), "demoroom");
  EXPECT_EQ(messages[0].paramOr("msg"), "sendmsg");
  EXPECT_EQ(messages[0].paramOr("msgType"), "image");
  EXPECT_EQ(messages[0].paramOr("fileType"), "image/png");
  // This key is the only link between the two requests: the file message carries no bytes and no
  // file name.
  EXPECT_EQ(messages[0].paramOr("uploadID"), key);

  EXPECT_EQ(host->calls, std::vector<std::string>{"upDateGroupfilesInfo"});
  const Value files = server::roomFiles(server.demo(), "demoroom");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(platform::stringOf(files[0], "filename"), "202412345.png");
  EXPECT_EQ(platform::stringOf(files[0], "loginid"), "demo");
}

TEST_F(SharedFileUpload, TheFileMessageNamesWhatTheUploadAnswered) {
  // A server that keeps the file under a key of its own and a type it
  // decided: the message names those, not what the client sent.
  server.onMethod("upload", [this](const RecordedRequest& r) {
    // The scripted reply stands in for the server's own handling of the upload, so the file is
    // stored here by hand under the key that the file message will name.
    server::keepUpload(server.demo(), "SERVER-KEY", server::StoredUpload{"x.png", "image/x-png", "bytes", ""});
    return server::Reply::json(
        Value{{"upload", Value::array({Value{{"uploadKey", "SERVER-KEY"}, {"contentType", "image/x-png"}}})}});
  });
  ASSERT_EQ(upload(), "ok");
  const auto messages = server.requestsTo("client.do", "postjson");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].paramOr("uploadID"), "SERVER-KEY");
  EXPECT_EQ(messages[0].paramOr("fileType"), "image/x-png");
}

// Two photos picked within one second carry one name; the server keeps a
// room's files by their ids and the uploads by their keys, so neither
// hides the other: both are listed, and each opens with its own bytes.
TEST_F(SharedFileUpload, TwoPhotosOfOneSecondAreTwoFilesEachWithItsOwnBytes) {
  // With the zone fixed, 05:55:05 on 2026-12-16 gives the fields 2026, 12, 16, 5, 55, 5 and so the
  // name "202612165555.png" expected below.
  platform::dates::setTimeZone("Asia/Shanghai");
  const double t = platform::dates::makeDate(2026, 12, 16, 5, 55, 5);
  const std::string first = SharedFilesModel::photoFileName(t);
  ASSERT_EQ(SharedFilesModel::photoFileName(t + 0.5), first);
  // The first picture is copied because the fixture's png is overwritten before the second upload.
  const std::string red = png;
  auto other = platform::Image::named("icon_w.jpeg");
  ASSERT_TRUE(other);
  const std::string other_png = other->pngData();
  ASSERT_FALSE(other_png.empty());
  // If both pictures had the same bytes, the final comparison could not tell a mixed-up download
  // from a correct one.
  ASSERT_NE(other_png, red);

  ASSERT_EQ(upload(first), "ok");
  png = other_png;
  ASSERT_EQ(upload(first), "ok");

  const Value files = server::roomFiles(server.demo(), "demoroom");
  ASSERT_EQ(files.size(), 2u) << files.dump();
  const std::string a = platform::stringOf(files[0], "fileid"), b = platform::stringOf(files[1], "fileid");
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::stringOf(files[0], "filename"), "202612165555.png");
  EXPECT_EQ(platform::stringOf(files[1], "filename"), "202612165555.png");
  // The bytes are fetched through the model's own download address, so the check covers the file
  // id in the address as well as what the server stored.
  auto bytesOf = [](const Value& f) {
    im::RoomFile file{platform::stringOf(f, "loginid"), platform::stringOf(f, "fileid"),
                      platform::stringOf(f, "filename")};
    return send(data().requestWithURL(data().textOf(SharedFilesModel::downloadAddress(file)))).body;
  };
  // The comparison is made outside the macro, so a failure prints the message and not the raw
  // bytes of two images.
  EXPECT_TRUE(bytesOf(files[0]) == red) << "the first photo opens with its own bytes";
  EXPECT_TRUE(bytesOf(files[1]) == other_png) << "the second photo opens with its own bytes";
}

// Failures before the file message expect none to be sent; failures at that step expect exactly
// one. In either case the caller gets the words and the host is not asked for the list.
TEST_F(SharedFileUpload, AFailureAtEitherStepIsToldAndRefreshesNothing) {
  struct Case {
    const char* why;
    const char* method;  // the step scripted ("" for none)
    std::function<server::Reply()> reply;
    bool closed;                // nothing listens at the server's address
    std::string expected;       // the words the alert carries
    size_t fileMessages;        // how many file messages went out
  };
  // Replies that lack the upload entry, its key or its type all end in the same words as a reply
  // that is not JSON, so a half-filled entry never leads to a file message.
  const std::string cut = wordsOf("FailureBadReply");
  const Case cases[] = {
      {"no answer", "", nullptr, true, wordsOf("CheckConnection"), 0},
      {"an error in the upload", "upload", [] { return server::Reply::error("磁盘已满", "201"); }, false, "磁盘已满", 0},
      {"an error in the file message", "postjson", [] { return server::Reply::error("群组不存在", "301"); }, false,
       "群组不存在", 1},
      {"no upload entry", "upload", [] { return server::Reply::json(Value{{"result", "1"}}); }, false, cut, 0},
      {"an empty upload list", "upload", [] { return server::Reply::json(Value{{"upload", Value::array()}}); },
       false, cut, 0},
      {"an entry without its key", "upload",
       [] { return server::Reply::json(Value{{"upload", Value::array({Value{{"contentType", "image/png"}}})}}); },
       false, cut, 0},
      {"an entry without its type", "upload",
       [] { return server::Reply::json(Value{{"upload", Value::array({Value{{"uploadKey", "K"}}})}}); }, false,
       cut, 0},
      {"an upload that is no JSON", "upload", [] { return server::Reply::text("<html>busy</html>", "text/html"); },
       false, cut, 0},
      {"500 at the file message", "postjson", [] { return server::Reply::withStatus(500, "oops"); }, false,
       wordsOf("FailureServerStatus"), 1},
  };
  const std::string port = data().settings().serverPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Scripts, log and recorded calls are cleared for each case, so the counts below belong to
    // this case alone.
    server.clearScripts();
    server.clearLog();
    host->calls.clear();
    // An empty method name has the terminating zero as its first character, so nothing is scripted
    // and the null reply of that case is never called.
    if (*c.method) server.onMethod(c.method, [reply = c.reply](const RecordedRequest&) { return reply(); });
    if (c.closed) data().settings().setServerPort(std::to_string(nettest::closedPort()));
    EXPECT_EQ(upload(), c.expected);
    // The real port is put back at once, or the cases after the closed one would find no server
    // either.
    data().settings().setServerPort(port);
    EXPECT_EQ(server.requestsTo("client.do", "postjson").size(), c.fileMessages);
    EXPECT_TRUE(host->calls.empty()) << "the list is not asked for again";
  }
  // This also covers the cases where the file itself was uploaded and only the file message
  // failed: an upload alone does not list a file in the room.
  EXPECT_EQ(server::roomFiles(server.demo(), "demoroom").size(), 0u);
}

TEST_F(SharedFileUpload, ASlowServerEndsTheUploadOnceWhenItAnswers) {
  server.setDelay(0.3);
  int ends = 0;
  // A success adds 1 and a failure 100, so a final value of exactly 1 means one success and no
  // other ending.
  model.uploadPhoto(png, "a.png", chatModule, [&](platform::Result<void> r) { ends += r ? 1 : 100; });
  EXPECT_TRUE(model.uploading());
  ASSERT_TRUE(waitFor([&] { return ends > 0; }));
  EXPECT_TRUE(waitUntilQuiet());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(host->calls, std::vector<std::string>{"upDateGroupfilesInfo"});
}

TEST_F(SharedFileUpload, NothingUnreadableIsSent) {
  int ends = 0;
  std::string words;
  model.uploadPhoto("", "a.png", chatModule, [&](platform::Result<void> r) {
    ++ends;
    words = r ? "ok" : r.error().message();
  });
  // There is no wait before this check: the refusal must reach the callback before uploadPhoto
  // returns.
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(words, wordsOf("The picture cannot be read"));
  EXPECT_TRUE(waitUntilQuiet());
  EXPECT_EQ(server.requestsTo("client.do", "upload").size(), 0u);
}

TEST_F(SharedFileUpload, TheFileGoesIntoItsRequestOffTheMainThread) {
  // The queue that builds upload requests is held: until it runs, nothing
  // may be sent, so the main thread has not built the request itself.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // The task gets its own copy of the shared future and blocks the queue until release is set,
  // which keeps the upload's request from being built.
  chat::RoomFileServer::requestQueue().async([held] { held.wait(); });
  const size_t before = ServerCall::shared().pending();
  int ends = 0;
  std::string outcome;
  model.uploadPhoto(png, "202412345.png", chatModule, [&](platform::Result<void> r) {
    ++ends;
    outcome = r ? "ok" : r.error().message();
  });
  EXPECT_EQ(ServerCall::shared().pending(), before) << "sent before the worker built it";
  // The upload counts as running from the call on, even while its request does not exist yet.
  EXPECT_TRUE(model.uploading());
  // The checks before this line are non-fatal, so the queue is released even when one of them
  // fails.
  release.set_value();
  EXPECT_TRUE(waitFor([&] { return ends > 0; }));
  EXPECT_EQ(outcome, "ok");
  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 1u);
  const server::Part* file = uploads[0].part("uploadFile");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->data, png);
  EXPECT_TRUE(waitUntilQuiet());
}

// Calls the two server methods directly, without the model, and puts each through the same five
// endings. A renewed session must give the same result as a plain success.
TEST_F(SharedFileUpload, TheServerObjectsEndings) {
  using chat::RoomFileServer;
  using chat::UploadedFile;
  RoomFileServer files;
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  const std::string refused = "server error: 没有权限";
  auto upload = [&](std::function<void(std::string)> record) {
    files.upload("a.png", "image/png", png, "KEY-1", [record](platform::Result<UploadedFile> r) {
      record(seen<UploadedFile>(r, [](const UploadedFile& f) { return f.uploadKey + " " + f.contentType; }));
    });
  };
  auto message = [&](std::function<void(std::string)> record) {
    // The file is stored again at each start of the call, so the message has an upload to refer to
    // whichever ending is being run.
    server::keepUpload(server.demo(), "KEY-2", server::StoredUpload{"b.png", "image/png", png, ""});
    files.docupload(chatModule, "demogroup", UploadedFile{"image/png", "KEY-2"},
                    [record](platform::Result<void> r) { record(seen(r)); });
  };
  const std::vector<EndingCase> cases = {
      {"upload", "client.do", "upload", Ending::Success, upload, "ok KEY-1 image/png"},
      {"upload", "client.do", "upload", Ending::Refusal, upload, refused},
      {"upload", "client.do", "upload", Ending::CutReply, upload, cut},
      {"upload", "client.do", "upload", Ending::SessionRenewed, upload, "ok KEY-1 image/png"},
      {"upload", "client.do", "upload", Ending::NoAnswer, upload, unreachable},
      {"file message", "client.do", "postjson", Ending::Success, message, "ok"},
      {"file message", "client.do", "postjson", Ending::Refusal, message, refused},
      {"file message", "client.do", "postjson", Ending::CutReply, message, cut},
      {"file message", "client.do", "postjson", Ending::SessionRenewed, message, "ok"},
      {"file message", "client.do", "postjson", Ending::NoAnswer, message, unreachable},
  };
  runEndings(server, cases);
}

// Both requests are only built and inspected, never sent. They differ in certificate policy,
// Strict for the upload and PinOnFirstUse for the file message, while both carry the session key,
// so a change to shared request code must keep the two apart.
TEST(SharedFileRequests, TheUploadVerifiesTheServerAndTheFileMessageKeepsTheClientsPolicy) {
  const ServerRequest upload =
      chat::RoomFileServer::uploadRequest(ServerUrl("https://oa.example.cn/client.do"), "a.png", "image/png", "bytes", "K");
  EXPECT_EQ(upload.http.certificatePolicy, platform::CertificatePolicy::Strict);
  EXPECT_FALSE(upload.http.persistentConnection);
  EXPECT_EQ(upload.http.timeout, 10);
  const ServerRequest message = chat::RoomFileServer::docuploadRequest({}, "room", {"image/png", "K"});
  EXPECT_EQ(message.http.certificatePolicy, platform::CertificatePolicy::PinOnFirstUse);
  EXPECT_TRUE(message.carriesSessionKey());
  EXPECT_TRUE(upload.carriesSessionKey());
}

}  // namespace
}  // namespace nimbra::test
