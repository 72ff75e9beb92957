/*
 * Turns a colleague's directory record and the login modules into plain layout and action values
 * for the card, and asks for the tiles' counts. The tiles from shortcutTiles feed the rest: their
 * number gives detailsTop its height, and their tags and categories drive Counts::load. Counts
 * holds the state that outlives a call, the ids still out and a serial that tells current replies
 * from dropped ones.
 */
#include "contacts/cards/models/ColleagueCardModel.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/base/Strings.h"

namespace nimbra::contacts::colleague {

using platform::Rect;
using platform::Value;

// Counts the present buttons first, since the slot width depends on their number, then places them
// without gaps in candidate order. Three buttons get 320 / 3 = 106 points each, at x 0, 106 and
// 212, which leaves the last 2 points empty.
ActionStrip actionStrip(bool schedule, bool chat, bool mail) {
  struct Candidate {
    bool present;
    StripButton button;
  };
  const Candidate candidates[] = {
      {schedule, {kScheduleTag, "createnew002", "Create Schedule", {}}},
      {chat, {kChatTag, "createnew004", "Create WeChat", {}}},
      {mail, {kMailTag, "createnew005", "Create Email", {}}},
  };
  int n = 0;
  for (const auto& c : candidates) n += c.present ? 1 : 0;
  ActionStrip strip;
  if (n == 0) return strip;
  // Whole points, as the strip was always divided.
  const double w = static_cast<double>(static_cast<int>(kCardWidth) / n);
  int k = 0;
  for (const auto& c : candidates) {
    if (!c.present) continue;
    StripButton button = c.button;
    button.frame = Rect(k * w, 0, w, kStripHeight);
    strip.buttons.push_back(button);
    ++k;
  }
  // Dividers stand between slots only: three buttons get two, at x 106 and 212, and a single
  // button none.
  for (int d = 1; d < n; ++d) strip.dividers.emplace_back(d * w, 4, 0.5, 22);
  return strip;
}

namespace {

struct TileKind {
  int component;
  const char* picture;
  const char* caption;
  int tag;
  const char* category;
};
constexpr TileKind kTileKinds[] = {
    {1, "r_workflow", "Process", kProcessTile, "1"},  {4, "r_richeng", "Schedule", kScheduleTile, "2"},
    {5, "r_metting", "Meeting", kMeetingTile, "3"},   {13, "r_mail", "Email", kEmailTile, "4"},
    {11, "r_weibo", "Weibo", kWeiboTile, "5"},
};

// Tiles run left to right, then down, from 0: tile 3 stands at x 160, y 35.
Rect tileFrame(size_t k) {
  return Rect(static_cast<double>(k % 2) * kTileWidth, static_cast<double>(k / 2) * kTileHeight, kTileWidth,
              kTileHeight);
}

}  // namespace

std::vector<Tile> shortcutTiles(const Value& modules, const std::function<bool(int)>& found) {
  std::vector<Tile> tiles;
  std::vector<int> made;
  if (modules.is_array()) {
    for (const Value& module : modules) {
      // The integer value of the text, as the module table reads it.
      const long component = std::strtol(platform::stringOf(module, "component").c_str(), nullptr, 10);
      for (const TileKind& kind : kTileKinds) {
        if (kind.component != component) continue;
        // Only components that made a tile are listed, so one that `found` refused is asked about
        // again when a later module repeats it.
        if (std::find(made.begin(), made.end(), kind.component) != made.end()) break;
        // An empty `found` lets every known module through, while the followed-people tile below
        // needs one that answers.
        if (found && !found(kind.component)) break;
        made.push_back(kind.component);
        tiles.push_back({kind.component, kind.picture, kind.caption, kind.tag, kind.category, tileFrame(tiles.size())});
        break;
      }
    }
  }
  if (found && found(11))
    tiles.push_back({0, "r_focus", kConcernedCaption, kConcernedTile, "", tileFrame(tiles.size())});
  return tiles;
}

// Rounds up, so a lone last tile takes a whole row: 5 tiles make 3 rows and 155 + 3 * 35 = 260.
double detailsTop(size_t tileCount) {
  const size_t rows = (tileCount + 1) / 2;
  return kShortcutTop + kTileHeight * static_cast<double>(rows);
}

std::string countText(const Value& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  // stringOf looks a value up by key, so the bare number is wrapped in a one-entry object first.
  if (value.is_number_float()) return platform::stringOf(Value{{"v", value}}, "v");
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  return "";
}

// Each request captures the serial that stop() has just advanced, so a reply to an earlier load
// finds another number and is dropped. The callback holds only a weak pointer and may outlive this
// object.
void Counts::load(const std::vector<Tile>& tiles, const std::string& userId) {
  stop();
  if (userId.empty()) return;
  const uint64_t serial = serial_;
  auto weak = weakFactory_.weak();
  for (const Tile& tile : tiles) {
    if (tile.category.empty()) continue;
    // Shared because the callback is built before loadCategoryCount returns the id it has to erase
    // later.
    auto id = std::make_shared<uint64_t>(0);
    auto ended = std::make_shared<bool>(false);
    *id = server_.loadCategoryCount(
        tile.category, userId,
        [weak, serial, tag = tile.tag, id, ended](platform::Result<std::string> count) {
          *ended = true;
          Counts* counts = weak.get();
          if (!counts || serial != counts->serial_) return;
          counts->calls_.erase(*id);
          if (!count && count.error().is(platform::Error::Code::Cancelled)) return;
          if (counts->heard_) counts->heard_(tag, count);
        });
    // A count that ended inside the call is not out.
    if (!*ended) calls_.insert(*id);
  }
}

// The serial moves and the set is emptied before the first cancel, so a callback run inside cancel
// stops at the serial check and leaves the ids being walked alone.
void Counts::stop() {
  ++serial_;
  for (uint64_t call : std::exchange(calls_, {})) centre::CentreServer::cancel(call);
}

std::array<DetailRow, kDetailRows> detailRows(const QuelorPersonMode& person) {
  return {{
      {"person08", "Phone", person.mobile(), 1},
      {"person07", "Mobile", person.tel(), 1},
      {"person06", "email", person.email(), 4},
      {"person05", "superior", person.managerName(), 0},
      {"person04", "Department", person.departmnetName(), 0},
      {"person03", "Subsection", person.subCompanyName(), 0},
      {"person02", "Work mode", person.statusName(), 0},
      {"person01", "Office space", person.locationName(), 0},
  }};
}

// A missing field becomes "", the text decideAction answers with its no-setting message. A tag
// without a case, such as a tile's, gives neither a pop nor a type.
ButtonAction buttonAction(int tag, const QuelorPersonMode& person) {
  ButtonAction action;
  switch (tag) {
    case kBackTag: action.pop = true; break;
    case kCallTag: action = {false, 1, person.mobile().value_or(""), false}; break;
    case kSmsTag: action = {false, 2, person.mobile().value_or(""), false}; break;
    case kChatTag: action = {false, 3, person.loginid().value_or(""), true}; break;
    case kMailTag: action = {false, 4, person.email().value_or(""), false}; break;
    case kScheduleTag: action = {false, 5, person.name().value_or(""), false}; break;
    default: break;
  }
  return action;
}

Person exportedPerson(const QuelorPersonMode& person) {
  Person exported;
  exported.name = person.name().value_or("");
  exported.mobile = person.mobile().value_or("");
  exported.officePhone = person.tel().value_or("");
  exported.email = person.email().value_or("");
  exported.duty = person.title().value_or("");
  exported.subCompany = person.subCompanyName().value_or("");
  exported.department = person.departmnetName().value_or("");
  return exported;
}

}  // namespace nimbra::contacts::colleague
