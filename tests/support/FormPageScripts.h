#pragma once
// The demo server's workflow form page (server/demo/pages/form.html) as a
// browser would run it, for the headless web view: the page's functions
// answer from the page's own JSON block ("form-answers"), exactly as their
// JavaScript does on the desktop. The work centre's pages carry such a
// block too, for "getMenus()" and "doLeftButton();". answerFormScripts() installs that on a
// web view; every script it does not know answers nothing.
//
// The page's state plays along too: "setSign2Form" keeps the opinion it is
// handed (its arguments read as the string literals they are), an
// operation's "doSubmit" answers a message when a required opinion is
// missing and otherwise follows the page's submit address with the kept
// opinion and a token of the submission's own (after the script returned,
// as a browser navigates), and
// "getFormSignatureCallback" follows the signature link.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WebView.h"

namespace nimbra::test {

// The answer the form page `html` gives to `script`; nullopt for a script
// it has no function for.
std::optional<std::string> formPageAnswer(const std::string& html, const std::string& script);

// The arguments of a script call written with JavaScript string literals
// ('…' or "…", with escapes) and bare words (null); nullopt when it is no
// call of that form.
std::optional<std::vector<std::string>> callArguments(const std::string& script);

// Lets `web` answer every script from the page it shows.
void answerFormScripts(const platform::WebView::Ptr& web);

}  // namespace nimbra::test
