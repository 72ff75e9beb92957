#pragma once
// The desktop host's speech box (the microphone of the speech service on a
// desktop), as the host tests find it: a toplevel window whose title starts
// with "Speak".
#include <gtk/gtk.h>

#include <string>

namespace nimbra::test {

// The speech box shown now, or null.
inline GtkWindow* shownSpeechBox() {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(w);
    const char* title = gtk_window_get_title(w);
    if (title && std::string(title).rfind("Speak", 0) == 0 && gtk_widget_get_visible(GTK_WIDGET(w))) return w;
  }
  return nullptr;
}

// Its text entry, or null.
inline GtkWidget* shownSpeechBoxEntry() {
  GtkWindow* box = shownSpeechBox();
  return box ? gtk_window_get_child(box) : nullptr;
}

// Whether the box's field has the keys: its window active, the caret in
// the field.
inline bool speechBoxHasKeys() {
  GtkWindow* box = shownSpeechBox();
  GtkWidget* entry = box ? gtk_window_get_child(box) : nullptr;
  GtkWidget* focus = box ? gtk_root_get_focus(GTK_ROOT(box)) : nullptr;
  return entry && focus && gtk_window_is_active(box) && (focus == entry || gtk_widget_is_ancestor(focus, entry));
}

}  // namespace nimbra::test
