// Logins that ask for a second proof, against the demo server's users
// "captcha", "dynamic" and "token": the dialog of each number, a fresh
// captcha per dialog, the answer sent once and then never again.
#include "platform/base/Localization.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/LayoutCheck.h"
#include "tests/shell_login/LoginFixture.h"

namespace nimbra::test {
namespace {

class LoginChallengeTest : public LoginFixture {
 protected:
  // Logs `id` in with the demo password and waits for the reply's dialog.
  void loginAs(const std::string& id) {
    show();
    type(login->loginId(), id);
    type(login->password(), "demo");
    type(login->serverUrl(), address());
    driver.tap(login->loginBtn());
    ASSERT_TRUE(idle());
  }
  // Types `answer` into the dialog's field and taps OK.
  void answer(const std::string& text) {
    ASSERT_TRUE(dialogShown());
    if (!text.empty()) {
      type(login->field(), text);
      EXPECT_EQ(login->field()->text(), text);
    }
    driver.tap(login->okBtn());
    ASSERT_TRUE(idle());
  }
  bool dialogShown() const { return login->customView() && login->customView()->superview() == login->view(); }
  std::string title() const { return login->titleLab()->text(); }
  std::vector<std::string> sent(const char* param) const {
    std::vector<std::string> out;
    for (const auto& r : loginRequests()) out.push_back(r.paramOr(param));
    return out;
  }
  size_t captchas() const { return server.requestsTo("authcode.do").size(); }
};

TEST_F(LoginChallengeTest, CaptchaAskedAgainAfterAWrongAnswerWithAFreshPicture) {
  loginAs("captcha");
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(title(), tr("Entercaptcha"));
  EXPECT_FALSE(login->isLoadingShown());
  // On top of everything, the overlay included.
  EXPECT_EQ(login->view()->subviews().back(), login->customView());
  EXPECT_EQ(login->field()->text(), "");
  EXPECT_FALSE(login->field()->isFirstResponder());
  ASSERT_TRUE(waitFor([&] { return login->imageView()->image() != nullptr; }));
  EXPECT_EQ(captchas(), 1u);
  const auto firstPicture = login->imageView();
  keepPng(*window, "login_captcha");

  answer("1111");
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(title(), tr("Re-entercaptcha"));
  EXPECT_EQ(login->field()->text(), "");
  EXPECT_NE(login->imageView(), firstPicture);
  ASSERT_TRUE(waitFor([&] { return captchas() == 2 && login->imageView()->image(); }));
  // Each captcha is asked with its own random `r`.
  const auto fetched = server.requestsTo("authcode.do");
  EXPECT_NE(fetched[0].paramOr("r"), fetched[1].paramOr("r"));

  answer("4739");
  EXPECT_TRUE(handedOver());
  EXPECT_EQ(sent("authcode"), (std::vector<std::string>{"", "1111", "4739"}));
  EXPECT_EQ(sent("dynapass"), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(data().login().loginAuthcode().empty());
}

TEST_F(LoginChallengeTest, DynamicPasswordEmptyAnswerBringsTheFirstDialogBack) {
  loginAs("dynamic");
  EXPECT_EQ(title(), tr("Enterdynamic password"));
  answer("000000");
  EXPECT_EQ(title(), tr("Password mistake,Please enter correct one"));

  // Nothing typed: not sent; the dialog comes back asking afresh, with a
  // field of its own, the earlier one gone from the screen.
  const auto earlier = login->field();
  const size_t logins = loginRequests().size();
  answer("");
  EXPECT_EQ(loginRequests().size(), logins);
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(title(), tr("Enterdynamic password"));
  EXPECT_NE(login->field(), earlier);
  EXPECT_EQ(earlier->superview(), nullptr);
  EXPECT_EQ(login->field()->frame(), platform::Rect(12, 70, 260, 25));
  // No captcha for a dynamic password.
  EXPECT_EQ(captchas(), 0u);

  answer("123456");
  EXPECT_TRUE(handedOver());
  EXPECT_EQ(sent("dynapass"), (std::vector<std::string>{"", "000000", "123456"}));
  EXPECT_EQ(sent("authcode"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(sent("tokenpass"), (std::vector<std::string>{"", "", ""}));
}

TEST_F(LoginChallengeTest, TokenPasswordIsSentOnceOnly) {
  unregisterFakeHome();  // stay, to log in again
  loginAs("token");
  EXPECT_EQ(title(), tr("Enterpassword token"));
  answer("111111");
  EXPECT_EQ(title(), tr("Re-enterpassword token"));
  answer("654321");
  EXPECT_FALSE(data().login().resultServerSessionKey().empty());
  EXPECT_TRUE(data().login().loginTokenpass().empty());

  // The next login sends none.
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  EXPECT_EQ(sent("tokenpass"), (std::vector<std::string>{"", "111111", "654321", ""}));
}

TEST_F(LoginChallengeTest, EveryDialogFitsItsWordsInBothLanguages) {
  show();
  for (const char* language : {"en", "zh-Hans"}) {
    platform::setPreferredLanguage(language);
    for (const char* number : {"112", "113", "100", "106", "108", "109"}) {
      SCOPED_TRACE(std::string(language) + " " + number);
      login->showInputView(number);
      ASSERT_TRUE(dialogShown());
      EXPECT_EQ(layoutFaults(*login->customView()), std::vector<std::string>{});
    }
  }
  platform::setPreferredLanguage("");
  keepPng(*window, "login_token_again");
}

TEST_F(LoginChallengeTest, CancelSendsNothing) {
  loginAs("dynamic");
  const size_t logins = loginRequests().size();
  driver.tap(login->cancleBtn());
  settle();
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(loginRequests().size(), logins);
  EXPECT_FALSE(login->isLoadingShown());
  EXPECT_FALSE(login->isLoginBtnPressed());

  // The next press sends no challenge answer, and is asked again.
  driver.tap(login->loginBtn());
  ASSERT_TRUE(idle());
  EXPECT_EQ(sent("dynapass"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(title(), tr("Enterdynamic password"));
}

TEST_F(LoginChallengeTest, ReplyWithTheSameNumberTwiceLeavesOneField) {
  server.onMethod("login", [](const RecordedRequest&) { return Reply::error("请输入动态密码", "100"); });
  loginAs("dynamic");
  const auto first = login->field();
  answer("42");
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(title(), tr("Enterdynamic password"));
  EXPECT_NE(login->field(), first);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_FALSE(first->isDescendantOf(window.get()));
}

// Return in the dialog's field answers it, as OK does (a keyboard's Return
// after the answer is the last step of the form).
TEST_F(LoginChallengeTest, TypingInTheDialogLiftsItAndReturnAnswersIt) {
  loginAs("captcha");
  const double y = login->customView()->frame().minY();
  driver.tap(login->field());
  ASSERT_TRUE(login->field()->isFirstResponder());
  EXPECT_EQ(login->customView()->frame().minY(), y - LoginView::kDialogLift);
  // The form stays where it is, and no tap-outside recogniser is put up.
  EXPECT_EQ(login->loginPanel()->frame().minY(), 50);
  EXPECT_FALSE(login->cancelGesture());
  driver.typeText("4739");
  EXPECT_TRUE(driver.pressReturn());
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_FALSE(dialogShown());
  ASSERT_TRUE(idle());
  EXPECT_EQ(sent("authcode"), (std::vector<std::string>{"", "4739"}));
  EXPECT_TRUE(handedOver());
}

// OK while the answer is still being typed: the keyboard's going away
// fetches the configuration beside the new login, and each reply is
// handled by itself.
TEST_F(LoginChallengeTest, AnswerWhileTypingRunsConfigurationAndLoginSideBySide) {
  loginAs("captcha");
  const size_t configs = configRequests().size();
  type(login->field(), "4739");
  driver.tap(login->okBtn());
  // The fetch starts when the keyboard has finished going away, which a
  // quick login reply can beat: wait for it before waiting for the road.
  ASSERT_TRUE(waitFor([&] { return configRequests().size() > configs; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(configRequests().size(), configs + 1);
  EXPECT_EQ(sent("authcode"), (std::vector<std::string>{"", "4739"}));
  EXPECT_TRUE(handedOver());
}

TEST_F(LoginChallengeTest, UnknownNumbersShowNoDialog) {
  show();
  for (const char* number : {"101", "005", "", "1120"}) login->showInputView(number);
  EXPECT_FALSE(login->customView());
  EXPECT_EQ(captchas(), 0u);
}

}  // namespace
}  // namespace nimbra::test
