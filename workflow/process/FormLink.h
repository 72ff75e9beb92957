#pragma once
// A link the workflow form page follows, read once into what the form tab
// does for it. The form speaks the item page's "nimbra:" vocabulary
// (content/page/PageCommand.h) with a few words of its own and its own
// order of tests; the form tab acts on a read link with one switch over
// FormCommand and looks into the link nowhere else.
//
// How a link is read, in this order (the first test that serves the link
// ends the reading):
//    1. "nimbra:Browser:HRMRESOURCE": the person picker
//    2. "nimbra:attachmentsReadyMessage": the form's attachment data
//    3. "nimbra:PageFinishLoad": the form finished drawing
//    4. "nimbra:inputRemarksign": the opinion panel
//    5. the browse list, "@@TYLLKFGF@@" or ":" separated
//    6. "download.do", or 8. a document by its name: the document viewer
//    7. "mobile/plugin/2/view.jsp": a document page
//    9. "nimbra:upload:" with exactly 6 fields; 10. "nimbra:QRCode:" with
//       exactly 3 (with another number the link is tested further)
//   11. "tel:", "sms:", "mailto:" as the link's scheme: handed to the
//       system once (not loaded); the reading goes on
//   12. "home.do" (not "home.do#"): the module list is told; not loaded
//   13. "login.do": not loaded
//   14. "nimbra:workflow:modle:scope:detailid:" and 15. "fromRequestid": a
//       next-step screen (a next-step screen loads its own page in place)
//   16. "nimbra:gps:<function>": the position
//   17. the carriers' portals: not loaded
// A person or browse link without the eight fields its answer reads, and a
// position link that names no function, is refused: not loaded, nothing
// done.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "content/page/PageCommand.h"
#include "platform/base/Value.h"

namespace nimbra::workflow {

namespace formcommand {

// "nimbra:attachmentsReadyMessage": ask the page for its attachment data.
struct AttachmentsReady {
  friend bool operator==(const AttachmentsReady&, const AttachmentsReady&) = default;
};
// "nimbra:PageFinishLoad": the page is drawn; the sign-opinions may load.
struct PageFinished {
  friend bool operator==(const PageFinished&, const PageFinished&) = default;
};
// "nimbra:inputRemarksign": the opinion panel.
struct InputRemark {
  friend bool operator==(const InputRemark&, const InputRemark&) = default;
};
// "mobile/plugin/2/view.jsp": a document page titled "Document".
struct DocumentPage {
  std::string webURL;
  friend bool operator==(const DocumentPage&, const DocumentPage&) = default;
};
// A request the form names: a next-step screen on `webURL`.
struct NextStep {
  std::string webURL;
  friend bool operator==(const NextStep&, const NextStep&) = default;
};

}  // namespace formcommand

using FormCommand =
    std::variant<page::command::PersonPicker, formcommand::AttachmentsReady, formcommand::PageFinished,
                 formcommand::InputRemark, page::command::BrowseList, page::command::Download,
                 formcommand::DocumentPage, page::command::Upload, page::command::QRCode, page::command::SystemLink,
                 page::command::GoBack, formcommand::NextStep, page::command::Position>;

// Where the link is followed.
struct FormLinkContext {
  // The form is shown by a next-step screen whose own page is `ownWebURL`.
  bool nextStep = false;
  std::string ownWebURL;
  // Domain suffixes of the carriers' portals, which are never loaded.
  std::vector<std::string> refusedPortals;
};

struct FormLink {
  std::vector<FormCommand> commands;
  // The web view may load the link.
  bool load = true;
  friend bool operator==(const FormLink&, const FormLink&) = default;
};

FormLink readFormLink(std::string_view link, const FormLinkContext& context);

// "NextStep{webURL=...}": a command as test messages show it.
std::string describe(const FormCommand& command);

// The browse list's choice for the form's browse link `storedLink`, split at
// "@@TYLLKFGF@@" when it holds that separator, else at ":":
// "<field 5>('<field 6>','<field 7>','<ids>','<values>',<type>);" with the
// rows' "id" and "show1" joined by ",". nullopt for a link of fewer than
// eight fields or a field 5 that is no function name.
std::optional<std::string> formBrowseAnswer(std::string_view storedLink, const platform::Value& rows, int type);

}  // namespace nimbra::workflow
