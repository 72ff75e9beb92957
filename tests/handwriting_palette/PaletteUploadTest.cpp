// The palette's upload as the server receives it (address, fields in their
// order, key, file name, the picture), and how the replies of the upload
// and of the delete are told: to the opener, to the user in words, by the
// busy indicator going down.
#include <gtest/gtest.h>

#include <regex>

#include "core/FailureWords.h"
#include "handwriting/PaletteServer.h"
#include "platform/base/Crypto.h"
#include "platform/ui/Render.h"
#include "server/DemoUploads.h"
#include "tests/handwriting_palette/PaletteFixture.h"
#include "tests/support/NetTestUtil.h"

namespace nimbra::test {
namespace {

using platform::Value;
using services::PaletteOpener;
using Names = std::vector<std::string>;

// Confirms drawings in a palette and checks both sides of the call: the request in the server's
// log, and what reaches the opener, the alert and the notices. Most tests go through
// confirmDrawing(), then wait with quiet() before they read the log. Tests that loop over cases
// empty the log and the notices between cases, since their counts and lists are exact. The failure
// tests script the upload's reply before they confirm, as the request leaves with the confirm.
class PaletteUploadTest : public PaletteFixture {
 protected:
  // Confirms a palette of `who` with a whiteboard stroke, or with words up
  // to row `lastRow` (its first cell) when `lastRow` is set.
  void confirmDrawing(const std::shared_ptr<RecordingOpener>& who, std::optional<std::string> type = std::nullopt,
                      std::optional<int> lastRow = std::nullopt) {
    // Asks whether a row was given, not which: row 0 is set, so it opens the palette for words,
    // while no row opens the whiteboard. The type has to be set in this callback, before the
    // drawing is confirmed.
    auto palette = open(who, !lastRow, [&](Palette& p) {
      if (type) p.setUpLoadType(*type);
    });
    if (lastRow) {
      writeWord(*palette);
      // Each press goes down one row. With lastRow 2 the words stand in the first and the third
      // row; with 0 there is no press and both stand in the first.
      for (int row = 0; row < *lastRow; ++row) press(palette->bottomView(), DYPaletteToolView::kFourthTag);
      writeWord(*palette);
    } else {
      stroke(palette->paletteView(), platform::Point(30, 30), platform::Point(250, 200));
    }
    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
  }

  // The server's answer to the handwriting upload from now on; its other
  // Init.php pages answer as before.
  void scriptUpload(Reply reply) {
    // The page serves several functions, told apart by "m", so the script answers the upload alone
    // and hands the rest to the demo's own handler. The reply is captured by value and outlives
    // the caller's.
    server.on("Init.php", [this, reply](const RecordedRequest& r) {
      if (r.paramOr("m") == handwriting::PaletteServer::kUploadFunction) return reply;
      return server.demo().pageHandler("Init.php")(server.demo(), r);
    });
  }

  static std::string alertMessage() {
    auto alert = platform::AlertView::topAlert();
    return alert ? alert->message : "";
  }
};

// Holds the request to its exact form: the function and type travel in the query, the other five
// fields in the form.
TEST_F(PaletteUploadTest, TheUploadCarriesItsFieldsInOrderUnderItsKeyAndName) {
  auto who = opener(PaletteOpener::Page);
  confirmDrawing(who, std::string("3"));
  ASSERT_TRUE(quiet());
  const auto uploads = server.requestsTo("Init.php");
  ASSERT_EQ(uploads.size(), 1u);
  const auto& r = uploads[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.query, (server::Pairs{{"m", "handWritten_Upload"}, {"type", "3"}}));
  // Collects the names as they arrived, so that a change of order fails as well as a missing
  // field.
  Names fields;
  for (const auto& [name, value] : r.form) fields.push_back(name);
  EXPECT_EQ(fields, (Names{"sessionkey", "uploadKey", "uploadFileName", "uploadContentType", "imageBase64String"}));
  EXPECT_EQ(r.paramOr("sessionkey"), data().login().resultServerSessionKey());
  // The whole key has to match: 32 upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
  EXPECT_TRUE(std::regex_match(r.paramOr("uploadKey"),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
  // The test clock counts seconds and the file name milliseconds, hence the factor of 1000.
  const long long now = static_cast<long long>(kTestEpoch * 1000);
  // Reading the number stops at the dot of ".png". The name is put together again below to show
  // that nothing else stands in it.
  const long long named = std::stoll(r.paramOr("uploadFileName"));
  EXPECT_GE(named, now);
  EXPECT_LT(named, now + 60000) << "milliseconds of the clock";
  EXPECT_EQ(r.paramOr("uploadFileName"), std::to_string(named) + ".png");
  EXPECT_EQ(r.paramOr("uploadContentType"), "image/png");
  EXPECT_FALSE(r.header("Accept-Language")) << "the upload names no language";

  // The picture: the whole whiteboard as JPEG, in Base64.
  auto bytes = platform::base64Decode(r.paramOr("imageBase64String"));
  ASSERT_TRUE(bytes);
  const std::string jpeg(bytes->begin(), bytes->end());
  // A JPEG starts with the bytes FF D8, whatever name and type the fields give.
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  auto picture = platform::Image::fromData(jpeg);
  ASSERT_TRUE(picture);
  // The window less the status bar, the title bar and the bottom bar: 568 - 20 - 44 - 55 = 449
  // points, at one pixel a point.
  EXPECT_EQ(picture->size(), platform::Size(320, 568 - 20 - 44 - 55));
  EXPECT_TRUE(server::storedUpload(server.demo(), r.paramOr("uploadKey")));
}

// Both keys and both file names have to differ, since a name made from the clock's reading alone
// could repeat when two confirms fall together.
TEST_F(PaletteUploadTest, TwoUploadsAtOneInstantHaveTwoKeysAndTwoNamesAndNoTypeIsSentAsBefore) {
  confirmDrawing(opener(PaletteOpener::Page));
  confirmDrawing(opener(PaletteOpener::Page));
  ASSERT_TRUE(quiet());
  const auto uploads = server.requestsTo("Init.php");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].paramOr("uploadKey"), uploads[1].paramOr("uploadKey"));
  EXPECT_NE(uploads[0].paramOr("uploadFileName"), uploads[1].paramOr("uploadFileName"));
  // A palette without a type still sends the field, with the literal text "(null)", which the
  // server side has to go on expecting.
  EXPECT_EQ(uploads[0].paramOr("type"), "(null)");
}

TEST_F(PaletteUploadTest, TheWordsPictureEndsBelowTheRowOfTheLastWord) {
  // The picture is cut below the last word's row: row 0 gives 1 * 44 + 8 = 52 high, row 2 gives 3
  // * 44 + 8 = 140.
  for (int lastRow : {0, 2}) {
    SCOPED_TRACE(lastRow);
    // Without this the second pass would find the first one's upload in the log too.
    server.clearLog();
    confirmDrawing(opener(PaletteOpener::Page), std::nullopt, lastRow);
    ASSERT_TRUE(quiet());
    const auto uploads = server.requestsTo("Init.php");
    ASSERT_EQ(uploads.size(), 1u);
    auto picture = platform::Image::fromData(
        server::storedUpload(server.demo(), uploads[0].paramOr("uploadKey"))->data);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), platform::Size(320, (lastRow + 1) * 44 + 8));
    // White paper, the ruled line of the first row, a word in its cell.
    EXPECT_GT(picture->pixel(300, 20).r, 240);
    // The rows start 6 down and are 44 high, so the first ruled line lies at 50. It is light, so
    // the test asks just for a little less than white.
    EXPECT_LT(picture->pixel(300, 50).r, 250);
    bool inked = false;
    // Looks through the whole first cell, as where the strokes land in it is not fixed; one dark
    // pixel is enough.
    for (int x = 6; x < 50; ++x)
      for (int y = 6; y < 50; ++y) inked = inked || picture->pixel(x, y).r < 200;
    EXPECT_TRUE(inked);
  }
}

// ---------------------------------------------------------------------------
// Replies

struct ReplyCase {
  const char* what;
  Reply reply;
  // True when the body goes to the opener as it is; false when the alert tells the failure and the
  // opener gets nothing.
  bool answered;
  std::string words;  // the alert's reason ("" for none)
};

// One confirm for each reply, followed by the case of a server that is gone. The opener and the
// alert exclude each other: a reply reaches one of them.
TEST_F(PaletteUploadTest, AnUploadReplyIsTheOpenersAnswerOrAReasonInWords) {
  const std::string host = "127.0.0.1";
  Reply cut = Reply::json(Value{{"result", "1"}});
  // The body is a good answer, but the connection closes before it is complete, so it has to count
  // as a bad reply and not as a success.
  cut.failure = Reply::Failure::CloseConnection;
  server.clearLog();
  const ReplyCase cases[] = {
      {"success", Reply::json(Value{{"result", "1"}, {"uploadKey", "K"}}), true, ""},
      {"an error envelope", Reply::error("签名服务暂停", "009"), false,
       failureWords(ServerFailure::ServerText, host, "签名服务暂停")},
      {"an expired session: no re-login", Reply::error("会话已过期", "005"), false,
       failureWords(ServerFailure::ServerText, host, "会话已过期")},
      {"not JSON", Reply::text("<html>busy</html>", "text/html"), false, failureWords(ServerFailure::BadReply, host, "")},
      {"an empty reply", Reply::text("", "application/json"), false, failureWords(ServerFailure::BadReply, host, "")},
      {"500", Reply::withStatus(500, "oops"), false, failureWords(ServerFailure::ServerStatus, host, "")},
      {"the reply cut off", cut, false, failureWords(ServerFailure::BadReply, host, "")},
  };
  setStyle("1");
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    scriptUpload(c.reply);
    auto who = opener(PaletteOpener::Page);
    confirmDrawing(who);
    ASSERT_TRUE(quiet());
    pass();
    if (c.answered) {
      // The opener gets the body character for character, not a parsed or rewritten form.
      EXPECT_EQ(who->replies, std::vector<std::string>{c.reply.body});
      EXPECT_FALSE(platform::AlertView::topAlert());
      EXPECT_EQ(noticeNames(), (Names{"showLoadingView", "hideLoadingView"}));
    } else {
      EXPECT_TRUE(who->replies.empty()) << "nothing handed to the opener";
      auto alert = platform::AlertView::topAlert();
      // Stops the test when no alert is up, since the lines below read from it.
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title, tr("Failed in upload data"));
      EXPECT_EQ(alert->message, tr("Error Reason") + "(" + c.words + ")");
      EXPECT_EQ(alert->message.find("(null)"), std::string::npos);
      EXPECT_EQ(alert->buttonTitleAtIndex(0), tr("Dismiss"));
      // Takes the alert away, so that the next case cannot find this one's on top.
      alert->pressButton(0);
      // A failure posts "hideLoading" before the "hideLoadingView" that ends a success as well, so
      // a listener to either name stops being busy.
      EXPECT_EQ(noticeNames(), (Names{"showLoadingView", "hideLoading", "hideLoadingView"}))
          << "the busy indicator goes down";
    }
    EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "no silent re-login";
    // The next case compares its whole list of notices and searches the log again, so both start
    // empty.
    notices.clear();
    server.clearLog();
  }

  // Nothing answers at the address.
  const int port = server.port();
  // Comes last, because the cases above need the server. The port was read before, for the failure
  // message.
  server.stop();
  auto who = opener(PaletteOpener::Page);
  confirmDrawing(who);
  // No reply will come, so the alert itself is waited for.
  ASSERT_TRUE(waitFor([] { return platform::AlertView::topAlert() != nullptr; }));
  EXPECT_EQ(alertMessage(), tr("Error Reason") + "(" + failureWords(ServerFailure::Unreachable, host, "") + ")")
      << "port " << port;
  EXPECT_TRUE(who->replies.empty());
}

// The kind of opener decides the road of a successful upload: the approval panel is served by a
// notice and the conversation by a picture handed to it. Neither gets the server's reply text.
TEST_F(PaletteUploadTest, TheApprovalPanelGetsThePictureAndItsKeyTheConversationThePictureFirst) {
  setStyle("1");
  auto panel = opener(PaletteOpener::ApprovalPanel);
  confirmDrawing(panel);
  ASSERT_TRUE(quiet());
  ASSERT_EQ(noticeNames(), (Names{"showLoadingView", "processPaletteView", "hideLoadingView"}));
  // The list checked just above puts "processPaletteView" second, so index 1 is the notice with
  // the picture.
  const Value& info = notices[1].info;
  const std::string key = server.requestsTo("Init.php")[0].paramOr("uploadKey");
  EXPECT_EQ(platform::stringOf(info, "uploadkey"), key);
  const auto& bytes = info["handImage"].get_binary();
  // Compared byte for byte with what the server stored, so the panel cannot have been given a
  // picture encoded a second time.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), server::storedUpload(server.demo(), key)->data)
      << "the picture that went up";
  EXPECT_TRUE(panel->replies.empty());

  // The conversation has the picture, on the main thread; nothing after.
  notices.clear();
  // The conversation's part starts with an empty log, without the panel's upload.
  server.clearLog();
  auto chat = opener(PaletteOpener::Conversation);
  confirmDrawing(chat);
  ASSERT_TRUE(quiet());
  ASSERT_EQ(chat->pictures.size(), 1u);
  // The full whiteboard again, 320 by 449.
  EXPECT_EQ(chat->pictures[0]->size(), platform::Size(320, 449));
  EXPECT_TRUE(chat->replies.empty());
}

// The upload has to keep what it needs for itself, the picture and the opener, and no reference to
// the palette, its whiteboard or its model. Otherwise a slow server would keep a closed palette
// alive.
TEST_F(PaletteUploadTest, AnUploadUnderWayHoldsNeitherThePaletteNorItsViews) {
  auto who = opener(PaletteOpener::MainScreen);
  auto palette = open(who, true);
  stroke(palette->paletteView(), platform::Point(30, 30), platform::Point(250, 200));
  // Weak pointers watch the objects without keeping them; a strong one here would make the checks
  // below fail.
  std::weak_ptr<Palette> closed = palette;
  std::weak_ptr<platform::View> whiteboard = palette->paletteView();
  std::weak_ptr<handwriting::PaletteModel> model = palette->model();
  // Set before the confirm, so that the reply is still outstanding when the pointers are checked.
  server.setDelay(0.5);
  press(palette->topView(), DYPaletteToolView::kConfirmTag);
  // Drops the test's own reference; what is still alive after the pass is held by something else.
  palette.reset();
  pass();
  EXPECT_TRUE(closed.expired());
  EXPECT_TRUE(whiteboard.expired());
  EXPECT_TRUE(model.expired());
  ASSERT_TRUE(quiet());
  EXPECT_EQ(who->replies.size(), 1u) << "the opener still hears of it";
}

struct DeleteCase {
  const char* what;
  std::string style;
  Reply reply;
  Names after;  // the notices after the confirm's own
};

// Confirming a palette that has an upload key and no drawing deletes that upload. The reply
// decides which notice follows, and the style decides its name when the delete succeeded.
TEST_F(PaletteUploadTest, ADeleteReplyClearsTheDrawingOrTakesTheIndicatorDown) {
  const DeleteCase cases[] = {
      {"deleted", "", Reply::json(Value{{"result", "1"}}), {"processPalette"}},
      {"deleted, style 1", "1", Reply::json(Value{{"result", "1"}}), {"processPaletteView"}},
      {"an error envelope", "", Reply::error("文件不存在", "202"), {"hideLoading"}},
      {"no reply", "", Reply::withStatus(502), {"hideLoading"}},
      {"anything else", "", Reply::json(Value{{"result", "0"}}), {}},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    setStyle(c.style);
    // The reply is copied into the handler, which then does not depend on the loop's variable.
    server.onMethod("delupload", [reply = c.reply](const RecordedRequest&) { return reply; });
    auto who = opener(PaletteOpener::MainScreen);
    // The key stands for an earlier upload. Nothing is drawn, so the confirm has something to
    // delete and nothing to send.
    auto palette = open(who, false, [](Palette& p) { p.setUploadKey("K-9"); });
    // Opening the palette may post notices too; the lists compared below begin at the confirm.
    notices.clear();
    server.clearLog();
    press(palette->topView(), DYPaletteToolView::kConfirmTag);
    pass();
    ASSERT_TRUE(quiet());
    // The confirm posts these two whatever the server says, and the reply's own notice comes after
    // them. With result "0" none is added and the list stays at two.
    Names expected{"processPaletteView", "paletteVCForOld"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(noticeNames(), expected);
    const auto deletes = server.requestsTo("client.do", "delupload");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].paramOr("uploadID"), "K-9");
    EXPECT_TRUE(deletes[0].header("Accept-Language")) << "as every screen's request";
    EXPECT_FALSE(platform::AlertView::topAlert()) << "a failed delete says nothing";
  }
}

// The palette's row of the architecture's table of places and failures:
// an upload of a palette opened from an item page (which keeps no state of
// the palette, closed by then) that the server refuses, answers with an
// error status, cuts short, does not answer in time, or that no network
// reaches: the drawing is not lost, the alert says why and offers "Try
// again", and that sends the same picture under the same key once, the
// busy indicator up again until the server answers.
TEST_F(PaletteUploadTest, AFailedUploadFromAPageKeepsTheDrawingAndTryAgainSendsIt) {
  enum class Fault { Refused, ServerError, Cut, TimedOut, NoNetwork };
  struct Case {
    const char* what;
    Fault fault;
    std::string words;
  };
  const std::string host = "127.0.0.1";
  const Case cases[] = {
      {"refused", Fault::Refused, failureWords(ServerFailure::ServerText, host, "签名服务暂停")},
      {"an HTTP error", Fault::ServerError, failureWords(ServerFailure::ServerStatus, host, "")},
      {"the reply cut", Fault::Cut, failureWords(ServerFailure::BadReply, host, "")},
      {"no answer in time (the platform's)", Fault::TimedOut, failureWords(ServerFailure::TimedOut, host, "")},
      {"no network", Fault::NoNetwork, failureWords(ServerFailure::Unreachable, host, "")},
  };
  setStyle("1");
  // Kept because the case without a network puts a closed port in the settings, and the retry
  // needs the real one back.
  const std::string port = data().settings().serverPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the script, the log and the notices of the one before.
    server.clearScripts();
    server.clearLog();
    notices.clear();
    switch (c.fault) {
      case Fault::Refused: scriptUpload(Reply::error("签名服务暂停", "009")); break;
      case Fault::ServerError: scriptUpload(Reply::withStatus(500, "<html>busy</html>")); break;
      case Fault::Cut: {
        // The same good body as a success, cut by the closing connection, so that the cut alone
        // makes it fail.
        Reply cut = Reply::json(Value{{"result", "1"}});
        cut.failure = Reply::Failure::CloseConnection;
        scriptUpload(cut);
        break;
      }
      case Fault::TimedOut: server.holdMethod(""); break;  // the upload names no "method"
      case Fault::NoNetwork: data().settings().setServerPort(std::to_string(nettest::closedPort())); break;
    }
    auto who = opener(PaletteOpener::Page);
    confirmDrawing(who);
    ASSERT_TRUE(waitFor([] {
      // Passing time inside the wait lets the held request run into its time-out; the other faults
      // show their alert along the way.
      pass(0.1);
      return platform::AlertView::topAlert() != nullptr;
    })) << "the failure is told";
    auto alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->title, tr("Failed in upload data"));
    EXPECT_EQ(alert->message, tr("Error Reason") + "(" + c.words + ")");
    EXPECT_TRUE(who->replies.empty());
    ASSERT_EQ(alert->buttonTitleAtIndex(1), tr("Try again"));
    if (c.fault == Fault::Refused) (void)platform::render(*window, renderPath("palette-upload-refused"), 2);
    EXPECT_EQ(noticeNames(), (Names{"showLoadingView", "hideLoading", "hideLoadingView"})) << "not busy any more";
    // Taken before the log is cleared, to compare with the retry. It is empty when there was no
    // network, as nothing arrived.
    const auto refused = server.requestsTo("Init.php");

    // The server takes it now.
    server.clearScripts();
    // Lets the request held for the time-out case go. It has to be over before the log is cleared
    // below, or it could be counted as the retry.
    server.releaseHeld();
    data().settings().setServerPort(port);
    ASSERT_TRUE(quiet());
    server.clearLog();
    notices.clear();
    // The palette is closed by now, so the alert's button has to lead to the picture and key by
    // itself.
    alert->pressButton(1);
    ASSERT_TRUE(quiet());
    pass();
    const auto uploads = server.requestsTo("Init.php");
    ASSERT_EQ(uploads.size(), 1u) << "sent again, once";
    // Without a first request there is nothing to compare with; the checks further down still show
    // that the drawing arrived.
    if (!refused.empty()) {
      EXPECT_EQ(uploads[0].paramOr("uploadKey"), refused[0].paramOr("uploadKey"));
      EXPECT_EQ(uploads[0].paramOr("imageBase64String"), refused[0].paramOr("imageBase64String")) << "the same drawing";
    }
    EXPECT_FALSE(uploads[0].paramOr("imageBase64String").empty());
    EXPECT_TRUE(server::storedUpload(server.demo(), uploads[0].paramOr("uploadKey"))) << "the server has it";
    // The failed attempt handed over nothing, so the one reply is the retry's.
    EXPECT_EQ(who->replies.size(), 1u) << "the page hears of its upload";
    EXPECT_EQ(noticeNames(), (Names{"showLoadingView", "hideLoadingView"})) << "busy while it is sent again";
  }
}

}  // namespace
}  // namespace nimbra::test
