#pragma once
// A budget of pixels shared by the pictures of a process: what a decode
// holds while it runs and what its picture holds while it lives are taken
// from it, so no number of pictures arriving at once can take more memory
// than the budget allows. Thread safe: decodes take shares on background
// threads, pictures give theirs back on whichever thread drops them last.
#include <atomic>
#include <memory>

namespace platform {

class PixelBudget {
 public:
  // A share of the budget, given back when the last reference goes.
  class Share {
   public:
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    long long pixels() const { return pixels_; }
    // Gives back what is over `pixels` (a decode that needed more while it
    // ran than its picture keeps). Never grows.
    void shrinkTo(long long pixels);

   private:
    friend class PixelBudget;
    Share(std::shared_ptr<std::atomic<long long>> used, long long pixels)
        : used_(std::move(used)), pixels_(pixels) {}
    std::shared_ptr<std::atomic<long long>> used_;
    long long pixels_;
  };

  explicit PixelBudget(long long limit) : limit_(limit) {}

  // The budget every picture from outside shares (server pictures, photos,
  // previews): 32 M pixels, 128 MB, shown or decoding at once.
  static PixelBudget& pictures();
  static constexpr long long kPicturesLimit = 32LL << 20;

  // `pixels` of the budget, or null when taking them would go over it.
  std::shared_ptr<Share> take(long long pixels);

  long long limit() const { return limit_; }
  long long inUse() const { return used_->load(); }

 private:
  long long limit_;
  // Shares outlive the budget object when pictures do.
  std::shared_ptr<std::atomic<long long>> used_ = std::make_shared<std::atomic<long long>>(0);
};

}  // namespace platform
