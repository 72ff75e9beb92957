#pragma once
// Fonts ready before the first layout (the rest of text layout is in
// Font.h).
#include <functional>
#include <vector>

#include "platform/graphics/Font.h"

namespace platform {

// Loads the fonts on a background thread, so that the calling thread's
// first text layout finds them ready instead of reading the family's files
// itself (a frozen frame at start): the font configuration, the font map
// and the faces a first screen uses. The calling thread takes that font map
// over at its first layout, waiting for the warm-up when it has not ended
// yet. Once per process; nothing when the calling thread has laid out text
// already. `done`, when given, runs on the main loop once the fonts are
// ready, on every call: after a warm-up under way, at once when there is
// nothing to wait for.
void warmUpFonts(std::function<void()> done = nullptr);

// For a process whose text is all laid out here, in the bundled family,
// with no toolkit of its own looking fonts up at the same time (a run with
// no window): the process's first font map does not read the machine's
// font configuration. Pango otherwise has fontconfig load it (every file
// under /etc/fonts and the caches of every font folder, 3-4 ms of
// processor time at each start) although this code draws only with its own
// configuration. Whoever asks fontconfig for the machine's configuration
// later (a PDF page naming a font it does not carry) gets it, loaded then.
// Call before any text is laid out; too late, it changes nothing.
void leaveSystemFontConfigUnread();

namespace detail {
// The fonts the warm-up opens before any other, with their metrics: those
// of the first screen a start shows.
const std::vector<Font>& fontsWarmedFirst();
// How many font maps this process has built (each reads the family's
// files): one per thread that lays out text, the warm-up's included.
int fontMapsBuilt();
// Whether the calling thread lays out text on the map a warm-up built.
bool thisThreadUsesWarmedFonts();
}  // namespace detail

}  // namespace platform
