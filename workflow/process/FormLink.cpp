/*
 * Sorts a link from the form page into commands by running it through a table of small tests, and
 * later builds the script that hands a browse list's choice back to the form. Each test appends at
 * most one command and returns an Outcome, which readFormLink turns into the load flag and the
 * decision to go on. Nothing is carried out or remembered here: the tests see only the link and
 * the context, and the caller performs the commands. formBrowseAnswer splits the link a second
 * time, so its separator choice and field minimum have to stay the same as browseList's.
 */
#include "workflow/process/FormLink.h"

#include "content/PageBridge.h"
#include "platform/base/Strings.h"

namespace nimbra::workflow {

namespace {

namespace pc = page::command;
namespace fc = formcommand;
using Commands = std::vector<FormCommand>;

// What a test did with the link.
enum class Outcome {
  Pass,   // not this test's link, or a link that may still load
  Keep,   // not loaded; the reading goes on
  Serve,  // the client serves (or refuses) the link: not loaded, the reading ends
};

using Test = Outcome (*)(const std::string& link, const FormLinkContext& context, Commands& out);

// Case-sensitive and not tied to a position: a marker inside a query string counts as much as one
// at the start.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The answers of the person and browse pickers read fields 5 to 7.
constexpr size_t kPickerFields = 8;

Outcome personPicker(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:Browser:HRMRESOURCE")) return Outcome::Pass;
  // Eight fields means indexes 0 to 7 exist. The count is checked before the picker opens, so
  // nobody chooses a person for a link whose answer could not be built.
  if (bridge::splitFields(link).size() >= kPickerFields) out.push_back(pc::PersonPicker{link});
  return Outcome::Serve;
}

Outcome attachmentsReady(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:attachmentsReadyMessage")) return Outcome::Pass;
  out.push_back(fc::AttachmentsReady{});
  return Outcome::Serve;
}

Outcome pageFinished(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:PageFinishLoad")) return Outcome::Pass;
  out.push_back(fc::PageFinished{});
  return Outcome::Serve;
}

Outcome inputRemark(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:inputRemarksign")) return Outcome::Pass;
  out.push_back(fc::InputRemark{});
  return Outcome::Serve;
}

Outcome browseList(const std::string& link, const FormLinkContext&, Commands& out) {
  const bool browse = contains(link, "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?") ||
                      contains(link, "nimbra:Browser:/mobile/plugin/1/browser.jsp?");
  if (!browse) return Outcome::Pass;
  const auto separator = contains(link, bridge::kBrowseSeparator) ? bridge::kBrowseSeparator : bridge::kFieldSeparator;
  if (bridge::splitFields(link, separator).size() >= kPickerFields) out.push_back(pc::BrowseList{link});
  return Outcome::Serve;
}

Outcome download(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "download.do")) return Outcome::Pass;
  out.push_back(pc::Download{link});
  return Outcome::Serve;
}

Outcome documentPage(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "mobile/plugin/2/view.jsp")) return Outcome::Pass;
  out.push_back(fc::DocumentPage{link});
  return Outcome::Serve;
}

// Attachments the form links to by name. A PDF is one as well: the viewer
// shows it (and offers its review) instead of the form's web view.
constexpr std::string_view kDocumentEndings[] = {".txt", ".doc", ".xls", ".ppt", ".docx", ".xlsx",
                                                 ".pptx", ".png", ".gif", ".jpg", ".pdf"};

Outcome namedDocument(const std::string& link, const FormLinkContext&, Commands& out) {
  // Only the comparison uses the lower-case copy. "/files/Plan.PDF" matches ".pdf", while the
  // command keeps the link's own spelling for servers that tell case apart. The name must end the
  // link: "plan.pdf?x=1" passes on.
  const std::string lower = platform::toLower(link);
  for (std::string_view ending : kDocumentEndings) {
    if (!platform::endsWith(lower, ending)) continue;
    out.push_back(pc::Download{link});
    return Outcome::Serve;
  }
  return Outcome::Pass;
}

Outcome upload(const std::string& link, const FormLinkContext&, Commands& out) {
  // Fields 0 and 1 are the prefix's own words, so the values start at index 2.
  auto f = bridge::commandFields(link, "nimbra:upload:", 6);
  if (!f) return Outcome::Pass;
  out.push_back(pc::Upload{(*f)[2], (*f)[3], (*f)[4], (*f)[5]});
  return Outcome::Serve;
}

Outcome qrCode(const std::string& link, const FormLinkContext&, Commands& out) {
  auto f = bridge::commandFields(link, "nimbra:QRCode:", 3);
  if (!f) return Outcome::Pass;
  out.push_back(pc::QRCode{(*f)[2]});
  return Outcome::Serve;
}

Outcome systemLink(const std::string& link, const FormLinkContext&, Commands& out) {
  // Only the link's own scheme: "…?name=hotel:5" dials nothing.
  const auto address = bridge::systemLinkAddress(link);
  if (!address) return Outcome::Pass;
  out.push_back(pc::SystemLink{*address});
  // Not loaded: the form tab hands the link over, and a web view that
  // loaded it would hand it to the desktop or phone a second time.
  return Outcome::Keep;
}

Outcome goBack(const std::string& link, const FormLinkContext&, Commands& out) {
  // "home.do#" anywhere in the link overrides the first match, so such a link stays open to the
  // later tests.
  if (!contains(link, "home.do") || contains(link, "home.do#")) return Outcome::Pass;
  out.push_back(pc::GoBack{});
  return Outcome::Serve;
}

Outcome loginPage(const std::string& link, const FormLinkContext&, Commands&) {
  // Served without a command: the reading ends with the web view kept where it is.
  return contains(link, "login.do") ? Outcome::Serve : Outcome::Pass;
}

Outcome nextStepLink(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:workflow:modle:scope:detailid:")) return Outcome::Pass;
  out.push_back(fc::NextStep{link});
  return Outcome::Serve;
}

Outcome followUpRequest(const std::string& link, const FormLinkContext& context, Commands& out) {
  // The own page is recognised by its whole address, so one differing in a single character
  // becomes a NextStep. Without this exception a next-step screen's own page would ask for another
  // such screen instead of loading.
  if (!contains(link, "fromRequestid")) return Outcome::Pass;
  // A next-step screen loads its own page in place.
  if (context.nextStep && context.ownWebURL == link) return Outcome::Pass;
  out.push_back(fc::NextStep{link});
  return Outcome::Serve;
}

Outcome position(const std::string& link, const FormLinkContext&, Commands& out) {
  if (!contains(link, "nimbra:gps")) return Outcome::Pass;
  // The answer goes to the function in field 2; without one there is
  // nobody to answer.
  const auto fields = bridge::splitFields(link.substr(link.find("nimbra:gps")));
  if (fields.size() >= 3 && !fields[2].empty()) out.push_back(pc::Position{fields[2]});
  return Outcome::Serve;
}

Outcome refusedPortal(const std::string& link, const FormLinkContext& context, Commands&) {
  // An empty suffix is skipped because it would be found in every link and stop the form from
  // loading anything.
  for (const auto& suffix : context.refusedPortals)
    if (!suffix.empty() && contains(link, suffix)) return Outcome::Serve;
  return Outcome::Pass;
}

// The order decides links that fit several tests: "mobile/plugin/2/view.jsp?name=a.pdf" becomes a
// DocumentPage because documentPage stands before namedDocument. Place a new test with such
// overlaps in mind.
constexpr Test kTests[] = {personPicker, attachmentsReady, pageFinished, inputRemark, browseList,
                           download,     documentPage,     namedDocument, upload,     qrCode,
                           systemLink,   goBack,           loginPage,    nextStepLink, followUpRequest,
                           position,     refusedPortal};

}  // namespace

FormLink readFormLink(std::string_view link, const FormLinkContext& context) {
  FormLink read;
  const std::string l(link);
  for (Test test : kTests) {
    const Outcome outcome = test(l, context, read.commands);
    if (outcome == Outcome::Pass) continue;
    // Keep and Serve both clear the flag and nothing sets it again, so a later Pass cannot make a
    // kept link loadable. After Keep a further test may still add a second command.
    read.load = false;
    if (outcome == Outcome::Serve) break;
  }
  return read;
}

std::string describe(const FormCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        // The form's own commands are named here and the rest go to the page's describe. A new
        // form command needs its own branch unless PageCommand can be built from it.
        if constexpr (std::is_same_v<T, fc::AttachmentsReady>) return "AttachmentsReady{}";
        else if constexpr (std::is_same_v<T, fc::PageFinished>) return "PageFinished{}";
        else if constexpr (std::is_same_v<T, fc::InputRemark>) return "InputRemark{}";
        else if constexpr (std::is_same_v<T, fc::DocumentPage>) return "DocumentPage{webURL=" + c.webURL + "}";
        else if constexpr (std::is_same_v<T, fc::NextStep>) return "NextStep{webURL=" + c.webURL + "}";
        else return page::describe(page::PageCommand(c));
      },
      command);
}

std::optional<std::string> formBrowseAnswer(std::string_view storedLink, const platform::Value& rows, int type) {
  const auto separator =
      storedLink.find(bridge::kBrowseSeparator) != std::string_view::npos ? bridge::kBrowseSeparator
                                                                          : bridge::kFieldSeparator;
  const auto fields = bridge::splitFields(storedLink, separator);
  if (fields.size() < kPickerFields) return std::nullopt;
  std::string ids, values;
  // Rows that are no array, like an empty one, leave both lists empty; the script is still built,
  // so the form receives an empty choice.
  if (rows.is_array()) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // Both lists grow in step, so positions match: rows with ids 3 and 5 and show1 "Ann" and
      // "Bo" give "3,5" and "Ann,Bo".
      ids += (i ? "," : "") + platform::stringOf(rows[i], "id");
      values += (i ? "," : "") + platform::stringOf(rows[i], "show1");
    }
  }
  // The texts go in as quoted literals, the type as a bare number. With fields 5 to 7 being
  // "setValue", "f1" and "f2", those rows and type 1 give setValue('f1','f2','3,5','Ann,Bo',1);
  return bridge::callScript(fields[5], {bridge::stringLiteral(fields[6]), bridge::stringLiteral(fields[7]),
                                        bridge::stringLiteral(ids), bridge::stringLiteral(values),
                                        std::to_string(type)});
}

}  // namespace nimbra::workflow
