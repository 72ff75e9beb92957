#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/graphics/Pdf.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using namespace platform;

TEST(Font, NamesMapOntoOneFamilyWithFlags) {
  EXPECT_TRUE(Font::named("Helvetica-Bold", 14).bold());
  EXPECT_FALSE(Font::named("Helvetica", 14).bold());
  EXPECT_FALSE(Font::named("MicrosoftYaHei", 18).bold());
  EXPECT_TRUE(Font::named("Helvetica-BoldOblique", 14).italic());
  EXPECT_TRUE(Font::boldSystemFont(16).bold());
  EXPECT_EQ(Font::named("MicrosoftYaHei", 18).pointSize(), 18);
  // Every name measures the same: there is one family.
  EXPECT_EQ(measureText("Login", Font::named("MicrosoftYaHei", 14)), measureText("Login", Font::systemFont(14)));
  EXPECT_EQ(measureText("Login", Font::named("Helvetica", 14)), measureText("Login", Font::systemFont(14)));
  EXPECT_GT(measureText("Login", Font::boldSystemFont(14)).width, measureText("Login", Font::systemFont(14)).width);
}

TEST(Font, MetricsAreStableAndScaleWithSize) {
  Font f = Font::systemFont(14);
  Size a = measureText("Password", f);
  Size b = measureText("Password", f);
  EXPECT_EQ(a, b);
  EXPECT_GT(a.width, 40);
  EXPECT_LT(a.width, 80);
  // Fixed 72 dpi: a line is a bit more than the point size high.
  EXPECT_GT(f.lineHeight(), 14);
  EXPECT_LT(f.lineHeight(), 14 * 1.6);
  EXPECT_NEAR(a.height, f.lineHeight(), 1e-9);
  // Sizes scale linearly (no hinting): 28 pt measures twice 14 pt.
  EXPECT_NEAR(measureText("Password", Font::systemFont(28)).width, 2 * a.width, 0.05);
  // A CJK character is a full em wide.
  EXPECT_NEAR(measureText("中", f).width, 14, 0.01);
  EXPECT_NEAR(measureText("服务器地址", f).width, 70, 0.05);
}

TEST(Font, KnownSampleMeasuresTheSameEverywhere) {
  // Noto Sans CJK SC from Debian at 72 dpi without hinting; a different
  // number means the layout picked up another font or the machine's settings.
  Size regular = measureText("Password", Font::systemFont(14));
  EXPECT_NEAR(regular.width, 62.789, 0.01);
  EXPECT_NEAR(regular.height, 20.2725, 0.01);
  EXPECT_NEAR(measureText("Password", Font::boldSystemFont(14)).width, 66.582, 0.01);
}

TEST(Font, LongerTextNeverMeasuresShorter) {
  const std::string samples[] = {"a", "Server address", "服务器地址 and more", "mixed 中文 text, with punctuation."};
  for (const auto& s : samples) {
    double previous = 0;
    for (size_t n = 1; n <= s.size(); ++n) {
      std::string prefix = s.substr(0, n);
      // Skip cuts inside a UTF-8 sequence.
      if (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) continue;
      double w = measureText(prefix, Font::systemFont(15)).width;
      EXPECT_GE(w, previous) << "'" << prefix << "'";
      previous = w;
    }
  }
}

TEST(Font, WrappingWithinAWidth) {
  Font f = Font::systemFont(14);
  // Ten CJK characters of 14 pt are 140 pt: 4 per line in 60 pt, so 3 lines.
  EXPECT_EQ(lineCount("一二三四五六七八九十", f, 60), 3);
  EXPECT_EQ(lineCount("一二三四五六七八九十", f, 60, LineBreakMode::WordWrap, 2), 2);
  EXPECT_EQ(lineCount("一二三四五六七八九十", f, 0), 1);
  EXPECT_EQ(lineCount("", f, 100), 0);
  EXPECT_EQ(lineCount("one\ntwo\nthree", f, 0), 3);
  // Words move to the next line whole; a word longer than the width breaks.
  Size oneLine = measureText("alpha beta", f);
  EXPECT_EQ(lineCount("alpha beta", f, oneLine.width + 1), 1);
  EXPECT_EQ(lineCount("alpha beta", f, oneLine.width - 5), 2);
  EXPECT_GE(lineCount("supercalifragilistic", f, 40), 3);

  Size box = boundingSize("一二三四五六七八九十", f, 60);
  EXPECT_LE(box.width, 60);
  EXPECT_NEAR(box.height, 3 * f.lineHeight(), 0.5);
  Size limited = boundingSize("一二三四五六七八九十", f, 60, LineBreakMode::WordWrap, 2);
  EXPECT_NEAR(limited.height, 2 * f.lineHeight(), 0.5);
  // Widening the box never adds lines.
  int previous = 1000;
  for (double w = 20; w <= 300; w += 10) {
    int lines = lineCount("The quick brown fox jumps over the lazy dog 敏捷的棕色狐狸", f, w);
    EXPECT_LE(lines, previous) << w;
    previous = lines;
  }
}

TEST(Font, Utf16Offsets) {
  std::string s = "a中😀b";  // 1 + 1 + 2 (surrogate pair) + 1 units
  EXPECT_EQ(utf16Length(s), 5u);
  EXPECT_EQ(utf16ToByteOffset(s, 0), 0u);
  EXPECT_EQ(utf16ToByteOffset(s, 1), 1u);
  EXPECT_EQ(utf16ToByteOffset(s, 2), 4u);
  EXPECT_EQ(utf16ToByteOffset(s, 4), 8u);
  EXPECT_EQ(utf16ToByteOffset(s, 99), s.size());
}

TEST(Font, DrawnTextLandsInsideItsRect) {
  auto ctx = Context::bitmap(Size(200, 60), 2);
  TextStyle style;
  style.font = Font::systemFont(20);
  style.color = Color::black();
  style.alignment = TextAlignment::Right;
  drawText(*ctx, "登录 Login", Rect(100, 10, 100, 30), style);
  int inside = 0, outside = 0;
  for (int y = 0; y < ctx->pixelHeight(); ++y) {
    for (int x = 0; x < ctx->pixelWidth(); ++x) {
      if (ctx->pixel(x, y).a > 100) {
        if (x >= 200 && y >= 20 && y < 80) ++inside;
        else ++outside;
      }
    }
  }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
}

TEST(Font, MeasuringOnSeveralThreadsAgrees) {
  // Background work (previews, thumbnails) measures text off the main thread.
  const std::string text = "同步通讯录 Sync contacts";
  Size expected = boundingSize(text, Font::systemFont(13), 80);
  std::vector<Size> results(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) results[i] = boundingSize(text, Font::systemFont(13), 80);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

// Its own suite, so it runs in a fresh process: the main thread and a worker
// that already exists make their first layouts at once, as the micro-blog's
// layout worker and the main thread's first badge do. Nothing but Pango's own
// tables hands what one thread's first font state interned to the other,
// and those are guarded by GLib's locks, which the thread sanitizer cannot
// see; our font code must publish that shared state itself.
TEST(FontFirstUse, TheMainThreadAndAWorkerLayOutTheirFirstTextsAtOnce) {
  const std::string words = "微博 timeline 同步 entry";
  std::atomic<int> ready{0};
  Size onWorker;
  std::thread worker([&] {
    ready.fetch_add(1, std::memory_order_relaxed);
    while (ready.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
    onWorker = boundingSize(words, Font::systemFont(15), 120);
  });
  ready.fetch_add(1, std::memory_order_relaxed);
  while (ready.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
  Size onMain = boundingSize(words, Font::systemFont(15), 120);
  worker.join();
  EXPECT_EQ(onWorker, onMain);
}

TEST(Font, ShadowAndRunColours) {
  auto ctx = Context::bitmap(Size(120, 40), 2);
  TextStyle style;
  style.font = Font::boldSystemFont(20);
  style.color = Color::black();
  style.shadowColor = Color::red();
  style.shadowOffset = Size(0, 3);
  drawText(*ctx, "登录", Rect(0, 0, 120, 40), style);
  int red = 0, black = 0;
  for (int y = 0; y < ctx->pixelHeight(); ++y) {
    for (int x = 0; x < ctx->pixelWidth(); ++x) {
      RGBA8 p = ctx->pixel(x, y);
      if (p.a < 250) continue;
      if (p.r > 200 && p.g < 60) ++red;
      if (p.r < 60 && p.g < 60 && p.b < 60) ++black;
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);

  // A run colours only its own characters: the second word comes out blue.
  auto runs = Context::bitmap(Size(120, 30), 1);
  TextStyle rs;
  rs.font = Font::systemFont(20);
  TextRun blue;
  blue.location = 2;
  blue.length = 2;
  blue.color = Color::blue();
  rs.runs = {blue};
  drawText(*runs, "一二三四", Rect(0, 0, 120, 30), rs);
  auto inkColour = [&](int x0, int x1) {
    int b = 0, k = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = x0; x < x1; ++x) {
        RGBA8 p = runs->pixel(x, y);
        if (p.a < 200) continue;
        if (p.b > 200 && p.r < 60) ++b;
        else if (p.b < 60) ++k;
      }
    return std::make_pair(b, k);
  };
  auto [blueLeft, blackLeft] = inkColour(0, 40);
  auto [blueRight, blackRight] = inkColour(40, 80);
  EXPECT_EQ(blueLeft, 0);
  EXPECT_GT(blackLeft, 20);
  EXPECT_GT(blueRight, 20);
  EXPECT_EQ(blackRight, 0);
}

TEST(Font, ItalicIsSlantedWithTheSameAdvances) {
  // The family has no italic face; italic text is the upright face slanted.
  auto draw = [](const Font& f) {
    auto c = Context::bitmap(Size(100, 30), 1);
    TextStyle s;
    s.font = f;
    drawText(*c, "Hello", Rect(0, 0, 100, 30), s);
    return c->rgbaPixels();
  };
  EXPECT_NE(draw(Font::systemFont(20)), draw(Font::italicSystemFont(20)));
  EXPECT_NEAR(measureText("Hello", Font::italicSystemFont(20)).width, measureText("Hello", Font::systemFont(20)).width,
              0.01);
}

// The start warms the fonts up on a background thread while the splash
// shows; the thread that asked (the main thread) then lays out its first
// text on that font map without reading the family's files itself. The
// warm-up is once per process, so this one case plays the start on a
// thread of its own, with a bystander thread that lays out text meanwhile.
TEST(Font, AWarmedUpFontMapServesTheFirstLayoutOfTheThreadThatAskedForIt) {
  const std::string text = "Nimbra 登录";
  const Size expected = measureText(text, Font::systemFont(17));  // on this thread's own map
  std::promise<void> warmUpAsked, warmUpDone;
  std::atomic<bool> doneRan{false}, secondDone{false}, bystanderDone{false};
  Size first;
  int mapsBuiltByFirstLayout = -1;
  bool usedWarmed = false;
  std::thread start([&] {
    warmUpFonts([&] { doneRan = true; });
    warmUpFonts();  // once per process: a second call adds nothing
    // but its caller hears the end all the same (a screen that waits for the
    // fonts after another asked for them first).
    warmUpFonts([&] { secondDone = true; });
    warmUpAsked.set_value();
    warmUpDone.get_future().wait();
    const int before = detail::fontMapsBuilt();
    first = measureText(text, Font::systemFont(17));
    mapsBuiltByFirstLayout = detail::fontMapsBuilt() - before;
    usedWarmed = detail::thisThreadUsesWarmedFonts();
  });
  warmUpAsked.get_future().wait();
  bool bystanderWarmed = true;
  std::thread bystander([&] {
    (void)measureText(text, Font::systemFont(17));
    bystanderWarmed = detail::thisThreadUsesWarmedFonts();
    // A thread with fonts of its own has nothing to wait for.
    warmUpFonts([&] { bystanderDone = true; });
  });
  bystander.join();
  EXPECT_FALSE(bystanderWarmed) << "another thread never takes the warmed map";

  // The completion comes on the main loop once the fonts are ready.
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return doneRan.load(); }, nimbra::test::scaledWait(120)));
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return secondDone && bystanderDone; }, nimbra::test::scaledWait(120)))
      << "a call that loads nothing still hears the fonts are ready";
  warmUpDone.set_value();
  start.join();
  EXPECT_EQ(mapsBuiltByFirstLayout, 0) << "the first layout loaded the fonts itself";
  EXPECT_TRUE(usedWarmed);
  EXPECT_EQ(first, expected);
}

// A run without a window has its first font map leave the machine's font
// configuration unread: the bundled one stands in while Pango starts
// fontconfig. Once the text is laid out, the text is what it always was,
// and whoever asks fontconfig for the machine's configuration (the PDF
// reader, for a font a page names but does not carry) gets the machine's,
// not the bundled one. In a process of its own (threadsafe death-test
// style starts the test program again): nothing may have laid out text
// before.
class FontSystemConfig : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FontSystemConfig, LeftUnreadItChangesNoTextAndIsWhatOthersGetAfterwards) {
  EXPECT_EXIT(
      {
        leaveSystemFontConfigUnread();
        warmUpFonts();
        const Size regular = measureText("Password", Font::systemFont(14));
        const Size bold = measureText("Password", Font::boldSystemFont(14));
        if (std::abs(regular.width - 62.789) > 0.01 || std::abs(regular.height - 20.2725) > 0.01 ||
            std::abs(bold.width - 66.582) > 0.01) {
          std::fprintf(stderr, "measured %g x %g, bold %g\n", regular.width, regular.height, bold.width);
          std::exit(3);
        }
        // The current configuration is the machine's: no fonts added by the
        // program, the system's fonts as a configuration loaded afresh has.
        FcConfig* current = FcConfigGetCurrent();
        FcFontSet* added = FcConfigGetFonts(current, FcSetApplication);
        if (added && added->nfont > 0) std::exit(4);
        FcConfig* fresh = FcInitLoadConfigAndFonts();
        FcFontSet* system = FcConfigGetFonts(current, FcSetSystem);
        FcFontSet* expected = FcConfigGetFonts(fresh, FcSetSystem);
        const int have = system ? system->nfont : -1;
        const int want = expected ? expected->nfont : -1;
        FcConfigDestroy(fresh);
        if (have != want) {
          std::fprintf(stderr, "%d system fonts, a fresh configuration has %d\n", have, want);
          std::exit(5);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Text written into a PDF is drawn by whoever reads the PDF, as it was on
// the screen: 如 in Noto Sans CJK SC came out of cairo's font subset as a
// glyph no reader draws (the text layer had it; the page showed nothing).
// Each text is written into a PDF, read back through poppler and compared,
// colour by colour, with the same text drawn into a bitmap.
TEST(Font, TextWrittenIntoAPdfIsDrawnByItsReader) {
  const Size page(200, 60);
  const Rect box(10, 10, 180, 40);
  TextRun redRun;
  redRun.location = 1;
  redRun.length = 1;
  redRun.color = Color::red();
  const struct {
    const char* what;
    std::string text;
    std::vector<TextRun> runs;
  } cases[] = {
      {"如 alone", "如", {}},
      {"如 among others", "如意 OK 好", {}},
      {"a character that always drew", "好", {}},
      {"如 in a coloured run", "比如", {redRun}},
  };
  // Pixels of black ink and of red ink.
  auto ink = [](const Context& c) {
    int black = 0, red = 0;
    for (int y = 0; y < c.pixelHeight(); ++y)
      for (int x = 0; x < c.pixelWidth(); ++x) {
        const RGBA8 p = c.pixel(x, y);
        if (p.r < 90 && p.g < 90 && p.b < 90) ++black;
        if (p.r > 180 && p.g < 90 && p.b < 90) ++red;
      }
    return std::make_pair(black, red);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextStyle style;
    style.font = Font::named("MicrosoftYaHei", 30);
    style.color = Color::black();
    style.runs = c.runs;
    auto screen = Context::bitmap(page, 1, true);
    screen->setFillColor(Color::white());
    screen->fillRect(Rect(Point(), page));
    drawText(*screen, c.text, box, style);

    auto pdf = Context::pdfInMemory(page);
    ASSERT_NE(pdf, nullptr);
    pdf->beginPage();
    drawText(*pdf, c.text, box, style);
    pdf->endPage();
    pdf->close();
    auto doc = PdfDocument::read(pdf->pdfData());
    ASSERT_TRUE(doc.ok()) << doc.error().describe();
    auto read = Context::bitmap(page, 1, true);
    read->setFillColor(Color::white());
    read->fillRect(Rect(Point(), page));
    ASSERT_TRUE((*doc)->renderPage(0, *read));

    const auto [black, red] = ink(*screen);
    const auto [readBlack, readRed] = ink(*read);
    ASSERT_GT(black, 50);
    EXPECT_NEAR(readBlack, black, black / 10 + 5) << "black ink on the screen and in the PDF";
    EXPECT_NEAR(readRed, red, red / 10 + 5) << "red ink on the screen and in the PDF";

    // The words stay in the PDF for search and copy (poppler's pdftotext).
    const std::string path = fs::join(nimbra::test::sandboxRoot(), "text.pdf");
    ASSERT_TRUE(fs::writeFileAtomic(path, pdf->pdfData()));
    std::string words;
    if (FILE* out = nimbra::test::openShell("pdftotext -q '" + path + "' -", "r")) {
      char buffer[256];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) words.append(buffer, n);
      EXPECT_EQ(nimbra::test::closeShell(out), 0) << "pdftotext ran";
    }
    EXPECT_NE(words.find(c.text), std::string::npos) << "the text layer: " << words;
  }
}
