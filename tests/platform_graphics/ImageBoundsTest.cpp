// Pictures from outside decode within bounds: at most to the size they are
// shown at, within a budget per decode and a budget shared by the process;
// a picture over a budget is refused with its reason.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/platform_graphics/RedGif.h"
#include "tests/support/ChildProcesses.h"

using namespace platform;

namespace {

// `w` × `h` points: red on the left half, blue on the right.
Image::Ptr halves(int w, int h) {
  auto ctx = Context::bitmap(Size(w, h), 1);
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, 0, w / 2.0, h));
  ctx->setFillColor(Color::blue());
  ctx->fillRect(Rect(w / 2.0, 0, w / 2.0, h));
  return ctx->makeImage();
}

// A `w` × `h` GIF of `frames` frames, each all red.
std::string gif(int w, int h, int frames) { return platform::test::redGif(w, h, frames, w, h); }

// A GIF whose screen is `w` × `h`, with one red pixel as its frame.
std::string gifScreen(int w, int h) { return platform::test::redGif(w, h, 1, 1, 1); }

void pngWrite(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}

// An interlaced (Adam7) grey PNG of `w` × `h`, all mid grey. With `rows`
// false only the header is written: a picture that declares its size and
// holds nothing.
std::string interlacedPng(int w, int h, bool rows = true) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (rows) {
    std::vector<unsigned char> row(static_cast<size_t>(w), 128);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of three colour components (4:2:0) that declares `w` × `h` and
// holds one scan of DC values that breaks off at once: 151 bytes for
// progressive, 150 baseline. Such a file from a server once decoded to
// 325 MB.
std::string jpegDeclaring(int w, int h, bool progressive) {
  auto segment = [](unsigned char marker, const std::string& payload) {
    const size_t n = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} +
           payload;
  };
  std::string dqt = segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string sof = segment(progressive ? 0xC2 : 0xC0,
                            std::string{8, static_cast<char>(h >> 8), static_cast<char>(h & 0xFF),
                                        static_cast<char>(w >> 8), static_cast<char>(w & 0xFF), 3, 1, 0x22, 0,
                                        2, 0x11, 0, 3, 0x11, 0});
  const std::string oneCode = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
  std::string tables = segment(0xC4, std::string(1, '\x00') + oneCode);
  if (!progressive) tables += segment(0xC4, std::string(1, '\x10') + oneCode);
  std::string sos = segment(0xDA, std::string{3, 1, 0, 2, 0, 3, 0, 0, static_cast<char>(progressive ? 0 : 63), 0});
  std::string head = "\xFF\xD8" + dqt + sof + tables + sos;
  return head + std::string(progressive ? 151 - head.size() - 2 : 0, '\0') + "\xFF\xD9";
}

DecodeLimits fitting(double w, double h) {
  DecodeLimits limits;
  limits.fit = Size(w, h);
  return limits;
}

int channelDistance(RGBA8 a, RGBA8 b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a);
}

}  // namespace

// Real pictures decode to the smallest size that covers the size they are
// shown at (never larger than themselves), keep their size in points, and
// still look like themselves.
TEST(ImageBounds, PicturesDecodeToTheSizeTheyAreShownAt) {
  const std::string png = halves(400, 300)->pngData();
  const std::string jpeg = halves(800, 600)->jpegData(0.9);
  const std::string jpegSmall = halves(40, 30)->jpegData(0.95);
  // EXIF orientation 6: stored 40 × 30, shown 30 × 40.
  const std::string exif("\xFF\xE1\x00\x22" "Exif\0\0" "MM\x00\x2A\x00\x00\x00\x08"
                         "\x00\x01" "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" "\x00\x00\x00\x00", 36);
  const std::string turned = jpegSmall.substr(0, 2) + exif + jpegSmall.substr(2);
  struct Case {
    const char* name;
    std::string bytes;
    Size fit;
    int width, height;  // pixels decoded
    bool reduced;
    Size points;
  };
  const Case cases[] = {
      {"PNG, own size", png, {}, 400, 300, false, {400, 300}},
      {"PNG, shown larger", png, {800, 800}, 400, 300, false, {400, 300}},
      {"PNG, avatar", png, {100, 100}, 134, 100, true, {400, 300}},
      {"PNG, wide strip", png, {200, 10}, 200, 150, true, {400, 300}},
      {"JPEG, an eighth (DCT scaling)", jpeg, {100, 75}, 100, 75, true, {800, 600}},
      {"JPEG, a half", jpeg, {300, 300}, 400, 300, true, {800, 600}},
      {"JPEG, between eighths", jpeg, {130, 60}, 130, 98, true, {800, 600}},
      {"JPEG turned upright", turned, {15, 20}, 15, 20, true, {30, 40}},
      {"GIF, two frames", gif(200, 100, 2), {50, 50}, 100, 50, true, {200, 100}},
      {"interlaced PNG", interlacedPng(300, 200), {30, 30}, 45, 30, true, {300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeLimits limits;
    limits.fit = c.fit;
    DecodeReport report;
    auto image = Image::decode(c.bytes, limits, &report);
    ASSERT_TRUE(image.ok()) << image.error().describe();
    EXPECT_EQ((*image)->pixelWidth(), c.width);
    EXPECT_EQ((*image)->pixelHeight(), c.height);
    EXPECT_EQ(report.reduced, c.reduced);
    // The same points, give or take one of the pixels decoded.
    const double pointsPerPixel = c.points.width / c.width;
    EXPECT_NEAR((*image)->size().width, c.points.width, 1e-9);
    EXPECT_NEAR((*image)->size().height, c.points.height, pointsPerPixel);
    EXPECT_EQ(report.sourceWidth, static_cast<int>(c.points.width));
    EXPECT_EQ(report.sourceHeight, static_cast<int>(c.points.height));
    for (const auto& frame : (*image)->frames()) {
      EXPECT_EQ(frame->pixelWidth(), c.width);
      EXPECT_EQ(frame->pixelHeight(), c.height);
    }
  }

  // Averaged, not sampled: the halves stay red and blue, and the seam is
  // where it was.
  auto small = Image::decode(png, fitting(40, 30));
  ASSERT_TRUE(small.ok());
  EXPECT_EQ((*small)->pixel(5, 15), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ((*small)->pixel(34, 15), (RGBA8{0, 0, 255, 255}));
  auto fromJpeg = Image::decode(jpeg, fitting(100, 75));
  ASSERT_TRUE(fromJpeg.ok());
  EXPECT_LT(channelDistance((*fromJpeg)->pixel(10, 40), RGBA8{255, 0, 0, 255}), 30);
  EXPECT_LT(channelDistance((*fromJpeg)->pixel(90, 40), RGBA8{0, 0, 255, 255}), 30);
}

// What a picture declares decides before anything is allocated: sizes no
// picture may have are refused, sizes over the budget of one decode are
// refused unless the decoder can reach the size shown without holding
// them (DCT scaling, rows streamed), and damage is told from a refusal.
TEST(ImageBounds, DeclaredSizesAreRefusedWithTheirReason) {
  std::string tooWide = halves(40, 30)->pngData();
  tooWide[16] = 0, tooWide[17] = 0, tooWide[18] = '\xEA', tooWide[19] = '\x60';  // 60000 wide
  const std::string hostileGif(
      "GIF87a\x00\x20\x00\x20\x80\x00\x00\x00\x00\x00\xff\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b",
      35);  // declares an 8192 × 8192 screen
  struct Case {
    const char* name;
    std::string bytes;
    Size fit;
    std::optional<Error::Code> refused;  // nullopt: decodes
    std::string reason;                  // a part of the reason
    int width = 0, height = 0;
  };
  const Case cases[] = {
      {"PNG declaring 60000 wide", tooWide, {120, 120}, Error::Code::RefusedInput, "declares 60000 × 30"},
      {"JPEG declaring 65000 × 65000", jpegDeclaring(65000, 65000, false), {120, 120}, Error::Code::RefusedInput,
       "declares 65000 × 65000"},
      {"151-byte progressive JPEG of 6912 × 6912", jpegDeclaring(6912, 6912, true), {120, 120},
       Error::Code::RefusedInput, "would hold"},
      {"the same, shown full size", jpegDeclaring(6912, 6912, true), {}, Error::Code::RefusedInput, "would hold"},
      // Within reach by DCT scaling, but its rows hold no data: damaged,
      // refused where the data runs out rather than filled in.
      {"150-byte baseline JPEG of 6912 × 6912, as an avatar", jpegDeclaring(6912, 6912, false), {120, 120},
       Error::Code::BadReply, "ends before its last row"},
      {"the same, shown full size", jpegDeclaring(6912, 6912, false), {}, Error::Code::RefusedInput, "would hold"},
      {"interlaced PNG of 6912 × 6912", interlacedPng(6912, 6912, false), {120, 120}, Error::Code::RefusedInput,
       "would hold"},
      {"35-byte GIF of 8192 × 8192", hostileGif, {120, 120}, Error::Code::RefusedInput, "would hold"},
      {"GIF of a 3000 × 3000 screen", gifScreen(3000, 3000), {120, 120}, Error::Code::RefusedInput, "would hold"},
      {"PNG cut in half", halves(40, 30)->pngData().substr(0, 60), {}, Error::Code::BadReply, "damaged"},
      {"no picture", "<html>", {}, Error::Code::BadReply, "no PNG, JPEG or GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeLimits limits;
    limits.fit = c.fit;
    auto image = Image::decode(c.bytes, limits);
    if (!c.refused) {
      ASSERT_TRUE(image.ok()) << image.error().describe();
      EXPECT_EQ((*image)->pixelWidth(), c.width);
      EXPECT_EQ((*image)->pixelHeight(), c.height);
      continue;
    }
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().code(), *c.refused) << image.error().describe();
    EXPECT_NE(image.error().message().find(c.reason), std::string::npos) << image.error().message();
  }
  // The refusals stop at the header: the bombs take no time.
  EXPECT_EQ(jpegDeclaring(6912, 6912, true).size(), 151u);
}

// The 151-byte JPEG once took 325 MB; the PNG of the same size, written
// whole, 365 MB. Measured in a child process each, against a child that
// decodes nothing, so what earlier tests of this process took does not
// hide it.
TEST(ImageBounds, BombsTakeLittleMemoryToRefuseOrReduce) {
  auto childPeakKb = [](const std::function<void()>& work) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      _exit(0);
    }
    nimbra::test::adoptChild(pid);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1L;
    return static_cast<long>(usage.ru_maxrss);
  };
  const std::string progressive = jpegDeclaring(6912, 6912, true);
  const std::string baseline = jpegDeclaring(6912, 6912, false);
  const long idle = childPeakKb([] {});
  ASSERT_GT(idle, 0);
  for (const std::string* bomb : {&progressive, &baseline}) {
    const long peak = childPeakKb([bomb] {
      auto image = Image::decode(*bomb, fitting(120, 120));
      (void)image;  // refused or reduced, either way within bounds
    });
    EXPECT_LT(peak - idle, 16 * 1024) << "KB over a child that decodes nothing";
  }
}

// Pictures share one budget: a decode that would take more than is left is
// refused for now (worth asking again later), and a picture gives its
// pixels back when it goes.
TEST(ImageBounds, APictureHoldsItsShareOfTheProcessBudgetWhileItLives) {
  PixelBudget budget(100 * 100);
  const std::string png = halves(80, 80)->pngData();
  DecodeLimits limits;
  limits.shared = &budget;
  DecodeReport report;
  auto first = Image::decode(png, limits, &report);
  ASSERT_TRUE(first.ok()) << first.error().describe();
  EXPECT_FALSE(report.retryLater);
  EXPECT_EQ(budget.inUse(), 80 * 80);

  auto second = Image::decode(png, limits, &report);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), Error::Code::RefusedInput);
  EXPECT_TRUE(report.retryLater);
  EXPECT_EQ(budget.inUse(), 80 * 80) << "a refusal takes nothing";

  // Copies that share the pixels hold them as long as any lives.
  auto stretchable = (*first)->stretchable(4, 4);
  first = Image::Ptr();
  EXPECT_EQ(budget.inUse(), 80 * 80);
  stretchable.reset();
  EXPECT_EQ(budget.inUse(), 0);

  // A reduced picture holds what it keeps, not what its decode needed.
  auto reduced = Image::decode(halves(400, 400)->pngData(), [&] {
    DecodeLimits l = fitting(40, 40);
    l.shared = &budget;
    return l;
  }());
  ASSERT_TRUE(reduced.ok()) << reduced.error().describe();
  EXPECT_EQ(budget.inUse(), 40 * 40);
  auto frames = Image::decode(gif(20, 20, 3), limits);
  ASSERT_TRUE(frames.ok());
  EXPECT_EQ((*frames)->frames().size(), 3u);
  EXPECT_EQ(budget.inUse(), 40 * 40 + 3 * 20 * 20);
}
