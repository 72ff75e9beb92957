#include "platform/graphics/Font.h"
#include "platform/graphics/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cctype>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bundled family's files, where Debian puts them.
constexpr const char* kFontFolder = "/usr/share/fonts/opentype/noto";
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
};

// The family has no italic face: slant the upright one, as the usual system
// configuration does. Only the two files are accepted, whatever else their
// folder holds, and the system's cache of that folder is read where it is.
constexpr char kFontConfigXml[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <cachedir>/var/cache/fontconfig</cachedir>
  <selectfont>
    <acceptfont>
      <glob>/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc</glob>
      <glob>/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc</glob>
    </acceptfont>
    <rejectfont><glob>*</glob></rejectfont>
  </selectfont>
  <match target="font">
    <test name="slant" compare="eq"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name>
        <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
</fontconfig>)";

// Whether `config`'s own fonts come from every one of the family's files.
bool holdsEveryFontFile(FcConfig* config) {
  FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
  if (!set) return false;
  for (const char* file : kFontFiles) {
    bool found = false;
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcChar8* path = nullptr;
      found = FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
              std::string_view(reinterpret_cast<const char*>(path)) == file;
    }
    if (!found) return false;
  }
  return true;
}

FcConfig* newFontConfig() {
  FcConfig* config = FcConfigCreate();
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfigXml), FcFalse);
  return config;
}

// A font configuration holding just the Noto Sans CJK files, or null when
// they are not where Debian puts them (the system configuration is used then).
// Scanning the two collections face by face takes 100-200 ms; the folder's
// cache, which the font package's install writes, reads in a few. Without a
// valid cache the two files are scanned alone, not the whole folder.
FcConfig* privateFontConfig() {
  FcConfig* config = newFontConfig();
  const auto* folder = reinterpret_cast<const FcChar8*>(kFontFolder);
  if (FcCache* cache = FcDirCacheLoad(folder, config, nullptr)) {
    FcDirCacheUnload(cache);
    if (FcConfigAppFontAddDir(config, folder) && holdsEveryFontFile(config)) return config;
    FcConfigDestroy(config);
    config = newFontConfig();
  }
  for (const char* file : kFontFiles) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
      FcConfigDestroy(config);
      return nullptr;
    }
  }
  return config;
}

// A font map with its context, fixed at 72 dpi with hinting off so that
// layout does not depend on the machine's font settings.
struct FontState {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
};

std::atomic<int> gFontMapsBuilt{0};
std::atomic<bool> gLeaveSystemConfigUnread{false};

// What every thread's font state shares inside Pango and fontconfig, made
// once, behind a static that every thread passes before building its own.
// Both libraries make that state lazily, on whichever thread comes first,
// and hand it to the others under their own locks and atomic operations,
// which the thread sanitizer cannot follow: a worker's first layout reading
// a language tag, a cache lock or a font name the main thread had made a
// moment before was reported as a race. Made here, the hand-over is the
// static's, which the sanitizer sees.
// - Pango keeps one table of language tags. A layout interns its context's
//   tag and, for each script its text holds, that script's sample tag, and
//   fills lookup caches kept inside each tag: every tag a layout can reach
//   is interned here with its caches filled.
// - Fontconfig allocates its cache lock and its tables of names with the
//   first configuration that loads the fonts folder's cache: the first
//   configuration is made here, for the first font state to take. It is
//   made before any font map, since the process's first font map starts
//   Pango's fontconfig start-up thread, which takes that lock.
// - That thread loads fontconfig's current configuration, the machine's
//   unless one is current already. When the process leaves it unread and
//   no font map exists yet, the bundled configuration is made current
//   here, for that thread to find, until the first font map has had it.
struct SharedFontSetup {
  PangoLanguage* language = nullptr;
  std::atomic<FcConfig*> firstConfig{nullptr};
  std::atomic<bool> standsInForTheMachines{false};

  SharedFontSetup() : firstConfig(privateFontConfig()) {
    FcConfig* bundled = firstConfig.load();
    if (gLeaveSystemConfigUnread.load() && bundled && !g_type_class_peek(PANGO_TYPE_FC_FONT_MAP))
      standsInForTheMachines = FcConfigSetCurrent(bundled) == FcTrue;
    intern(pango_language_get_default());
    for (int script = 0; script <= G_UNICODE_SCRIPT_MATH; ++script)
      intern(pango_script_get_sample_language(static_cast<PangoScript>(script)));
    language = pango_language_from_string("zh-cn");
    intern(language);
  }

  static void intern(PangoLanguage* tag) {
    if (!tag) return;
    // Pango declares the lookups free of side effects; the stores keep the
    // compiler from leaving out the calls that fill the caches.
    [[maybe_unused]] static const void* volatile filled;
    int scripts = 0;
    filled = pango_language_get_scripts(tag, &scripts);
    filled = pango_language_get_sample_string(tag);
  }
};

SharedFontSetup& sharedFontSetup() {
  static SharedFontSetup setup;
  return setup;
}

FontState buildFontState() {
  ++gFontMapsBuilt;
  SharedFontSetup& shared = sharedFontSetup();
  // Only the bundled family is visible, whatever the machine's own font
  // configuration adds, substitutes or tweaks.
  FcConfig* config = shared.firstConfig.exchange(nullptr);
  if (!config) config = privateFontConfig();
  FontState state;
  state.map = pango_cairo_font_map_new();
  if (config) {
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(state.map), config);
    FcConfigDestroy(config);
  }
  if (shared.standsInForTheMachines.exchange(false)) {
    // The process's first font map: Pango's start-up thread is initialising
    // fontconfig now and finds the bundled configuration current, so reads
    // nothing. Listing the map's families waits for that thread; after it
    // fontconfig has no current configuration again and loads the
    // machine's for the first caller that wants it.
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(state.map, &families, &count);
    g_free(families);
    FcConfigSetCurrent(nullptr);
  }
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(state.map), 72.0);
  state.context = pango_font_map_create_context(state.map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(state.context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(state.context, FALSE);
  pango_context_set_language(state.context, shared.language);
  return state;
}

void releaseFontState(FontState& state) {
  if (state.context) g_object_unref(state.context);
  if (state.map) g_object_unref(state.map);
  state = {};
}

PangoFontDescription* describe(const Font& font);

// Loads the faces the first screens use (regular and bold, Latin and CJK
// text) into `state`, so a layout on it finds them open. Every size counts:
// the font map matches and opens a face per size, and the login's hand-over
// to the home lays out the drawer at 10-15 points and the lists at 13-20 in
// one main-loop item. The login screen's own sizes come first, with their
// metrics (a shaped sample text per size, too dear to pay for every size);
// when the thread waiting for the fonts asks for them (`wanted`) before the
// other sizes are in, those are left to be opened where they are first used
// rather than holding up the login screen.
void loadCommonFaces(const FontState& state, const std::atomic<bool>& wanted) {
  PangoLayout* layout = pango_layout_new(state.context);
  pango_layout_set_text(layout, "Nimbra 登录 Ag 0123", -1);
  auto open = [&](const Font& font, bool metrics) {
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    if (metrics) pango_font_metrics_unref(pango_context_get_metrics(state.context, d, nullptr));
    pango_font_description_free(d);
  };
  const std::vector<Font>& first = detail::fontsWarmedFirst();
  for (const Font& font : first) open(font, true);
  for (int size = 10; size <= 20; ++size) {
    for (const Font& font : {Font::systemFont(size), Font::boldSystemFont(size)}) {
      if (wanted.load(std::memory_order_relaxed)) break;
      if (std::find(first.begin(), first.end(), font) == first.end()) open(font, false);
    }
  }
  g_object_unref(layout);
}

// The one warm-up of the process: built on its own thread, adopted by the
// thread that asked for it at its first layout. Pango objects are used by
// one thread at a time: the worker's until the state is ready, then the
// adopter's.
struct WarmUp {
  std::mutex mutex;
  bool started = false;
  bool adopted = false;
  std::thread::id adopter;
  std::thread worker;
  std::shared_future<FontState> ready;
  // Set when the adopter waits for the state: the warm-up hands it over
  // after the face it is opening.
  std::atomic<bool> wanted{false};
  // Completions asked for while the warm-up runs, told when it ends. Under
  // a lock of their own: the adopter holds `mutex` while it joins the
  // warm-up's thread.
  std::mutex waitingMutex;
  bool finished = false;
  std::vector<std::function<void()>> waiting;
  ~WarmUp() {
    if (worker.joinable()) worker.join();
    if (started && !adopted) {
      FontState state = ready.get();
      releaseFontState(state);
    }
  }
};

WarmUp& warmUp() {
  static WarmUp w;
  return w;
}

thread_local bool tHasFontState = false;
thread_local bool tUsesWarmedFonts = false;

// The warmed state when the calling thread is the one it was made for
// (waiting for it if need be); otherwise a state built now.
FontState adoptOrBuildFontState() {
  WarmUp& w = warmUp();
  std::unique_lock lock(w.mutex);
  if (w.started && !w.adopted && w.adopter == std::this_thread::get_id()) {
    w.adopted = true;
    w.wanted = true;
    auto ready = w.ready;
    lock.unlock();
    FontState state = ready.get();
    lock.lock();
    if (w.worker.joinable()) w.worker.join();
    tUsesWarmedFonts = true;
    return state;
  }
  lock.unlock();
  return buildFontState();
}

// One font map and context per thread (Pango objects are not thread-safe).
PangoContext* pangoContext() {
  thread_local struct Holder {
    FontState state;
    Holder() : state(adoptOrBuildFontState()) { tHasFontState = true; }
    ~Holder() { releaseFontState(state); }
  } holder;
  return holder.state.context;
}

PangoFontDescription* describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, kFontFamily);
  pango_font_description_set_absolute_size(d, std::max(font.pointSize(), 0.1) * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

PangoAttribute* ranged(PangoAttribute* a, const std::string& text, const TextRun& run) {
  a->start_index = static_cast<guint>(utf16ToByteOffset(text, run.location));
  a->end_index = static_cast<guint>(utf16ToByteOffset(text, run.location + run.length));
  return a;
}

struct LayoutSpec {
  const std::string* text;
  const Font* font;
  double width = -1;  // ≤ 0: no wrapping
  LineBreakMode mode = LineBreakMode::WordWrap;
  int maxLines = 0;
  const std::vector<TextRun>* runs = nullptr;
};

PangoLayout* makeLayout(const LayoutSpec& spec) {
  PangoLayout* layout = pango_layout_new(pangoContext());
  PangoFontDescription* d = describe(*spec.font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, spec.text->c_str(), static_cast<int>(spec.text->size()));
  bool singleLine = spec.maxLines == 1 && spec.mode != LineBreakMode::WordWrap && spec.mode != LineBreakMode::CharWrap;
  if (spec.width > 0 && !singleLine) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(spec.width * PANGO_SCALE)));
    pango_layout_set_wrap(layout, spec.mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  if (spec.runs && !spec.runs->empty()) {
    PangoAttrList* attrs = pango_attr_list_new();
    for (const auto& run : *spec.runs) {
      if (run.length == 0) continue;
      if (run.color) {
        auto c = *run.color;
        auto ch = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        pango_attr_list_insert(attrs, ranged(pango_attr_foreground_new(ch(c.r), ch(c.g), ch(c.b)), *spec.text, run));
        pango_attr_list_insert(attrs, ranged(pango_attr_foreground_alpha_new(ch(c.a)), *spec.text, run));
      }
      if (run.font) {
        PangoFontDescription* fd = describe(*run.font);
        pango_attr_list_insert(attrs, ranged(pango_attr_font_desc_new(fd), *spec.text, run));
        pango_font_description_free(fd);
      }
      if (run.italic) pango_attr_list_insert(attrs, ranged(pango_attr_style_new(PANGO_STYLE_ITALIC), *spec.text, run));
      if (run.underline)
        pango_attr_list_insert(attrs, ranged(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), *spec.text, run));
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  return layout;
}

// Size of the first `maxLines` lines (all when 0) and their count.
Size layoutSize(PangoLayout* layout, int maxLines, int* linesOut) {
  int total = pango_layout_get_line_count(layout);
  int lines = maxLines > 0 ? std::min(total, maxLines) : total;
  if (linesOut) *linesOut = lines;
  if (lines == total) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return Size(static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE);
  }
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  double width = 0, bottom = 0;
  int i = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    width = std::max(width, static_cast<double>(logical.width) / PANGO_SCALE);
    bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
  } while (++i < lines && pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return Size(width, bottom);
}

PangoFontMetrics* metricsFor(const Font& font) {
  PangoFontDescription* d = describe(font);
  PangoFontMetrics* m = pango_context_get_metrics(pangoContext(), d, nullptr);
  pango_font_description_free(d);
  return m;
}

}  // namespace

Font::Font(std::string name, double size, bool bold, bool italic)
    : name_(std::move(name)), size_(size), bold_(bold), italic_(italic) {}

Font Font::named(const std::string& name, double size) {
  std::string l = lower(name);
  bool bold = l.find("bold") != std::string::npos || l.find("heavy") != std::string::npos ||
              l.find("black") != std::string::npos;
  bool italic = l.find("italic") != std::string::npos || l.find("oblique") != std::string::npos;
  return Font(name, size, bold, italic);
}

Font Font::systemFont(double size) { return Font("System", size); }
Font Font::boldSystemFont(double size) { return Font("System-Bold", size, true); }
Font Font::italicSystemFont(double size) { return Font("System-Italic", size, false, true); }

Font Font::withSize(double size) const {
  Font f = *this;
  f.size_ = size;
  return f;
}

double Font::ascender() const {
  PangoFontMetrics* m = metricsFor(*this);
  double v = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
  return v;
}

double Font::descender() const {
  PangoFontMetrics* m = metricsFor(*this);
  double v = static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
  return v;
}

double Font::lineHeight() const {
  // The height Pango gives one line of this font; layouts ask for it often.
  thread_local std::map<std::tuple<double, bool, bool>, double> cache;
  auto key = std::make_tuple(size_, bold_, italic_);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::string probe = "Ag";
  LayoutSpec spec{&probe, this};
  PangoLayout* layout = makeLayout(spec);
  Size s = layoutSize(layout, 0, nullptr);
  g_object_unref(layout);
  if (cache.size() > 256) cache.clear();
  cache[key] = s.height;
  return s.height;
}

Size measureText(const std::string& text, const Font& font) {
  LayoutSpec spec{&text, &font};
  PangoLayout* layout = makeLayout(spec);
  Size s = layoutSize(layout, 0, nullptr);
  g_object_unref(layout);
  return s;
}

Size boundingSize(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode, int maxLines) {
  LayoutSpec spec{&text, &font, maxWidth, mode, maxLines};
  PangoLayout* layout = makeLayout(spec);
  Size s = layoutSize(layout, maxLines, nullptr);
  g_object_unref(layout);
  if (maxWidth > 0) s.width = std::min(s.width, maxWidth);
  return s;
}

int lineCount(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode, int maxLines) {
  if (text.empty()) return 0;
  LayoutSpec spec{&text, &font, maxWidth, mode, maxLines};
  PangoLayout* layout = makeLayout(spec);
  int lines = 0;
  layoutSize(layout, maxLines, &lines);
  g_object_unref(layout);
  return lines;
}

namespace {

// Into a PDF, cairo embeds a subset of each font, and the CFF subsetter of
// the cairo Debian ships (1.16) writes some glyphs of Noto Sans CJK — 如
// among them — so that no reader draws them: the character is in the text
// layer and the page shows nothing. So text for a PDF is shown through a
// font of our own (a cairo user font) whose glyphs are the real font's
// outlines: cairo writes it as a Type 3 font, each glyph once, which every
// reader draws as it is. The glyphs are shown with their text, so the PDF
// keeps its words for search and copy.
const cairo_user_data_key_t kRealFont{};

cairo_status_t outlineGlyph(cairo_scaled_font_t* scaled, unsigned long glyph, cairo_t* cr,
                            cairo_text_extents_t* extents) {
  auto* real = static_cast<cairo_scaled_font_t*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled), &kRealFont));
  if (!real) return CAIRO_STATUS_USER_FONT_ERROR;
  // `cr` measures in ems; the real font's outlines come in its user space.
  cairo_matrix_t toEm;
  cairo_scaled_font_get_font_matrix(real, &toEm);
  if (cairo_matrix_invert(&toEm) != CAIRO_STATUS_SUCCESS) return CAIRO_STATUS_USER_FONT_ERROR;
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t e;
  cairo_scaled_font_glyph_extents(real, &g, 1, &e);
  double advanceX = e.x_advance, advanceY = e.y_advance;
  cairo_matrix_transform_distance(&toEm, &advanceX, &advanceY);
  extents->x_advance = advanceX;
  extents->y_advance = advanceY;
  cairo_transform(cr, &toEm);
  cairo_set_scaled_font(cr, real);
  cairo_glyph_path(cr, &g, 1);
  cairo_fill(cr);
  return CAIRO_STATUS_SUCCESS;
}

// The outline font standing for `real`, one per real font (the surfaces
// that used one keep their own reference).
cairo_font_face_t* outlineFace(cairo_scaled_font_t* real) {
  static std::mutex mutex;
  static std::map<cairo_scaled_font_t*, cairo_font_face_t*> faces;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto found = faces.find(real); found != faces.end()) return found->second;
  if (faces.size() >= 256) {
    for (auto& [font, face] : faces) cairo_font_face_destroy(face);
    faces.clear();
  }
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_render_glyph_func(face, outlineGlyph);
  cairo_font_face_set_user_data(face, &kRealFont, cairo_scaled_font_reference(real),
                                [](void* font) { cairo_scaled_font_destroy(static_cast<cairo_scaled_font_t*>(font)); });
  faces.emplace(real, face);
  return face;
}

// A layout at the current point, as pango_cairo_show_layout draws it; into
// a PDF through the outline fonts.
void showLayout(cairo_t* cr, PangoLayout* layout) {
  if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_PDF) {
    pango_cairo_show_layout(cr, layout);
    return;
  }
  double x0 = 0, y0 = 0;
  cairo_get_current_point(cr, &x0, &y0);
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (!run) continue;  // the end of a line
    cairo_scaled_font_t* real = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
    if (!real || cairo_scaled_font_status(real) != CAIRO_STATUS_SUCCESS) continue;
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(it, nullptr, &logical);
    const double baseline = y0 + static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
    double x = x0 + static_cast<double>(logical.x) / PANGO_SCALE;
    // The glyphs, and the clusters that tie them to the run's text so the
    // PDF keeps the words (left to right; text of another direction is
    // shown without them).
    glyphs.clear();
    clusters.clear();
    bool inOrder = true;
    const int* starts = run->glyphs->log_clusters;
    const int count = run->glyphs->num_glyphs;
    for (int i = 0; i < count; ++i) {
      const PangoGlyphInfo& info = run->glyphs->glyphs[i];
      if (i == 0 || starts[i] != starts[i - 1]) {
        int next = i + 1;
        while (next < count && starts[next] == starts[i]) ++next;
        const int end = next < count ? starts[next] : run->item->length;
        inOrder = inOrder && end > starts[i];
        clusters.push_back({end - starts[i], 0});
      }
      // Sequences that map to no glyph only hold a place.
      if (!(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info.glyph != PANGO_GLYPH_EMPTY) {
        glyphs.push_back({info.glyph, x + static_cast<double>(info.geometry.x_offset) / PANGO_SCALE,
                          baseline + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE});
        ++clusters.back().num_glyphs;
      }
      x += static_cast<double>(info.geometry.width) / PANGO_SCALE;
    }
    inOrder = inOrder && count > 0 && starts[0] == 0;
    cairo_save(cr);
    // A run's own colour and underline, as the layout's attributes give them.
    bool underline = false;
    const PangoColor* colour = nullptr;
    double alpha = 1;
    for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
      const auto* attr = static_cast<const PangoAttribute*>(a->data);
      if (attr->klass->type == PANGO_ATTR_FOREGROUND)
        colour = &reinterpret_cast<const PangoAttrColor*>(attr)->color;
      else if (attr->klass->type == PANGO_ATTR_FOREGROUND_ALPHA)
        alpha = reinterpret_cast<const PangoAttrInt*>(attr)->value / 65535.0;
      else if (attr->klass->type == PANGO_ATTR_UNDERLINE)
        underline = reinterpret_cast<const PangoAttrInt*>(attr)->value != PANGO_UNDERLINE_NONE;
    }
    if (colour) cairo_set_source_rgba(cr, colour->red / 65535.0, colour->green / 65535.0, colour->blue / 65535.0, alpha);
    cairo_matrix_t fontMatrix;
    cairo_scaled_font_get_font_matrix(real, &fontMatrix);
    cairo_set_font_face(cr, outlineFace(real));
    cairo_set_font_matrix(cr, &fontMatrix);
    if (inOrder && !clusters.empty()) {
      cairo_show_text_glyphs(cr, pango_layout_get_text(layout) + run->item->offset, run->item->length, glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                             cairo_text_cluster_flags_t{});
    } else if (!glyphs.empty()) {
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    if (underline) {
      PangoFontMetrics* m = pango_font_get_metrics(run->item->analysis.font, nullptr);
      const double thickness = static_cast<double>(pango_font_metrics_get_underline_thickness(m)) / PANGO_SCALE;
      const double position = static_cast<double>(pango_font_metrics_get_underline_position(m)) / PANGO_SCALE;
      pango_font_metrics_unref(m);
      cairo_rectangle(cr, x0 + static_cast<double>(logical.x) / PANGO_SCALE, baseline - position,
                      static_cast<double>(logical.width) / PANGO_SCALE, thickness);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
}

}  // namespace

Size drawText(Context& context, const std::string& text, const Rect& rect, const TextStyle& style) {
  cairo_t* cr = context.cairo();
  if (!cr || text.empty()) return {};
  Rect r = rect.standardized();
  LayoutSpec spec{&text, &style.font, r.width(), style.lineBreak, style.numberOfLines, &style.runs};
  PangoLayout* layout = makeLayout(spec);
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  if (style.lineBreak == LineBreakMode::TruncateTail) ellipsize = PANGO_ELLIPSIZE_END;
  if (style.lineBreak == LineBreakMode::TruncateHead) ellipsize = PANGO_ELLIPSIZE_START;
  if (style.lineBreak == LineBreakMode::TruncateMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
  // One line that neither wraps nor truncates keeps its natural width and is
  // aligned by hand; anything else is laid out in the rect's width.
  bool natural = pango_layout_get_width(layout) < 0 && ellipsize == PANGO_ELLIPSIZE_NONE;
  if (r.width() > 0 && !natural) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(r.width() * PANGO_SCALE)));
    switch (style.alignment) {
      case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
      case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
      case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
      default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
  }
  if (ellipsize != PANGO_ELLIPSIZE_NONE && r.width() > 0) {
    pango_layout_set_ellipsize(layout, ellipsize);
    if (style.numberOfLines > 0) pango_layout_set_height(layout, -style.numberOfLines);
    else if (r.height() > 0) pango_layout_set_height(layout, static_cast<int>(r.height() * PANGO_SCALE));
  }
  int lines = 0;
  Size used = layoutSize(layout, style.numberOfLines, &lines);
  double dx = 0;
  if (natural && r.width() > 0) {
    if (style.alignment == TextAlignment::Center) dx = (r.width() - used.width) / 2;
    if (style.alignment == TextAlignment::Right) dx = r.width() - used.width;
  }
  cairo_save(cr);
  // Show whole lines only: clip below the last line that fits the limit.
  double clipHeight = r.height() > 0 ? std::min(r.height(), used.height) : used.height;
  cairo_rectangle(cr, r.minX() - 2, r.minY(), (r.width() > 0 ? r.width() : used.width) + 4, std::max(clipHeight, 0.0));
  cairo_clip(cr);
  if (style.shadowColor && !style.shadowColor->isClear()) {
    cairo_move_to(cr, r.minX() + dx + style.shadowOffset.width, r.minY() + style.shadowOffset.height);
    detail::setSource(cr, *style.shadowColor);
    showLayout(cr, layout);
  }
  cairo_move_to(cr, r.minX() + dx, r.minY());
  detail::setSource(cr, style.color);
  showLayout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return Size(used.width, clipHeight);
}

Size drawText(Context& context, const std::string& text, const Point& point, const Font& font, const Color& color) {
  Size s = measureText(text, font);
  TextStyle style;
  style.font = font;
  style.color = color;
  style.lineBreak = LineBreakMode::Clip;
  return drawText(context, text, Rect(point, Size(s.width + 1, s.height)), style);
}

// Stops the warm-up at its next face and waits for it.
static void endWarmUpAtExit() {
  WarmUp& w = warmUp();
  w.wanted = true;
  std::lock_guard lock(w.mutex);
  if (w.worker.joinable() && w.worker.get_id() != std::this_thread::get_id()) w.worker.join();
}

void leaveSystemFontConfigUnread() { gLeaveSystemConfigUnread = true; }

void warmUpFonts(std::function<void()> done) {
  WarmUp& w = warmUp();
  std::lock_guard lock(w.mutex);
  if (w.started || tHasFontState) {
    // Nothing more to load, but the caller still hears when the fonts are
    // ready: at the warm-up's end, or at once when it has ended or this
    // thread has fonts of its own.
    if (!done) return;
    {
      std::lock_guard waiting(w.waitingMutex);
      if (w.started && !w.finished) {
        w.waiting.push_back(std::move(done));
        return;
      }
    }
    dispatchMain(std::move(done));
    return;
  }
  w.started = true;
  w.adopter = std::this_thread::get_id();
  auto promise = std::make_shared<std::promise<FontState>>();
  w.ready = promise->get_future().share();
  w.worker = std::thread([promise, &wanted = w.wanted, done = std::move(done)]() mutable {
    // HarfBuzz frees its languages in an exit handler of its own, registered
    // when the process makes its first one; this one, registered after it,
    // runs before it at exit and ends the warm-up first. A program that
    // quits during the warm-up (a bad command line, an early SIGTERM) would
    // otherwise shape text with languages already freed.
    (void)hb_language_from_string("zh-cn", -1);
    std::atexit(endWarmUpAtExit);
    FontState state = buildFontState();
    loadCommonFaces(state, wanted);
    promise->set_value(state);
    if (done) dispatchMain(std::move(done));
    WarmUp& ended = warmUp();
    std::vector<std::function<void()>> waiting;
    {
      std::lock_guard lock(ended.waitingMutex);
      ended.finished = true;
      waiting.swap(ended.waiting);
    }
    for (auto& tell : waiting) dispatchMain(std::move(tell));
  });
}

namespace detail {

const std::vector<Font>& fontsWarmedFirst() {
  // The login screen's: its fields, their captions, its button. Sizes the
  // first screen does not show cost a face each that its first frame waits
  // for (the thread asking for the fonts takes them only once these are in).
  // Never destroyed: the warm-up may still be opening sizes while the
  // process exits.
  static const auto* const fonts =
      new std::vector<Font>{Font::systemFont(14), Font::boldSystemFont(14), Font::boldSystemFont(16)};
  return *fonts;
}

int fontMapsBuilt() { return gFontMapsBuilt.load(); }
bool thisThreadUsesWarmedFonts() { return tUsesWarmedFonts; }

}  // namespace detail

size_t utf16Length(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

size_t utf16ToByteOffset(const std::string& text, size_t offset) {
  size_t units = 0, i = 0;
  while (i < text.size() && units < offset) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    units += len == 4 ? 2 : 1;
    i = std::min(text.size(), i + len);
  }
  return i;
}

}  // namespace platform
