// The floor of bench_start: a bare program that draws the label the
// client's label child draws (white 320 x 568 points at two pixels a point,
// "Nimbra 登录" in Noto Sans CJK SC 17 pt at 20, 270) with pango and cairo
// alone, and writes it to $NIMBRA_HOME/start.png. It links nothing of the
// client's, so its start is what any program drawing that label pays.
//
//   bench_start_label <fork time in ns on the steady clock>
// prints "main <ns>" and "rendered <ns>" since that time, as the children of
// bench_start do.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long long sinceFork(long long forked) {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() - forked;
}

// "<phase> <ns since the fork>" and "cpu:<phase> <ns of the process's CPU>".
void mark(const char* phase, long long forked) {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::printf("%s %lld\ncpu:%s %lld\n", phase, sinceFork(forked), phase,
              static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("NIMBRA_HOME");
  if (argc != 2 || !home) {
    std::fprintf(stderr, "usage: NIMBRA_HOME=DIR bench_start_label FORK_NS\n");
    return 2;
  }
  const long long forked = std::atoll(argv[1]);
  mark("main", forked);
  constexpr int kScale = 2;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320 * kScale, 568 * kScale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kScale, kScale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 17px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "Nimbra 登录", -1);
  pango_layout_set_width(layout, 280 * PANGO_SCALE);
  cairo_move_to(cr, 20, 270);
  cairo_set_source_rgb(cr, 0, 0, 0);
  pango_cairo_show_layout(cr, layout);
  mark("drawn", forked);
  const std::string png = std::string(home) + "/start.png";
  const bool written = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!written) return 1;
  mark("rendered", forked);
  std::fflush(stdout);
  return 0;
}
