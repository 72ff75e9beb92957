#pragma once
// A link a server page follows, read once into what the client does for
// it: the typed commands of the "nimbra:" scheme ("nimbra:gps:savePos" is a
// Position for the page function savePos), the page links the client serves
// itself (attachments, a workflow request's page, an address-book item,
// the workflow link) and the links it refuses, and whether the web view may
// load the link after all.
//
// The item page acts on a read link with one switch over its commands
// (DetailView::perform); nothing else of it looks into the link.
//
// How a link is read, in this order:
//   1. The person picker, the browse list, the handwriting palette and
//      attachments (a "download.do" address, a document by its name) are
//      served by the client and end the reading; links of the system's
//      phone, messages and mail ("tel:", "sms:", "mailto:") are handed to
//      the system before them and the reading goes on.
//   2. Every other test runs, in the table's order, each on the link as the
//      tests before it left it (a workflow request's "view.jsp" becomes its
//      "client.jsp"). A command acts only with exactly its own number of
//      fields at ":" (fields keep their percent-escapes and may be empty);
//      with another number the link is no command and the tests go on.
//   3. The web view may load the link only when no test kept it.
//
// Values are read, never unescaped or checked here: a field may hold
// quotes, backslashes or line breaks. What reaches a page goes through the
// answers of content/page/PageAnswer.h; a function name taken from a link
// that is no plain name gives no script at all.
//
// Adding a command: its struct below, its member of PageCommand, its row
// in the table of PageCommand.cpp, and a case in each switch that acts on
// commands (std::visit names every one that lacks it).
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nimbra::page {

namespace command {

// "nimbra:Browser:HRMRESOURCE:<mode>:<ids>:<function>:<arg>:<arg>": the
// person picker over the page; it reads its fields from the link.
struct PersonPicker {
  std::string link;
  friend bool operator==(const PersonPicker&, const PersonPicker&) = default;
};
// "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?...":
// the server's browse-and-select list.
struct BrowseList {
  std::string link;
  friend bool operator==(const BrowseList&, const BrowseList&) = default;
};
// A call, a message or a mail, as the system opens it ("tel://...").
struct SystemLink {
  std::string address;
  friend bool operator==(const SystemLink&, const SystemLink&) = default;
};
// "nimbra:handWrite:<upload type>:<function>": the handwriting palette;
// `fields` are the link's fields at ":" (the palette's answer reads them).
struct HandWrite {
  std::vector<std::string> fields;
  // The upload type, with at least four fields.
  std::optional<std::string> uploadType() const {
    return fields.size() >= 4 ? std::optional<std::string>(fields[2]) : std::nullopt;
  }
  friend bool operator==(const HandWrite&, const HandWrite&) = default;
};
// An attachment the server hands out ("download.do"): the document viewer.
struct Download {
  std::string url;
  friend bool operator==(const Download&, const Download&) = default;
};
// A document the page links to by its name (".pdf", ".docx", ...).
struct Document {
  std::string url;
  friend bool operator==(const Document&, const Document&) = default;
};
// "home.do" (not "home.do#"): the page goes back to its list.
struct GoBack {
  friend bool operator==(const GoBack&, const GoBack&) = default;
};
// "mobile/plugin/2/content.jsp": a content page the page opened itself.
struct ContentPage {
  friend bool operator==(const ContentPage&, const ContentPage&) = default;
};
// "mobile/plugin/1/view.jsp": the workflow request in the process screen,
// on its "client.jsp" page.
struct OpenProcess {
  std::string processURL;
  friend bool operator==(const OpenProcess&, const OpenProcess&) = default;
};
// "mobile/plugin/6/view.jsp...&detailid=<id>": the item of that id.
struct OpenItem {
  std::string detail;
  friend bool operator==(const OpenItem&, const OpenItem&) = default;
};
// "nimbra:palette:<function>": the handwriting palette of the main screen.
struct Palette {
  std::string function;
  friend bool operator==(const Palette&, const Palette&) = default;
};
// "nimbra:speech:<function>:<element>": the voice recorder; `element` is
// the page element holding the key of an earlier clip.
struct Speech {
  std::string function;
  std::string element;
  friend bool operator==(const Speech&, const Speech&) = default;
};
// "nimbra:play:<element>": plays the clip the page element names.
struct Play {
  std::string element;
  friend bool operator==(const Play&, const Play&) = default;
};
// "nimbra:upload:<function>:<index>:<top>:<clear function>": a picture.
struct Upload {
  std::string function;
  std::string index;
  std::string top;
  std::string clear;
  friend bool operator==(const Upload&, const Upload&) = default;
};
// "nimbra:gps:<function>": the device position.
struct Position {
  std::string function;
  friend bool operator==(const Position&, const Position&) = default;
};
// "nimbra:showBlogLocation:<location>": a map of the location.
struct Map {
  std::string location;
  friend bool operator==(const Map&, const Map&) = default;
};
// "nimbra:QRCode:<function>": the QR scanner.
struct QRCode {
  std::string function;
  friend bool operator==(const QRCode&, const QRCode&) = default;
};
// "http://nimbra/workflow?<query>": the form page of a workflow request.
struct WorkflowLink {
  std::string link;
  friend bool operator==(const WorkflowLink&, const WorkflowLink&) = default;
};

}  // namespace command

using PageCommand =
    std::variant<command::PersonPicker, command::BrowseList, command::SystemLink, command::HandWrite, command::Download,
                 command::Document, command::GoBack, command::ContentPage, command::OpenProcess, command::OpenItem,
                 command::Palette, command::Speech, command::Play, command::Upload, command::Position, command::Map,
                 command::QRCode, command::WorkflowLink>;

// What the page that follows the link is.
struct LinkContext {
  // The module code of the page's address: in the workflow search ("-2")
  // the workflow and address-book pages are ordinary pages.
  std::string module;
  // Domain suffixes of the carriers' portals, which are never loaded.
  std::vector<std::string> refusedPortals;
};

struct PageLink {
  // What the client does for the link, in order.
  std::vector<PageCommand> commands;
  // The web view may load the link.
  bool load = true;
  friend bool operator==(const PageLink&, const PageLink&) = default;
};

// The item page's reading of `link`.
PageLink readPageLink(std::string_view link, const LinkContext& context);

// The web page screen's reading of `link` (the work centre, the pages of
// server-page modules, the personal centre's pages), in this order:
// "home.do" (not "home.do#") and the carriers' portals are not loaded and
// do nothing; the person picker and the browse list with their eight
// fields (a shorter link, whose answer would read missing fields, does
// nothing either); attachments ("download.do"); the handwriting palette;
// the picture upload with exactly its six fields. Nothing else is a
// command: the web view loads it.
PageLink readServerPageLink(std::string_view link, const LinkContext& context);

// "Palette{function=saveSign}": a command as test messages and logs show it.
std::string describe(const PageCommand& command);

}  // namespace nimbra::page
