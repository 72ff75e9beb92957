#pragma once
// What every web screen of the client shares about the "nimbra:" links of
// server pages and the script calls that answer them: splitting a command
// link into its fields, deciding whether the page that followed a link may
// ask the client for anything, and writing an answer as a script call that
// no value can break out of.
//
// A server page calls the client by following a link ("nimbra:gps:setPos",
// "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?...");
// the screen acts and answers by running "setPos('116.4,39.9');" in the
// page. The function name comes from the link and every value from the
// client or the user, so an answer is built here only: values become
// JavaScript string literals (quotes, backslashes, line breaks and "</"
// escaped) and a function name that is not a plain dotted identifier gives
// no script at all.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"

namespace nimbra::bridge {

// ---- Links ----

// The separators of command links.
inline constexpr std::string_view kFieldSeparator = ":";
inline constexpr std::string_view kBrowseSeparator = "@@TYLLKFGF@@";

// The link's fields at every `separator`, numbered from 0; empty fields are
// kept and percent-escapes stay as they are.
std::vector<std::string> splitFields(std::string_view link,
                                     std::string_view separator = kFieldSeparator);

// The fields of `link` when it contains `marker` and has exactly `count`
// fields at ":"; nullopt otherwise (the link is then no such command).
std::optional<std::vector<std::string>> commandFields(std::string_view link,
                                                      std::string_view marker, size_t count);

// Whether following `link` asks the client to act: the "nimbra:" commands,
// the browse list, the workflow link and the plugin pages that open the
// client's own screens. Only pages the client trusts (pageMayCommand) may.
bool isClientCommand(std::string_view link);

// The address the system opens for a call, message or mail link: "tel:",
// "sms:" or "mailto:" as the scheme of `link` (any case) gives "tel://",
// "sms://" or "mailto://" and the rest of the link (a "//" it has already
// kept once). nullopt for any other link: the same letters elsewhere in an
// address ("…?name=hotel:5") are no call.
std::optional<std::string> systemLinkAddress(std::string_view link);

// Scheme, host and effective port of two absolute URLs are the same.
bool sameOrigin(std::string_view a, std::string_view b);

// Whether a page at `pageURL` may ask the client to act: it comes from the
// configured server (`serverBase`, same scheme, host and port) or it is the
// page the client loaded itself (`clientLoadedURL`, fragments aside).
bool pageMayCommand(std::string_view pageURL, std::string_view serverBase,
                    std::string_view clientLoadedURL);

// The workflow link "http://nimbra/workflow?<query>" (or "https://") as the
// address of the form page: `base` (the server's getpage address with the
// session key), "&" and the link's query, escaped once. "" for a link of
// another form.
std::string workflowAddress(std::string_view link, std::string_view base);

// ---- Answers ----

// "nimbra:upload:<key>", the form in which pages keep an upload key.
std::string uploadKeyText(std::string_view key);

// `text` as a JavaScript string literal in single quotes: backslash, both
// quotes, control characters, U+2028 and U+2029 escaped, and "<" before "/"
// or "!" too, so the text can end neither the literal nor a script element.
std::string stringLiteral(std::string_view text);

// A JSON value as a JavaScript expression (the value itself), with "</",
// U+2028 and U+2029 escaped the same way.
std::string jsonExpression(const platform::Value& value);

// A reply text handed to a page function: its JSON value when it is JSON,
// else the text as a string literal.
std::string replyExpression(std::string_view reply);

// A page function name: dot-separated identifiers of ASCII letters, digits,
// "_" and "$", none starting with a digit.
bool isFunctionName(std::string_view name);

// "function(a,b,...)" followed by `end` (";" or ""), each argument already
// written as an expression (stringLiteral, a number, jsonExpression);
// nullopt when `function` is no function name.
std::optional<std::string> callScript(std::string_view function,
                                      const std::vector<std::string>& arguments,
                                      std::string_view end = ";");

}  // namespace nimbra::bridge
