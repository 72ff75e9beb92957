/*
 * Reads a link the page is about to follow and turns it into commands for the client plus the
 * decision whether the web view loads it. The item page's reading runs the link through an ordered
 * table of rules, which may add several commands, rewrite the link for later rules or end the
 * reading. The server page's reading is a shorter chain of tests in another order that ends at the
 * first match and gives at most one command. Neither carries out a command; describe writes one as
 * text. Nothing is kept between calls.
 */
#include "content/page/PageCommand.h"

#include "content/PageBridge.h"
#include "platform/base/Strings.h"

namespace nimbra::page {

namespace {

using Fields = std::vector<std::string>;
using Commands = std::vector<PageCommand>;

// Markers are looked for anywhere in the link, not just at its start, so the order of the tests
// decides when a link holds several.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string joined(const Fields& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
  return out;
}

// What a rule did with the link.
enum class Outcome {
  Pass,   // nothing, or something that lets the link load
  Keep,   // the link is not loaded; the reading goes on
  Serve,  // the client serves the link: not loaded, the reading ends
};

// One test of the reading. A field command names its marker, its number of
// fields and how its command is made from them; any other test is a
// function that may add commands and rewrite the link for the tests after
// it.
struct Rule {
  // A rule is filled in one of two ways: marker, fields and make together, or test alone. The
  // count in fields must cover the highest index make reads, as 6 does for f[5].
  std::string_view marker = {};
  size_t fields = 0;
  PageCommand (*make)(const Fields& fields) = nullptr;
  Outcome (*test)(std::string& link, const LinkContext& context, Commands& out) = nullptr;
};

// Attachments the page links to by name.
constexpr std::string_view kDocumentEndings[] = {".pdf", ".html", ".rtf", ".doc", ".docx", ".xls", ".xlsx",
                                                 ".ppt", ".pptx", ".png", ".jpg", ".jpeg", ".bmp", ".gif"};

// In module -2 the request and address book rules below pass, so those pages load in place instead
// of opening elsewhere.
bool isWorkflowSearch(const LinkContext& context) { return platform::intValue(context.module) == -2; }

Outcome personPicker(std::string& link, const LinkContext&, Commands& out) {
  if (!contains(link, "nimbra:Browser:HRMRESOURCE")) return Outcome::Pass;
  // The whole link travels with the command because the answer is cut from it later:
  // personPickerAnswer reads its fields 5 to 7.
  out.push_back(command::PersonPicker{link});
  return Outcome::Serve;
}

Outcome browseList(std::string& link, const LinkContext&, Commands& out) {
  if (!contains(link, "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?")) return Outcome::Pass;
  out.push_back(command::BrowseList{link});
  return Outcome::Serve;
}

Outcome systemLinks(std::string& link, const LinkContext&, Commands& out) {
  // A call, a message or a mail only by the link's own scheme ("…?name=
  // hotel:5" dials nothing), handed over once: the web view does not load
  // it after (which would hand it over a second time); the reading goes on.
  const auto address = bridge::systemLinkAddress(link);
  if (!address) return Outcome::Pass;
  out.push_back(command::SystemLink{*address});
  return Outcome::Keep;
}

Outcome handWrite(std::string& link, const LinkContext&, Commands& out) {
  if (!contains(link, "nimbra:handWrite")) return Outcome::Pass;
  // The fields go along uncut, and handwritingAnswer takes the function from index 3: for
  // nimbra:handWrite:a:sign that is "sign".
  out.push_back(command::HandWrite{bridge::splitFields(link)});
  return Outcome::Serve;
}

Outcome download(std::string& link, const LinkContext&, Commands& out) {
  // Stands before the document rule in the table, so a download.do link that ends in ".pdf"
  // becomes one Download and no Document.
  if (!contains(link, "download.do")) return Outcome::Pass;
  out.push_back(command::Download{link});
  return Outcome::Serve;
}

Outcome document(std::string& link, const LinkContext&, Commands& out) {
  // The lowered copy is for comparing only; the command keeps the link's own case. "A.PDF"
  // matches, while "a.pdf?x=1" does not, as the ending must close the link.
  const std::string lower = platform::toLower(link);
  for (std::string_view ending : kDocumentEndings) {
    if (!platform::endsWith(lower, ending)) continue;
    out.push_back(command::Document{link});
    return Outcome::Serve;
  }
  return Outcome::Pass;
}

Outcome goBack(std::string& link, const LinkContext&, Commands& out) {
  // "home.do#" marks a link that stays within the page, so it passes and loads; a plain "home.do"
  // becomes a step back.
  if (!contains(link, "home.do") || contains(link, "home.do#")) return Outcome::Pass;
  out.push_back(command::GoBack{});
  return Outcome::Keep;
}

Outcome loginPage(std::string& link, const LinkContext&, Commands&) {
  // The login page is held back without a command, so at this rule the client has nothing to do.
  return contains(link, "login.do") ? Outcome::Keep : Outcome::Pass;
}

Outcome contentPage(std::string& link, const LinkContext&, Commands& out) {
  if (!contains(link, "mobile/plugin/2/content.jsp")) return Outcome::Pass;
  out.push_back(command::ContentPage{});
  // Passing after adding a command is deliberate: the client learns of the content page and the
  // web view still loads it.
  return Outcome::Pass;
}

Outcome workflowRequestPage(std::string& link, const LinkContext& context, Commands& out) {
  if (!contains(link, "mobile/plugin/1/view.jsp") || isWorkflowSearch(context)) return Outcome::Pass;
  // The request opens in the process screen, on its client page; the tests
  // after this one read that address.
  link = platform::replaceAll(link, "view.jsp", "client.jsp");
  out.push_back(command::OpenProcess{link});
  return Outcome::Keep;
}

Outcome addressBookItem(std::string& link, const LinkContext& context, Commands& out) {
  constexpr std::string_view marker = "&detailid=";
  if (!contains(link, "mobile/plugin/6/view.jsp") || isWorkflowSearch(context) || !contains(link, marker))
    return Outcome::Pass;
  // The value after the last marker, up to the next "&".
  const auto start = link.rfind(marker) + marker.size();
  const auto end = link.find('&', start);
  // "&detailid=42&from=1" gives "42"; when no "&" follows, everything to the end of the link is
  // taken.
  out.push_back(command::OpenItem{link.substr(start, end == std::string::npos ? std::string::npos : end - start)});
  return Outcome::Keep;
}

Outcome workflowLink(std::string& link, const LinkContext&, Commands& out) {
  if (!contains(link, "nimbra/workflow")) return Outcome::Pass;
  out.push_back(command::WorkflowLink{link});
  return Outcome::Keep;
}

Outcome refusedPortal(std::string& link, const LinkContext& context, Commands&) {
  // An empty suffix is found in every link and would hold them all back, so it is skipped.
  for (const auto& suffix : context.refusedPortals)
    if (!suffix.empty() && contains(link, suffix)) return Outcome::Keep;
  return Outcome::Pass;
}

// The item page's reading, in order.
const Rule kRules[] = {
    {.test = personPicker},
    {.test = browseList},
    {.test = systemLinks},
    {.test = handWrite},
    {.test = download},
    {.test = document},
    {.test = goBack},
    {.test = loginPage},
    {.test = contentPage},
    {.test = workflowRequestPage},
    {.test = addressBookItem},
    {"nimbra:palette:", 3, [](const Fields& f) -> PageCommand { return command::Palette{f[2]}; }},
    {"nimbra:speech:", 4,
     [](const Fields& f) -> PageCommand {
       // Splitting nimbra:speech:say:box puts "nimbra" and "speech" at 0 and 1, so the page's own
       // values start at 2.
       return command::Speech{f[2], f[3]};
     }},
    {"nimbra:play:", 3, [](const Fields& f) -> PageCommand { return command::Play{f[2]}; }},
    {"nimbra:upload:", 6,
     [](const Fields& f) -> PageCommand {
       return command::Upload{f[2], f[3], f[4], f[5]};
     }},
    {"nimbra:gps:", 3, [](const Fields& f) -> PageCommand { return command::Position{f[2]}; }},
    {"nimbra:showBlogLocation:", 3, [](const Fields& f) -> PageCommand { return command::Map{f[2]}; }},
    {"nimbra:QRCode:", 3, [](const Fields& f) -> PageCommand { return command::QRCode{f[2]}; }},
    {.test = workflowLink},
    {.test = refusedPortal},
};

Outcome apply(const Rule& rule, std::string& link, const LinkContext& context, Commands& out) {
  // A test function takes precedence; marker and make are read only for rules without one.
  if (rule.test) return rule.test(link, context, out);
  auto fields = bridge::commandFields(link, rule.marker, rule.fields);
  // A link that does not yield the fields passes, so it still loads unless another rule holds it
  // back.
  if (!fields) return Outcome::Pass;
  out.push_back(rule.make(*fields));
  return Outcome::Keep;
}

}  // namespace

PageLink readPageLink(std::string_view link, const LinkContext& context) {
  PageLink read;
  // The rules work on this copy, so a rewrite reaches the later rules but not the caller's text.
  std::string l(link);
  for (const Rule& rule : kRules) {
    const Outcome outcome = apply(rule, l, context, read.commands);
    // Nothing sets load back to true: one Keep or Serve is enough to hold the link, whatever later
    // rules return.
    if (outcome != Outcome::Pass) read.load = false;
    // Commands added by earlier rules stay in the result when a rule ends the reading.
    if (outcome == Outcome::Serve) break;
  }
  return read;
}

PageLink readServerPageLink(std::string_view link, const LinkContext& context) {
  constexpr size_t kAnsweredFields = 8;  // the answer reads fields 5 to 7
  constexpr std::string_view kPersonMarker = "nimbra:Browser:HRMRESOURCE";
  constexpr std::string_view kBrowseMarker = "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?";
  const std::string l(link);
  // Every result made here holds the link back; nullopt means it is dropped with no command at
  // all.
  auto keep = [](std::optional<PageCommand> command) {
    PageLink read{{}, false};
    if (command) read.commands.push_back(std::move(*command));
    return read;
  };
  // Unlike goBack above, no GoBack command is given here: the link is just not followed.
  if (contains(l, "home.do") && !contains(l, "home.do#")) return keep(std::nullopt);
  // Refused portals come before the served links here and last in kRules. A download.do link with
  // a refused suffix is therefore dropped here, but becomes a Download in readPageLink.
  for (const auto& suffix : context.refusedPortals)
    if (!suffix.empty() && contains(l, suffix)) return keep(std::nullopt);
  if (contains(l, kPersonMarker)) {
    // A picker link too short to be answered is dropped at once, since choiceAnswer would give
    // nullopt for it after the person had chosen.
    if (bridge::splitFields(l).size() < kAnsweredFields) return keep(std::nullopt);
    return keep(command::PersonPicker{l});
  }
  if (contains(l, kBrowseMarker)) {
    if (bridge::splitFields(l, bridge::kBrowseSeparator).size() < kAnsweredFields) return keep(std::nullopt);
    return keep(command::BrowseList{l});
  }
  if (contains(l, "download.do")) return keep(command::Download{l});
  if (contains(l, "nimbra:handWrite")) return keep(command::HandWrite{bridge::splitFields(l)});
  if (contains(l, "nimbra:upload:")) {
    auto f = bridge::commandFields(l, "nimbra:upload:", 6);
    // An upload link without its six fields is not held back; it falls through to the load below.
    if (f) return keep(command::Upload{(*f)[2], (*f)[3], (*f)[4], (*f)[5]});
  }
  // Whatever matched nothing loads, including links readPageLink would hold, such as login.do or
  // nimbra:palette: ones.
  return PageLink{{}, true};
}

std::string describe(const PageCommand& command) {
  // Speech with function "say" and element "box" reads Speech{function=say, element=box}. Values
  // are not escaped, so the text is for reading, not for parsing back.
  auto text = [](const char* name, std::initializer_list<std::pair<const char*, std::string>> parts) {
    std::string out = std::string(name) + "{";
    bool first = true;
    for (const auto& [key, value] : parts) {
      out += (first ? "" : ", ") + std::string(key) + "=" + value;
      first = false;
    }
    return out + "}";
  };
  return std::visit(
      [&](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        // The branches are chosen at compile time for each command type. The last one depends on
        // T, so it stops the build only when a type in the variant has no branch; a new command
        // needs its line here.
        if constexpr (std::is_same_v<T, command::PersonPicker>) return text("PersonPicker", {{"link", c.link}});
        else if constexpr (std::is_same_v<T, command::BrowseList>) return text("BrowseList", {{"link", c.link}});
        else if constexpr (std::is_same_v<T, command::SystemLink>) return text("SystemLink", {{"address", c.address}});
        else if constexpr (std::is_same_v<T, command::HandWrite>)
          return text("HandWrite", {{"fields", joined(c.fields)}});
        else if constexpr (std::is_same_v<T, command::Download>) return text("Download", {{"url", c.url}});
        else if constexpr (std::is_same_v<T, command::Document>) return text("Document", {{"url", c.url}});
        else if constexpr (std::is_same_v<T, command::GoBack>) return text("GoBack", {});
        else if constexpr (std::is_same_v<T, command::ContentPage>) return text("ContentPage", {});
        else if constexpr (std::is_same_v<T, command::OpenProcess>)
          return text("OpenProcess", {{"processURL", c.processURL}});
        else if constexpr (std::is_same_v<T, command::OpenItem>) return text("OpenItem", {{"detail", c.detail}});
        else if constexpr (std::is_same_v<T, command::Palette>) return text("Palette", {{"function", c.function}});
        else if constexpr (std::is_same_v<T, command::Speech>)
          return text("Speech", {{"function", c.function}, {"element", c.element}});
        else if constexpr (std::is_same_v<T, command::Play>) return text("Play", {{"element", c.element}});
        else if constexpr (std::is_same_v<T, command::Upload>)
          return text("Upload", {{"function", c.function}, {"index", c.index}, {"top", c.top}, {"clear", c.clear}});
        else if constexpr (std::is_same_v<T, command::Position>) return text("Position", {{"function", c.function}});
        else if constexpr (std::is_same_v<T, command::Map>) return text("Map", {{"location", c.location}});
        else if constexpr (std::is_same_v<T, command::QRCode>) return text("QRCode", {{"function", c.function}});
        else if constexpr (std::is_same_v<T, command::WorkflowLink>) return text("WorkflowLink", {{"link", c.link}});
        else static_assert(sizeof(T) == 0, "a command without its description");
      },
      command);
}

}  // namespace nimbra::page
