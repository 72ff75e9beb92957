#pragma once
// The module list without its views: which rows it shows and in what order,
// the loads that bring them, and the item pages fetched ahead for the rows
// it shows. ListView lays out the table and its pull-down header over it and
// forwards what the user does; tests drive it alone with tables.
//
// Rows. A first page ("1") replaces the rows; a next page ("2") replaces in
// place each row whose id it repeats and appends the others, then orders
// them newest "time" first (ties by "id", both compared as text), except in
// the address book ("6") and the chat module ("12"), which keep the
// server's order; one row ("3") is replaced by the server's copy, or
// dropped when the server answers an empty list.
//
// Loads. Every list request's completion keeps its own load (kind, detail,
// page, serial), and only the newest load's reply is applied: a new load
// cancels the one in flight, and a late reply of an older one (or of its
// replay after a session renewal) is dropped, so a next-page reply can
// never stand in for a first page. A next page that never came (it failed,
// or a newer load took its place) is asked for again by the next "2" load,
// not skipped. A list reply is applied; an error envelope that still
// carries rows is applied too, and its error text said. Anything else (the
// server's refusal without rows, a reply that is no object, no answer, an
// error page, a session that could not be renewed) is a failed refresh: the
// rows stay as they are, the date of the last update too, and the screen
// says why.
//
// Item pages. When the server asks for preloading, the page of every row
// shown is fetched once, kept in `cacheDict` and in the global key-value
// cache under the row's ModuleAddress::pageCacheKey() (the workflow form
// reads it there); a row refreshed by a "3" load has its page fetched
// again, and a page asked for before the change never counts.
//
// Every call goes through the content's server object (ContentServer),
// which the model owns with the ids and serials of its calls.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "content/ContentServer.h"
#include "core/ModuleAddress.h"
#include "home/hub/ModulePreload.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace nimbra {

class ListModel {
 public:
  // Kinds of load, as the router and the hub name them.
  static constexpr const char* kFirstPage = "1";
  static constexpr const char* kNextPage = "2";
  static constexpr const char* kOneRow = "3";
  // Entry of the global key-value cache that holds the preload stamps (the
  // hub's preload writes them).
  static constexpr const char* kPreloadStampsKey = hub::ModulePreload::kPreloadStampsKey;

  // What the list tells the screen over it.
  class Observer {
   public:
    virtual ~Observer() = default;
    // A load ended. With `gotReply` the rows are the reply's (changed or
    // not) and `notice` holds the words of an error the server sent with
    // it ("" for none); without, the load failed, nothing changed, and
    // `notice` says why ("" for a cancelled load).
    virtual void listLoadEnded(bool gotReply, const std::string& notice) = 0;
    // Item pages were kept or forgotten: the rows' marks follow.
    virtual void prefetchedPagesChanged() = 0;
  };

  // Where a tapped row leads.
  enum class Road {
    Nothing,        // the last row ("load more" / the total)
    ProcessScreen,  // a workflow request
    LinkPage,       // a workflow module's link row (id "-1"): its "url"
    PersonCard,     // the address book on servers above 4.5
    ItemPage,       // every other row: the main screen's item page
  };

  // The picture a row's avatar shows.
  struct Avatar {
    enum class Source {
      Address,     // `value` is an address of its own
      ServerPath,  // `value` is a server path, fetched through downloadpic.do
      Picture,     // `value` names a picture of the bundle
      None,        // no picture
    };
    Source source = Source::None;
    std::string value;
    friend bool operator==(const Avatar&, const Avatar&) = default;
  };

  ListModel();
  ~ListModel();
  ListModel(const ListModel&) = delete;
  ListModel& operator=(const ListModel&) = delete;

  void setObserver(Observer* observer) { observer_ = observer; }

  // ---- Address (set by the router) -----------------------------------------
  // Group, module, scope, type and the item id of the route, overwritten
  // with the row opened; an unset part is sent empty. Its subject is not
  // the list's (below).
  ModuleAddress address;
  // Sent with every list request; "" means no search.
  std::string keyword;
  // The subject of the row opened last.
  std::string subject;
  std::string moduleText() const { return address.module.value_or(""); }
  std::string scopeText() const { return address.scope.value_or(""); }
  std::string detailText() const { return address.detail.value_or(""); }

  // ---- Loads ----------------------------------------------------------------
  // Starts a load of `range` ("1", "2" or "3") for `detail`.
  void load(const std::string& range, const std::string& detail);
  // The last row came into view: the next page, when no load runs and the
  // server said it has one. Whether one started.
  bool loadNextPageIfDue();

  const platform::Value& rows() const { return rows_; }
  // The page number last asked for; nullopt before any.
  const std::optional<std::string>& pageIndex() const { return pageIndex_; }
  const std::string& refreshRange() const { return refreshRange_; }
  const std::string& refreshDetail() const { return refreshDetail_; }
  bool isHasNext() const { return isHasNext_; }
  bool isLoading() const { return isLoading_; }
  // When the last load that got a reply ended; also kept in the user
  // defaults under "<module><scope>" across launches.
  std::optional<double> lastUpdateTime() const { return lastUpdateTime_; }
  void setLastUpdateTime(double date);
  // The date stored for this module and scope, if any.
  std::optional<double> storedUpdateTime() const;

  // `rows` after a reply's `list` (null when the reply has none) for a load
  // of `range` for `detail`, in `module`.
  static platform::Value merged(platform::Value rows, const std::string& range, const std::string& detail,
                                const std::string& module, const platform::Value* list);

  // ---- Item pages fetched ahead ---------------------------------------------
  // The row's item address (this address with the row's id as its
  // detail), whose pageCacheKey() names where its page is kept.
  ModuleAddress addressOfRowItem(const platform::Value& row) const;
  std::string cacheKeyForRow(const platform::Value& row) const { return addressOfRowItem(row).pageCacheKey(); }
  // Fetches the page of the row at `index` unless it is kept or asked for
  // already, or the server does not preload, or the module has none.
  void prefetch(size_t index);
  bool hasPrefetchedPage(const platform::Value& row) const;
  const std::map<std::string, std::string>& cacheDict() const { return cacheDict_; }
  // Forgets the pages kept (a reload fetches them anew).
  void forgetPrefetchedPages();

  // ---- Opening a row --------------------------------------------------------
  // Where a row of `module` with `id` leads, on a server of `serverVersion`.
  static Road roadOf(const std::string& module, const std::string& id, double serverVersion);
  Road roadOf(size_t index) const;
  // The row becomes the one opened: `detail` its id, `subject` its subject.
  void open(size_t index);
  // Whether a tap on a row with `id` goes to the item page while
  // `openDetail` is open: not when it is that item (and a number other
  // than 0).
  static bool opensItem(const std::string& id, const std::string& openDetail);
  bool opensItem(size_t index) const;
  // The address of a row as the process screen, the person card and the
  // item page receive it (a dictionary: it crosses the notification bus),
  // with the row as the server sent it as "data".
  platform::Value addressOfRow(const platform::Value& row) const;

  // The avatar of a row of `module`.
  static Avatar avatarOf(const std::string& module, const platform::Value& row);

 private:
  // One list request as its completion keeps it.
  struct Load {
    uint64_t serial = 0;
    std::string range;
    std::string detail;
    std::string page;
  };
  bool answersFromCache(const std::string& range) const;
  void takeReply(const Load& load, platform::Result<ContentServer::ListAnswer> answer);
  // The rows stay; `reason` (words for the person, "" for none) goes to
  // the screen.
  void loadFailed(const Load& load, const std::string& reason);
  void endLoad(bool gotReply, const std::string& notice);
  // A "3" load: the row's page is fetched again from now on.
  void dropPrefetchedPage(const std::string& id);
  void takePage(const std::string& key, uint64_t serial, platform::Result<std::string> page);

  Observer* observer_ = nullptr;
  ContentServer server_;

  platform::Value rows_ = platform::Value::array();
  std::optional<std::string> pageIndex_;
  std::string refreshRange_;
  std::string refreshDetail_;
  bool isHasNext_ = false;
  bool isLoading_ = false;
  std::optional<double> lastUpdateTime_;

  // The newest load: its number (carried by its completion) and its call on
  // the server road, cancelled when a newer load starts.
  uint64_t loadSerial_ = 0;
  uint64_t loadCall_ = 0;

  std::map<std::string, std::string> cacheDict_;
  // Keys asked for and not yet answered; and for each key whose page was
  // dropped, the prefetch number from which on replies count again.
  std::set<std::string> prefetching_;
  std::map<std::string, uint64_t> prefetchValidFrom_;
  uint64_t prefetchSerial_ = 0;

  platform::WeakPtrFactory<ListModel> weakFactory_{this};
};

}  // namespace nimbra
