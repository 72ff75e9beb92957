// The voice popup's pictures (background, text-button face, close cross,
// input levels, playback levels) and the bundle's alert sound are our own
// artwork, drawn by the code below. The bundle holds the pictures as @2x PNGs
// and the sound as a WAV; this test keeps them in step with their code. After
// changing a drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write the new files (the sound goes to the sibling folder sounds/).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/graphics/Image.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// One point is two pixels, so the 300 by 259 background becomes a 600 by 518 pixel surface while
// the drawing code works in points.
constexpr double kScale = 2.0;
constexpr double kPi = 3.14159265358979323846;

// A drawing at two pixels a point, handed to `done` with its bundle name.
using Done = std::function<void(const std::string& name, cairo_surface_t* surface)>;

// Owns the surface and context from construction until save(), which releases both. There is no
// destructor, so each drawing must end with exactly one save() and must not touch the context
// afterwards.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  // Held by reference, so the callback must outlive the canvas.
  const Done& done;
  Canvas(double w, double h, const Done& d) : done(d) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * kScale), int(h * kScale));
    cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
  }
  void save(const std::string& name) {
    // Pending drawing has to reach the pixels before the callback reads them.
    cairo_surface_flush(surface);
    done(name, surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// Adds a closed path without painting it, so the caller picks fill, stroke or both. cairo_arc
// joins each corner to the last with a straight line, which forms the sides. A radius of half the
// width gives round ends, as in the microphone body (width 18, radius 9).
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Without this, a leftover current point would be joined to the first corner by a stray line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void rgb(cairo_t* cr, int hex, double alpha = 1.0) {
  cairo_set_source_rgba(cr, ((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0,
                        alpha);
}

void background(const Done& done) {
  Canvas c(300, 259, done);
  cairo_t* cr = c.cr;
  roundedRect(cr, 1, 1, 298, 257, 14);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 259);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.99, 0.99, 0.99);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.91, 0.92, 0.93);
  cairo_set_source(cr, g);
  // Keeps the path so that the border below follows the same outline. That border is 1.5 wide and
  // centred on the edge at 1, so it covers 0.25 to 1.75 and is not clipped by the canvas.
  cairo_fill_preserve(cr);
  // The context holds its own reference to the gradient, so ours can go once the source is set.
  cairo_pattern_destroy(g);
  rgb(cr, 0xB8BCC2);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // A quiet band behind the level display.
  roundedRect(cr, 40, 50, 220, 95, 10);
  rgb(cr, 0xFFFFFF, 0.8);
  cairo_fill(cr);
  c.save("icon_micro_bg");
}

void button(const Done& done) {
  Canvas c(42, 22, done);
  cairo_t* cr = c.cr;
  roundedRect(cr, 0.5, 0.5, 41, 21, 5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 22);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.27, 0.58, 0.90);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.13, 0.43, 0.78);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  c.save("icon_btn_bg");
}

void cancel(const Done& done) {
  Canvas c(40, 40, done);
  cairo_t* cr = c.cr;
  cairo_arc(cr, 24, 16, 10, 0, 2 * kPi);
  rgb(cr, 0x8A9099);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  rgb(cr, 0xFFFFFF);
  // The cross is centred on the disc at (24, 16), with arms reaching 4 points each way.
  cairo_move_to(cr, 20, 12);
  cairo_line_to(cr, 28, 20);
  cairo_move_to(cr, 28, 12);
  cairo_line_to(cr, 20, 20);
  cairo_stroke(cr);
  c.save("icon_micro_cancel");
}

void microphone(cairo_t* cr, double cx, double top) {
  rgb(cr, 0x4D4D4D);
  roundedRect(cr, cx - 9, top, 18, 32, 9);
  cairo_fill(cr);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Y grows downwards, so 0 to pi is the lower half circle. Its lowest point is top + 20 + 15 =
  // top + 35, where the stem starts.
  cairo_arc(cr, cx, top + 20, 15, 0, kPi);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, top + 35);
  cairo_line_to(cr, cx, top + 46);
  cairo_move_to(cr, cx - 9, top + 46);
  cairo_line_to(cr, cx + 9, top + 46);
  cairo_stroke(cr);
}

// Level runs from 0 (all bars grey) to 3 (all green).
void power(const Done& done, int level) {
  Canvas c(178, 71, done);
  cairo_t* cr = c.cr;
  microphone(cr, 62, 10);
  for (int i = 0; i < 3; ++i) {
    const double h = 16 + 12 * i;
    const double x = 96 + 14 * i;
    // Subtracting the height stands the bars on a common baseline at y = 58: heights 16, 28 and 40
    // give tops at 42, 30 and 18.
    roundedRect(cr, x, 58 - h, 9, h, 3);
    if (i < level) rgb(cr, 0x2BA84A);
    else rgb(cr, 0xC9CDD2);
    cairo_fill(cr);
  }
  c.save("icon_power" + std::to_string(level));
}

void sound(const Done& done, int level) {
  Canvas c(178, 71, done);
  cairo_t* cr = c.cr;
  // A loudspeaker.
  rgb(cr, 0x4D4D4D);
  cairo_move_to(cr, 56, 27);
  cairo_line_to(cr, 66, 27);
  cairo_line_to(cr, 80, 14);
  cairo_line_to(cr, 80, 57);
  cairo_line_to(cr, 66, 44);
  cairo_line_to(cr, 56, 44);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 3; ++i) {
    const double r = 12 + 11 * i;
    cairo_new_sub_path(cr);
    // A quarter circle facing right, centred on the loudspeaker's mid-height, (14 + 57) / 2 =
    // 35.5. The radii are 12, 23 and 34.
    cairo_arc(cr, 82, 35.5, r, -kPi / 4, kPi / 4);
    if (i < level) rgb(cr, 0x2470C8);
    else rgb(cr, 0xC9CDD2);
    cairo_stroke(cr);
  }
  c.save("icon_micro_sound" + std::to_string(level));
}

// Appends the lowest `bytes` bytes of v, least significant first, as WAV requires: 22050 (0x5622)
// in four bytes becomes 22 56 00 00.
void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Two short notes, each fading out: mono 22.05 kHz 16-bit PCM.
std::string alertSound() {
  const int rate = 22050;
  std::vector<int16_t> pcm;
  for (double hz : {880.0, 1320.0}) {
    const int n = int(0.14 * rate);
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / rate;
      // The volume climbs from zero over the first 5 ms, which avoids a click, then decays to
      // about 8% by the end of the note at 0.14 s. It never exceeds 1, so samples stay within 0.45
      // * 32767 and fit 16 bits.
      const double envelope = std::min(1.0, t * 200) * std::exp(-t * 18);
      pcm.push_back(int16_t(std::lround(0.45 * 32767 * envelope * std::sin(2 * kPi * hz * t))));
    }
  }
  std::string wav = "RIFF";
  const uint32_t dataBytes = uint32_t(pcm.size() * 2);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. Two notes of 3087 samples are 12348 data bytes, so 12384 is
  // written.
  put(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  // Format chunk, in fixed order: its length, PCM, one channel, sample rate, bytes per second,
  // bytes per frame, bits per sample.
  put(wav, 16, 4);
  put(wav, 1, 2);
  put(wav, 1, 2);
  put(wav, rate, 4);
  put(wav, rate * 2, 4);
  put(wav, 2, 2);
  put(wav, 16, 2);
  wav += "data";
  put(wav, dataBytes, 4);
  for (int16_t s : pcm) put(wav, uint16_t(s), 2);
  return wav;
}

}  // namespace


TEST(VoiceArtworkTest, BundledPicturesAndSoundAreWhatTheirCodeDraws) {
  const char* redraw = std::getenv("NIMBRA_REDRAW_ARTWORK");
  int pictures = 0;
  // An ASSERT failure in here leaves only this callback, so save() still frees the surface and the
  // remaining pictures are still checked.
  const Done check = [&](const std::string& name, cairo_surface_t* surface) {
    SCOPED_TRACE(name);
    ++pictures;
    if (auto path = redrawPath(name + "@2x.png")) {
      ASSERT_EQ(cairo_surface_write_to_png(surface, path->c_str()), CAIRO_STATUS_SUCCESS);
    }
    auto drawn = Image::fromSurface(surface, 2.0);
    ASSERT_TRUE(drawn);
    expectLikeBundled(*drawn, name);
  };
  background(check);
  button(check);
  cancel(check);
  for (int i = 0; i < 4; ++i) {
    power(check, i);
    sound(check, i);
  }
  // Three single pictures plus two sets of four levels. Adding or removing a drawing means
  // changing this number.
  EXPECT_EQ(pictures, 11);

  const std::string wav = alertSound();
  const std::string path = fs::resourcePath("sounds/alert.wav");
  if (redraw) {
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(fs::parentDir(redraw), "sounds/alert.wav"), wav));
  }
  // The sound must match byte for byte. An unreadable file counts as empty and fails, since the
  // generated WAV always has a header.
  EXPECT_EQ(fs::readFile(path).value_or(""), wav);
}
