#pragma once
// The demo server's workflow form page (server/demo/pages/form.html) as a
// browser would run it, for the headless web view: the page's functions
// answer from the page's own JSON block ("form-answers"), exactly as their
// JavaScript does on the desktop. answerFormScripts() installs that on a
// web view; every script it does not know answers nothing.
#include <optional>
#include <string>

#include "platform/ui/WebView.h"

namespace nimbra::test {

// The answer the form page `html` gives to `script`; nullopt for a script
// it has no function for.
std::optional<std::string> formPageAnswer(const std::string& html, const std::string& script);

// Lets `web` answer every script from the page it shows.
void answerFormScripts(const platform::WebView::Ptr& web);

}  // namespace nimbra::test
