#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
#include <cstdlib>
#include <malloc.h>

#include <jpeglib.h>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"
#include "tests/platform_graphics/RedGif.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using namespace platform;

namespace {
// A 40×30 picture: red left half, blue right half, a green square at (5, 5).
Image::Ptr sampleImage() {
  auto ctx = Context::bitmap(Size(40, 30), 1);
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, 0, 20, 30));
  ctx->setFillColor(Color::blue());
  ctx->fillRect(Rect(20, 0, 20, 30));
  ctx->setFillColor(Color::rgb255(0, 200, 0));
  ctx->fillRect(Rect(5, 5, 6, 6));
  return ctx->makeImage();
}

int channelDistance(RGBA8 a, RGBA8 b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a);
}

using platform::test::gifWrite;

// Two 4×2 frames: all colour 1 (red) for 0.5 s, then all colour 2 (green) for 0.25 s.
std::string twoFrameGif() {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, 4, 2, 2, 0, map);
  for (int frame = 0; frame < 2; ++frame) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = frame == 0 ? 50 : 25;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
    GifPixelType row[4];
    for (int y = 0; y < 2; ++y) {
      for (auto& p : row) p = static_cast<GifPixelType>(frame + 1);
      EGifPutLine(gif, row, 4);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}
}  // namespace

// The plain backgrounds of buttons are one-point pictures of one colour.
TEST(Image, OnePointOfOneColour) {
  auto image = Image::withColor(Color(1.0, 0.0, 0.0, 1.0), Size(1, 1));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 1);
  EXPECT_EQ(image->pixelHeight(), 1);
  EXPECT_EQ(image->scale(), 1.0);
  const auto pixel = image->pixel(0, 0);
  EXPECT_EQ(pixel.r, 255);
  EXPECT_EQ(pixel.g, 0);
  EXPECT_EQ(pixel.b, 0);
  EXPECT_EQ(pixel.a, 255);
}

// A finished bitmap context hands its pixels to the picture: the same
// pixels as a copy would have, in pixels (not scaled twice), and a picture
// that draws at its size in points wherever it is drawn.
TEST(Image, AFinishedContextsPictureIsItsBitmapAtItsScale) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto drawn = Context::bitmap(Size(10, 8), scale);
    drawn->setFillColor(Color::red());
    drawn->fillRect(Rect(0, 0, 10, 8));
    drawn->setFillColor(Color::blue());
    drawn->fillRect(Rect(5, 4, 5, 4));
    const auto copy = drawn->makeImage();
    const auto picture = Context::finishImage(std::move(drawn));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), static_cast<int>(10 * scale));
    EXPECT_EQ(picture->pixelHeight(), static_cast<int>(8 * scale));
    EXPECT_EQ(picture->size(), Size(10, 8));
    EXPECT_EQ(picture->pngData(), copy->pngData());

    auto again = Context::bitmap(Size(10, 8), scale);
    picture->draw(*again, Rect(0, 0, 10, 8));
    const int last = static_cast<int>(10 * scale) - 1, bottom = static_cast<int>(8 * scale) - 1;
    EXPECT_EQ(again->pixel(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(again->pixel(last, bottom), (RGBA8{0, 0, 255, 255})) << "drawn at its size in points";
  }
  EXPECT_EQ(Context::finishImage(nullptr), nullptr);
}

TEST(Image, PngRoundTripIsExact) {
  auto img = sampleImage();
  std::string png = img->pngData();
  ASSERT_FALSE(png.empty());
  auto back = Image::fromData(png);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pixelWidth(), 40);
  EXPECT_EQ(back->pixelHeight(), 30);
  for (auto [x, y] : {std::pair{0, 0}, {7, 7}, {30, 20}, {39, 29}}) EXPECT_EQ(back->pixel(x, y), img->pixel(x, y));
}

TEST(Image, JpegRoundTripWithinTolerance) {
  auto img = sampleImage();
  std::string high = img->jpegData(0.9), low = img->jpegData(0.1);
  ASSERT_FALSE(high.empty());
  EXPECT_LT(low.size(), high.size());
  auto back = Image::fromData(high);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->size(), Size(40, 30));
  // Away from edges, colours survive within a small error.
  EXPECT_LT(channelDistance(back->pixel(2, 20), RGBA8{255, 0, 0, 255}), 30);
  EXPECT_LT(channelDistance(back->pixel(32, 20), RGBA8{0, 0, 255, 255}), 30);
  EXPECT_LT(channelDistance(back->pixel(8, 8), RGBA8{0, 200, 0, 255}), 40);
}

TEST(Image, JpegFlattensTransparencyOntoWhite) {
  auto clear = Image::withColor(Color::clear(), Size(8, 8));
  auto back = Image::fromData(clear->jpegData(0.9));
  ASSERT_NE(back, nullptr);
  EXPECT_LT(channelDistance(back->pixel(4, 4), RGBA8{255, 255, 255, 255}), 6);
}

TEST(Image, JpegOrientationTagTurnsThePictureUpright) {
  // Stored 40 × 30 with red on the left; orientation 6 means "turn right",
  // so it shows 30 × 40 with red at the top.
  std::string jpeg = sampleImage()->jpegData(0.95);
  std::string exif("\xFF\xE1\x00\x22" "Exif\0\0" "MM\x00\x2A\x00\x00\x00\x08"
                   "\x00\x01" "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" "\x00\x00\x00\x00", 36);
  std::string tagged = jpeg.substr(0, 2) + exif + jpeg.substr(2);
  auto img = Image::fromData(tagged);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), Size(30, 40));
  EXPECT_LT(channelDistance(img->pixel(15, 3), RGBA8{255, 0, 0, 255}), 40);
  EXPECT_LT(channelDistance(img->pixel(15, 36), RGBA8{0, 0, 255, 255}), 40);
  // Untagged pictures stay as stored.
  EXPECT_EQ(Image::fromData(jpeg)->size(), Size(40, 30));
}

TEST(Image, GifFramesAndDurations) {
  auto img = Image::fromData(twoFrameGif());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), Size(4, 2));
  ASSERT_EQ(img->frames().size(), 2u);
  EXPECT_DOUBLE_EQ(img->frameDurations()[0], 0.5);
  EXPECT_DOUBLE_EQ(img->frameDurations()[1], 0.25);
  EXPECT_DOUBLE_EQ(img->duration(), 0.75);
  EXPECT_EQ(img->pixel(1, 1), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(img->frames()[1]->pixel(1, 1), (RGBA8{0, 255, 0, 255}));
}

TEST(Image, DamagedOrUnknownBytesGiveNull) {
  EXPECT_EQ(Image::fromData(""), nullptr);
  EXPECT_EQ(Image::fromData("hello world"), nullptr);
  std::string png = sampleImage()->pngData();
  EXPECT_EQ(Image::fromData(png.substr(0, png.size() / 2)), nullptr);
  std::string jpeg = sampleImage()->jpegData(0.8);
  EXPECT_EQ(Image::fromData(jpeg.substr(0, 20)), nullptr);
  EXPECT_EQ(Image::fromData(std::string("GIF89a") + "\x01\x00"), nullptr);
  EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
}

TEST(Image, HugeDeclaredSizesAreRefused) {
  // A PNG header claiming 60000 × 60000 pixels, and a GIF claiming 65535 × 65535.
  std::string png = sampleImage()->pngData();
  png[16] = 0; png[17] = 0; png[18] = '\xEA'; png[19] = '\x60';
  png[20] = 0; png[21] = 0; png[22] = '\xEA'; png[23] = '\x60';
  EXPECT_EQ(Image::fromData(png), nullptr);
  std::string gif = twoFrameGif();
  gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
  EXPECT_EQ(Image::fromData(gif), nullptr);
  EXPECT_EQ(Image::withColor(Color::red(), Size(100000, 100000)), nullptr);
}

namespace {
// Peak resident memory of this process so far, in megabytes.
// The thread sanitizer maps shadow memory for what the program touches
// (about twice its size), and that counts in the resident peak too.
#if defined(__SANITIZE_THREAD__)
constexpr long kResidentPerByte = 3;
#else
constexpr long kResidentPerByte = 1;
#endif

// The process's resident peak, as the program alone would have it.
long peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024 / kResidentPerByte;
}

// A small progressive JPEG whose header then claims `side` × `side` pixels.
std::string progressiveJpegClaiming(unsigned side) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(16 * 3, 128);
  while (info.next_scanline < info.image_height) {
    unsigned char* rp = row.data();
    jpeg_write_scanlines(&info, &rp, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  auto sof = out.find("\xFF\xC2");
  if (sof == std::string::npos) return {};
  out[sof + 5] = static_cast<char>(side >> 8);
  out[sof + 6] = static_cast<char>(side & 0xFF);
  out[sof + 7] = static_cast<char>(side >> 8);
  out[sof + 8] = static_cast<char>(side & 0xFF);
  return out;
}

// A GIF whose screen is `side` × `side` with `frames` one-pixel frames.
std::string manyFrameGif(int side, int frames) { return platform::test::redGif(side, side, frames, 1, 1, 1); }
}  // namespace

TEST(Image, HostileHeadersCannotMakeTheDecoderTakeGigabytes) {
  // A few hundred bytes from the network must not cost hundreds of
  // megabytes: a progressive JPEG is buffered whole by the decoder, and each
  // GIF frame is a picture of the whole screen.
  long before = peakMegabytes();
  std::string jpeg = progressiveJpegClaiming(16000);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_LT(jpeg.size(), 2000u);
  EXPECT_EQ(Image::fromData(jpeg), nullptr) << "256 megapixels is over the limit";
  EXPECT_LT(peakMegabytes() - before, 200) << "the size must be refused before decoding";

  std::string gif = manyFrameGif(4096, 12);
  ASSERT_LT(gif.size(), 2000u);
  auto img = Image::fromData(gif);
  ASSERT_NE(img, nullptr) << "the first frames still show";
  EXPECT_LT(img->frames().size(), 12u) << "frames beyond the pixel budget are dropped";
  EXPECT_LT(peakMegabytes() - before, 450);
}

TEST(Image, ASmallGifClaimingAHugeScreenIsRefusedBeforeAllocating) {
  // 35 bytes declaring an 8192 × 8192 screen cost about 870 MB: the raster,
  // the canvas, its copy and the frame's picture. One frame or two, the
  // screen alone is over the budget.
  long before = peakMegabytes();
  for (int frames : {1, 2}) {
    std::string gif = manyFrameGif(8192, frames);
    ASSERT_LT(gif.size(), 100u);
    EXPECT_EQ(Image::fromData(gif), nullptr) << frames;
  }
  EXPECT_LT(peakMegabytes() - before, 50) << "refused from the header, before any allocation";
  // A frame's raster larger than the screen counts too.
  std::string gif = manyFrameGif(16, 1);
  const size_t descriptor = gif.find('\x2C');
  ASSERT_NE(descriptor, std::string::npos);
  gif[descriptor + 5] = gif[descriptor + 6] = gif[descriptor + 7] = gif[descriptor + 8] = '\xFF';
  EXPECT_EQ(Image::fromData(gif), nullptr);
  EXPECT_LT(peakMegabytes() - before, 50);
}

TEST(Image, AFrameClaimingMoreThanAPictureCanHoldIsRefusedAtItsDescriptor) {
  // Found by fuzzing under a 1 GB allocation limit: after a stray byte the
  // pre-scan of the blocks gave up while the decoder read on to a frame
  // claiming 39835 × 39835 pixels, and the whole-file read asked for that
  // 1.5 GB raster before reading the frame's two data bytes. Frames are now
  // read row by row and the frame is refused at its descriptor.
  const std::string gif("GIF89a"
                        "GGI\x00\x00\x00\x21\x01\x00\x00"
                        "\x2C\x9B\xBB\x9B\x9B\x9B\x9B\x9B\x9B\x9B\x00\x01",
                        6 + 22);
  long before = peakMegabytes();
  EXPECT_EQ(Image::fromData(gif), nullptr);
  EXPECT_LT(peakMegabytes() - before, 50);
}

TEST(Image, InterlacedAndRestoringGifFramesLandWhereTheyBelong) {
  // Rows of an interlaced frame arrive in four passes (0, 4 / 2 / 1, 3 …);
  // each must land on its own row. A second frame that restores the
  // previous picture leaves the third showing the first again.
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  GifColorType colors[8] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                            {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(8, colors);
  EGifPutScreenDesc(gif, 2, 8, 3, 0, map);
  auto control = [&](int disposal) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposal;
    gcb.DelayTime = 10;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  };
  // Frame 1, interlaced: row y has colour y (the library wants the rows in
  // pass order).
  control(DISPOSAL_UNSPECIFIED);
  EGifPutImageDesc(gif, 0, 0, 2, 8, true, nullptr);
  for (int y : {0, 4, 2, 6, 1, 3, 5, 7}) {
    GifPixelType row[2] = {static_cast<GifPixelType>(y), static_cast<GifPixelType>(y)};
    EGifPutLine(gif, row, 2);
  }
  // Frame 2: white over the top-left pixel, then restored.
  control(DISPOSE_PREVIOUS);
  EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
  GifPixelType white = 7;
  EGifPutLine(gif, &white, 1);
  // Frame 3: one unchanged pixel at the bottom right.
  control(DISPOSAL_UNSPECIFIED);
  EGifPutImageDesc(gif, 1, 7, 1, 1, false, nullptr);
  GifPixelType same = 7;
  EGifPutLine(gif, &same, 1);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);

  auto img = Image::fromData(out);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(img->frames().size(), 3u);
  for (int y = 0; y < 8; ++y) {
    const GifColorType& c = colors[y];
    EXPECT_EQ(img->pixel(1, y), (RGBA8{c.Red, c.Green, c.Blue, 255})) << "row " << y;
  }
  EXPECT_EQ(img->frames()[1]->pixel(0, 0), (RGBA8{255, 255, 255, 255}));
  EXPECT_EQ(img->frames()[2]->pixel(0, 0), (RGBA8{0, 0, 0, 255})) << "the second frame's picture was restored";
  EXPECT_EQ(img->frames()[2]->pixel(1, 7), (RGBA8{255, 255, 255, 255}));
}

TEST(Image, DamagedJpegsLeakNothing) {
  // libjpeg reports damage by a longjmp, which skipped the destructor of the
  // decoder's row buffer.
  for (const char* name : {"jpeg-damaged-1.jpg", "jpeg-damaged-2.jpg"}) {
    auto bytes = fs::readFile(std::string(NIMBRA_FUZZ_CORPUS) + "/image_jpeg/" + name);
    ASSERT_TRUE(bytes) << name;
    for (int i = 0; i < 50; ++i) (void)Image::fromData(*bytes);  // warm up the allocator
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(Image::fromData(*bytes), nullptr);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 32 * 1024) << name << ": " << (after - before) << " bytes kept";
  }
}

// A JPEG whose data ends early is refused when its data runs out, instead
// of being decoded to its declared size with filler rows: 159 bytes that
// declare 6912 × 6912 pixels took seconds of decoding.
TEST(Image, AJpegCutShortIsRefusedWhenItsDataRunsOut) {
  // Rows of stripes: the compressed rows make up most of the file.
  auto c = Context::bitmap(Size(320, 240), 1.0, true);
  for (int y = 0; y < 240; y += 4) {
    c->setFillColor(Color::rgb255(static_cast<uint8_t>(y), 40, static_cast<uint8_t>(240 - y)));
    c->fillRect(Rect(0, y, 320, 2));
  }
  const std::string whole = c->makeImage()->jpegData(0.9);
  auto bomb = fs::readFile(std::string(NIMBRA_FUZZ_CORPUS) + "/image_jpeg/jpeg-cut-large.jpg");
  ASSERT_TRUE(bomb);
  // The same size with empty code tables: the first code read runs into
  // the end marker, and the "bad code" warning that follows overwrote the
  // earlier "data ran out" one.
  auto emptyCodes = fs::readFile(std::string(NIMBRA_FUZZ_CORPUS) + "/image_jpeg/jpeg-empty-huffman-large.jpg");
  ASSERT_TRUE(emptyCodes);
  DecodeLimits avatar;  // as an avatar is decoded: shown small, within a small budget
  avatar.fit = Size(48, 32);
  avatar.pixelBudget = 1 << 20;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a few bytes declaring 6912 x 6912 pixels", *bomb},
      {"empty code tables and 6912 x 6912 pixels", *emptyCodes},
      {"a picture cut in the middle of its rows", whole.substr(0, whole.size() * 2 / 3)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto decoded = Image::decode(k.bytes, avatar);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().message().find("ends before its last row"), std::string::npos)
        << decoded.error().message();
  }
  EXPECT_TRUE(Image::decode(whole, avatar).ok()) << "the whole picture still decodes";
}

TEST(Image, NamedImagesComeFromResourcesWithScale) {
  std::string dir = fs::join(nimbra::test::sandboxRoot(), "bundle");
  ::setenv("NIMBRA_RESOURCES", dir.c_str(), 1);
  ASSERT_TRUE(fs::makeDir(fs::join(dir, "images")));
  ASSERT_TRUE(sampleImage()->writePng(fs::join(dir, "images/plain.png")));
  auto big = Image::withColor(Color::red(), Size(20, 20));
  ASSERT_TRUE(big->writePng(fs::join(dir, "images/retina@2x.png")));
  ASSERT_TRUE(sampleImage()->writePng(fs::join(dir, "images/retina.png")));

  auto plain = Image::named("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->scale(), 1);
  EXPECT_EQ(Image::named("plain.png"), plain);  // cached, with or without extension
  auto retina = Image::named("retina.png");
  ASSERT_NE(retina, nullptr);
  EXPECT_EQ(retina->scale(), 2);
  EXPECT_EQ(retina->size(), Size(10, 10));
  EXPECT_EQ(Image::named("missing"), nullptr);
  EXPECT_EQ(Image::named("../images/plain.png"), nullptr);
  ::unsetenv("NIMBRA_RESOURCES");
}

// A screen built after the preload takes the decoded pictures from the
// cache: the main thread decodes none of them; a missing name is skipped.
TEST(Image, PreloadedNamedImagesAreNotDecodedAgainOnTheMainThread) {
  std::string dir = fs::join(nimbra::test::sandboxRoot(), "bundle");
  ::setenv("NIMBRA_RESOURCES", dir.c_str(), 1);
  ASSERT_TRUE(fs::makeDir(fs::join(dir, "images")));
  ASSERT_TRUE(sampleImage()->writePng(fs::join(dir, "images/backdrop@2x.png")));
  ASSERT_TRUE(sampleImage()->writePng(fs::join(dir, "images/icon.png")));
  ASSERT_TRUE(sampleImage()->writePng(fs::join(dir, "images/late.png")));

  bool done = false;
  platform::preloadNamedImages({"backdrop", "icon.png", "missing"}, [&] { done = true; });
  ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return done; }, nimbra::test::scaledWait(120)));

  const long long before = Image::decodesOnMainThread();
  auto backdrop = Image::named("backdrop.png");
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->scale(), 2);
  EXPECT_NE(Image::named("icon"), nullptr);
  EXPECT_EQ(Image::named("missing"), nullptr);
  EXPECT_EQ(Image::decodesOnMainThread() - before, 0);
  // The probe itself: a picture nobody preloaded is decoded here.
  EXPECT_NE(Image::named("late"), nullptr);
  EXPECT_EQ(Image::decodesOnMainThread() - before, 1);
  ::unsetenv("NIMBRA_RESOURCES");
}

// A screen asking for a picture that a preload is decoding right then waits
// for that decode rather than decoding the same file beside it: every
// thread asking at once gets the one image, so the cache never holds one
// copy while screens show another.
TEST(Image, ANamedPictureAskedForFromManyThreadsAtOnceIsDecodedOnce) {
  std::string dir = fs::join(nimbra::test::sandboxRoot(), "bundle");
  ::setenv("NIMBRA_RESOURCES", dir.c_str(), 1);
  ASSERT_TRUE(fs::makeDir(fs::join(dir, "images")));
  // Large enough that the decodes would overlap.
  ASSERT_TRUE(Image::withColor(Color::red(), Size(1500, 1500))->writePng(fs::join(dir, "images/large.png")));

  constexpr int kThreads = 6;
  std::vector<Image::Ptr> got(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      got[i] = Image::named("large");
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]) << "thread " << i << " decoded a copy of its own";
  EXPECT_EQ(Image::named("large.png"), got[0]) << "the one the cache keeps";
  ::unsetenv("NIMBRA_RESOURCES");
}

TEST(Image, StretchableCapsKeepCornersAndStretchTheMiddle) {
  // 21×9 image: caps 10 and 4 as an image-by-name helper would compute them.
  auto ctx = Context::bitmap(Size(21, 9), 1);
  ctx->setFillColor(Color::blue());
  ctx->fillRect(Rect(0, 0, 21, 9));
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, 0, 2, 2));  // a top-left corner mark
  auto img = ctx->makeImage()->stretchable(10, 4);
  EXPECT_EQ(img->leftCapWidth(), 10);
  EXPECT_EQ(img->topCapHeight(), 4);
  EXPECT_EQ(img->capInsets(), EdgeInsets(4, 10, 4, 10));

  auto out = Context::bitmap(Size(100, 50), 1);
  img->draw(*out, Rect(0, 0, 100, 50));
  // The corner mark keeps its size; it does not stretch with the image.
  EXPECT_EQ(out->pixel(1, 1), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(out->pixel(3, 3), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(out->pixel(50, 25), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(out->pixel(99, 49), (RGBA8{0, 0, 255, 255}));
}

TEST(Image, ColorImageAndScaling) {
  auto one = Image::withColor(Color::rgb255(10, 20, 30));
  EXPECT_EQ(one->size(), Size(1, 1));
  EXPECT_EQ(one->pixel(0, 0), (RGBA8{10, 20, 30, 255}));
  auto scaled = sampleImage()->scaledTo(Size(20, 15));
  EXPECT_EQ(scaled->size(), Size(20, 15));
  EXPECT_LT(channelDistance(scaled->pixel(2, 10), RGBA8{255, 0, 0, 255}), 10);
  EXPECT_LT(channelDistance(scaled->pixel(18, 10), RGBA8{0, 0, 255, 255}), 10);
  auto crop = sampleImage()->cropped(Rect(20, 0, 20, 30));
  EXPECT_EQ(crop->pixel(0, 0), (RGBA8{0, 0, 255, 255}));
}
