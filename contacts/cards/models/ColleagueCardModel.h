#pragma once
// What the colleague card (UserDetailViewController) decides without
// views: which action buttons the strip holds and where, which shortcut
// tiles the server's modules make and in what order, where the details
// area starts, the colleague's counts of the tiles (asked of the server
// while the card is shown), the eight detail rows with what a tap on them
// does, and what each button does. The card lays its views out over these
// answers; tests drive them with tables.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contacts/cards/models/Person.h"
#include "directory/QuelorPersonMode.h"
#include "home/centre/CentreServer.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::contacts::colleague {

// Tags of the card's controls.
inline constexpr int kBackTag = 1, kCallTag = 2, kSmsTag = 3;
inline constexpr int kScheduleTag = 113, kChatTag = 114, kMailTag = 115;
inline constexpr int kProcessTile = 116, kScheduleTile = 117, kMeetingTile = 118, kWeiboTile = 119,
                     kEmailTile = 120, kConcernedTile = 121;
// The count label inside every tile.
inline constexpr int kCountLabelTag = 1;

inline constexpr double kCardWidth = 320;
inline constexpr double kStripTop = 110, kStripHeight = 45;
inline constexpr double kShortcutTop = 155;
inline constexpr double kTileWidth = 160, kTileHeight = 35;

// ---- the action strip ----------------------------------------------------------------
struct StripButton {
  int tag;
  const char* picture;
  const char* title;  // localisation key
  platform::Rect frame;
  bool operator==(const StripButton&) const = default;
};
struct ActionStrip {
  std::vector<StripButton> buttons;
  std::vector<platform::Rect> dividers;
};
// Schedule (a schedule module), chat (a chat module) and mail (the person
// has an address), each present one taking the next slot of 320 divided
// in whole points. With no button the strip is empty: nothing to divide.
ActionStrip actionStrip(bool schedule, bool chat, bool mail);

// ---- the shortcut tiles ------------------------------------------------------------------
struct Tile {
  int component;        // the module's component; 0 for the followed-people tile
  const char* picture;
  const char* caption;  // localisation key
  int tag;
  std::string category;  // sent with the count request; "" for the followed-people tile
  platform::Rect frame;  // in the shortcut area
};
// The tiles the login modules make, in the server's order: the first
// module of components 1, 4, 5, 13 and 11 that `found` confirms makes its
// tile, later ones of the same component none; then, when the micro-blog
// is found, the followed-people tile last. Two tiles a row.
std::vector<Tile> shortcutTiles(const platform::Value& modules, const std::function<bool(int)>& found);
// The y of the details area: right under the last row of tiles.
double detailsTop(size_t tileCount);

// The caption key of the followed-people tile.
inline constexpr const char* kConcernedCaption = "His Concerned";

// ---- counts ---------------------------------------------------------------------------------
// The colleague's count of each tile with a category: the work-centre count
// of that category for the colleague (centre::CentreServer). `heard` gets
// the tile's tag and the count's text ("" when the server sent none), or
// why it did not come, as each ends. Main thread only.
class Counts {
 public:
  using Heard = std::function<void(int tileTag, const platform::Result<std::string>& text)>;
  explicit Counts(Heard heard) : heard_(std::move(heard)) {}
  ~Counts() { stop(); }
  Counts(const Counts&) = delete;
  Counts& operator=(const Counts&) = delete;

  // Asks the count of every tile with a category for `userId`; without an
  // id nothing is asked (a count without one is the user's own). Counts
  // still out are dropped first.
  void load(const std::vector<Tile>& tiles, const std::string& userId);
  // Ends the counts still out: none of them is heard.
  void stop();
  // Counts asked and not yet ended.
  size_t pending() const { return calls_.size(); }

 private:
  Heard heard_;
  centre::CentreServer server_;
  std::set<uint64_t> calls_;
  uint64_t serial_ = 0;
  platform::WeakPtrFactory<Counts> weakFactory_{this};
};
// A reply value as the card shows it: a text as it is, a number written out,
// nothing for none.
std::string countText(const platform::Value& value);

// ---- detail rows ----------------------------------------------------------------------------
inline constexpr int kDetailRows = 8;
struct DetailRow {
  const char* icon;
  const char* caption;         // localisation key
  std::optional<std::string> value;  // nullopt or "": the row shows "Unsetting"
  int actionType;              // CallORMessage type a tap runs; 0 for none
};
std::array<DetailRow, kDetailRows> detailRows(const QuelorPersonMode& person);
inline constexpr const char* kUnsetting = "Unsetting";

// ---- buttons --------------------------------------------------------------------------------
struct ButtonAction {
  bool pop = false;           // back: pop the card
  int type = 0;               // CallORMessage type to run (0: none)
  std::string text;           // what it runs on
  bool chatFromCard = false;  // the chat is pushed on the card's navigation
  bool operator==(const ButtonAction&) const = default;
};
ButtonAction buttonAction(int tag, const QuelorPersonMode& person);

// ---- export ------------------------------------------------------------------------------------
// The person the contact export reads: the directory record's name,
// phones, e-mail, duty, sub-company and department.
Person exportedPerson(const QuelorPersonMode& person);

}  // namespace nimbra::contacts::colleague
