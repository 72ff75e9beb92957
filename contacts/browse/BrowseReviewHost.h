#pragma once
// What the browse list's review list (QuelorCommonSelectedCtrl) tells the
// browse list that opened it; the browse list implements it, and the
// review list knows nothing else of it.
namespace nimbra::contacts {

// What the review list tells the browse list that opened it (held weakly:
// the browse list holds its review list).
class BrowseReviewHost {
 public:
  virtual ~BrowseReviewHost() = default;
  // OK: the review is done; the host slides it away and answers its page.
  virtual void saveData() = 0;
  // Back, or everything unchosen: the host redraws its table and count.
  virtual void reloadData() = 0;
};

}  // namespace nimbra::contacts
