#pragma once
// The person card inside the main screen's content area: photo, name, duty,
// sub-company, department, supervisor, work mode, office, phones and
// e-mail, with buttons that dial, text, mail and save the person as a
// device contact. Opened from a conversation it has only the user id and
// asks the server for the person first. A leftward swipe asks the main
// screen to go back.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "contacts/cards/models/PersonCardModel.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class UserView : public platform::ViewController,
                 public services::PersonCardPage,
                 public platform::GestureRecognizerDelegate {
 public:
  std::string className() const override { return "UserView"; }

  // services::PersonCardPage
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setAddress(const ModuleAddress& address) override {
    module_ = address.module.value_or("");
    scope_ = address.scope.value_or("");
    person_.setUserId(address.detail.value_or(""));
  }
  // The list row's person dictionary as the router has it (home/ knows no
  // Person), read here once; any other value, an empty object too, is a
  // person with no values. Null: the next showView() fetches the person.
  void setUserData(const platform::Value& person) override;
  void showView() override;

  const std::optional<Person>& userData() const { return person_.person(); }
  const std::string& detail() const { return person_.userId(); }
  void initData(const platform::Value&) {}
  // The swipe back is heard over the boxes' scroll view as well.
  bool shouldRecognizeSimultaneously(platform::GestureRecognizer&, platform::GestureRecognizer&) override {
    return true;
  }
  static bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1 || orientation == 2; }

  // Button actions.
  void importButtonPressed();
  void telButtonPressed();
  void mobileButtonPressed();
  void smsButtonPressed();
  void mailButtonPressed();

  // What the card shows (tests and the renderer look at these).
  CardMetrics metrics{75, 12, 90};
  platform::View::Ptr loadingView;
  std::shared_ptr<platform::ScrollView> scrollView;
  platform::View::Ptr view11, view12, view21, view31;
  std::shared_ptr<platform::Button> doImpButton, doTelButton, doSmsButton, doMobileButton, doEmailButton;
  std::shared_ptr<platform::ImageView> photoView;
  // The value label of each row, by the server's key of its value.
  std::map<std::string, std::shared_ptr<platform::Label>> valueLabels;
  std::shared_ptr<platform::PanGestureRecognizer> pan;
  // The photo the last build asked for.
  CardPhoto photo;

 private:
  void buildLoadingView(double w, double h);
  void build();
  void fetch();
  void fetched(const PersonCardModel::Outcome& outcome);
  void handlePan(platform::PanGestureRecognizer& recognizer);
  void addRow(const platform::View::Ptr& box, int row, const char* title, const char* key, const std::string& value,
              double titleX, double titleWidth, double valueX, double valueWidth, double fontSize);
  void openLink(ContactLink link);

  std::string module_, scope_;
  // Whom the card is for, the person it shows and its request.
  PersonCardModel person_;
  platform::Subscription panAction_;
  platform::SubscriptionSet buttonActions_;
};

}  // namespace nimbra::contacts
