// Entry functions of the screens' readers that need no server: the links
// server pages follow, push payloads, scanned codes and the names of
// documents.
#include <cstring>

#include "content/DocumentsViewController.h"
#include "content/PageBridge.h"
#include "core/Session.h"
#include "home/PushMessages.h"
#include "home/ScanQRcodeViewController.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/device/Push.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

// A JavaScript string literal as stringLiteral writes it: quoted, and no
// character inside can end the literal, the line or a script element.
bool isSafeLiteral(const std::string& literal) {
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return false;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(literal[i]);
    if (c == '\\') {
      ++i;  // an escape and what it escapes
      continue;
    }
    if (c == '\'' || c == '"' || c < 0x20 || c == 0x7F) return false;
    if (c == '<' && i + 2 < literal.size() && (literal[i + 1] == '/' || literal[i + 1] == '!')) return false;
    if (c == 0xE2 && i + 2 < literal.size() && static_cast<unsigned char>(literal[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(literal[i + 2]) == 0xA8 || static_cast<unsigned char>(literal[i + 2]) == 0xA9))
      return false;
  }
  return platform::isValidUtf8(literal);
}

}  // namespace

int pageLink(const uint8_t* data, size_t size) {
  prepareProcess();
  Fields fields(data, size);
  const std::string link = fields.next();
  const std::string function = fields.next();
  const std::string value = fields.next();
  const std::string page = fields.next();

  // Splitting keeps every byte: the fields joined again are the link.
  for (std::string_view separator : {bridge::kFieldSeparator, bridge::kBrowseSeparator}) {
    const auto parts = bridge::splitFields(link, separator);
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) joined += (i ? std::string(separator) : "") + parts[i];
    NIMBRA_FUZZ_CHECK(joined == link);
  }
  for (size_t count = 2; count <= 8; ++count)
    if (auto f = bridge::commandFields(link, "nimbra:", count)) NIMBRA_FUZZ_CHECK(f->size() == count);
  (void)bridge::isClientCommand(link);

  // A system link is one only by its scheme.
  if (auto address = bridge::systemLinkAddress(link)) {
    const std::string lower = platform::toLower(link.substr(0, 7));
    NIMBRA_FUZZ_CHECK(lower.rfind("tel:", 0) == 0 || lower.rfind("sms:", 0) == 0 || lower.rfind("mailto:", 0) == 0);
    NIMBRA_FUZZ_CHECK(address->find("://") != std::string::npos);
  }

  // Who may command: nothing from an empty page; the server's own pages.
  NIMBRA_FUZZ_CHECK(!bridge::pageMayCommand("", page, ""));
  if (bridge::sameOrigin(link, page)) NIMBRA_FUZZ_CHECK(bridge::sameOrigin(page, link));
  (void)bridge::pageMayCommand(link, page, value);

  // The workflow address stays one URL: the base it was given leads it.
  const std::string base = "http://127.0.0.1:9/oa/client.do?method=getpage&sessionkey=K";
  const std::string address = bridge::workflowAddress(link, base);
  if (!address.empty()) NIMBRA_FUZZ_CHECK(address.rfind("http://127.0.0.1:9/oa/client.do?", 0) == 0);

  // Answers: no value escapes its literal, no name that is not one runs.
  const std::string literal = bridge::stringLiteral(value);
  NIMBRA_FUZZ_CHECK(isSafeLiteral(literal));
  const auto call = bridge::callScript(function, {literal, bridge::replyExpression(value)});
  NIMBRA_FUZZ_CHECK(call.has_value() == bridge::isFunctionName(function));
  if (call) NIMBRA_FUZZ_CHECK(call->rfind(function + "(", 0) == 0);
  (void)bridge::jsonExpression(platform::parseJson(value));
  (void)bridge::uploadKeyText(value);
  settle();
  return 0;
}

int pushPayload(const uint8_t* data, size_t size) {
  prepareProcess();
  // The payload as a file dropped into the inbox, read as the client
  // reads it, taken into the push fields and shown as the alert.
  const std::string path = platform::fs::join(platform::fs::tmpDir(), "fuzz-push.json");
  NIMBRA_FUZZ_CHECK(platform::fs::writeFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size)));
  auto payload = platform::PushService::readPayload(path);
  (void)platform::fs::remove(path);  // the next input writes it again
  if (!payload) return 0;
  Session& mobile = Session::current();
  mobile.login().setResultServerModules(
      Value::array({Value{{"module", "1"}, {"group", "g"}, {"scope", "s"}, {"label", "Flow"}}}));
  AppDelegate::takePushPayload(*payload);
  // The alert text the payload carried, and nothing else.
  const Value& message = *payload;
  const auto aps = message.find("aps");
  if (aps != message.end() && aps->is_object()) {
    const auto alert = aps->find("alert");
    if (alert != aps->end() && alert->is_string() && !alert->get_ref<const std::string&>().empty()) {
      // A NUL inside is left out rather than cutting the alert there.
      std::string shown = alert->get_ref<const std::string&>();
      std::erase(shown, '\0');
      NIMBRA_FUZZ_CHECK(mobile.push().resultPushMessage() == shown);
    }
  }
  Value pushDict = Value::object();
  (void)PushMessages::showPushMessage(mobile, *payload, pushDict, {});
  platform::MainLoop::shared().drainMain();
  if (auto alert = platform::AlertView::topAlert()) {
    (void)PushMessages::answerPushAlert(mobile, *alert, 1, pushDict, nullptr);
    alert->pressButton(0);
  }
  settle();
  platform::runResetHooks();
  return 0;
}

int qrText(const uint8_t* data, size_t size) {
  prepareProcess();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool login = ScanQRcodeViewController::isLoginCode(text);
  if (login) NIMBRA_FUZZ_CHECK(text.find(ScanQRcodeViewController::kLoginMarker) != std::string::npos);
  (void)ScanQRcodeViewController::loginKey(text);
  // The result screen laid out and drawn, and each of its buttons pressed
  // (the login goes to a port where nothing answers).
  auto window = platform::Window::make();
  auto screen = std::make_shared<ScanQRcodeViewController>();
  screen->setQRcodeString(text);
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  (void)platform::renderToImage(*window, 1.0);
  for (int tag : {ScanQRcodeViewController::kCopyTag, ScanQRcodeViewController::kOpenTag,
                  ScanQRcodeViewController::kLoginTag}) {
    if (auto button = std::dynamic_pointer_cast<platform::Button>(screen->view()->viewWithTag(tag)))
      screen->btnClick(*button);
  }
  screen->qrcodeRequestsuccessed(text);
  settle();
  window->setHidden(true);
  platform::runResetHooks();
  return 0;
}

int documentName(const uint8_t* data, size_t size) {
  prepareProcess();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A name never leaves the attachments folder.
  for (const auto& name : {DocumentsViewController::getFileName(text), DocumentsViewController::safeFileName(text)}) {
    if (!name || name->empty()) continue;
    NIMBRA_FUZZ_CHECK(name->find('/') == std::string::npos);
    NIMBRA_FUZZ_CHECK(*name != "." && *name != "..");
    NIMBRA_FUZZ_CHECK(name->find('\0') == std::string::npos);
    const std::string folder = DocumentsViewController::attachmentsFolder();
    NIMBRA_FUZZ_CHECK(platform::fs::parentDir(platform::fs::join(folder, *name)) == folder);
  }
  auto screen = std::make_shared<DocumentsViewController>();
  (void)screen->view();
  screen->setIconImage(text);
  settle();
  return 0;
}

}  // namespace nimbra::fuzz
