#pragma once
// libstrophe, opened the first time the chat connects.
//
// Linked into the program, libstrophe and OpenSSL, which it brings, are
// mapped and relocated by the loader before main() on every start, though
// a start shows its login screen long before chat connects (and many
// servers have no chat). Opened on first use instead, with its functions
// looked up once into this table, and initialised then.
//
// When it cannot be opened, stropheLibrary() says why, and every attempt
// to connect ends with that reason.
//
// Only for platform/xmpp.
#include <strophe.h>

#include "platform/base/Result.h"

namespace platform {

struct StropheApi {
  decltype(&::xmpp_initialize) initialize;
  decltype(&::xmpp_ctx_new) ctx_new;
  decltype(&::xmpp_ctx_free) ctx_free;
  decltype(&::xmpp_free) free;
  decltype(&::xmpp_run_once) run_once;
  decltype(&::xmpp_conn_new) conn_new;
  decltype(&::xmpp_conn_release) conn_release;
  decltype(&::xmpp_conn_set_flags) conn_set_flags;
  decltype(&::xmpp_conn_set_jid) conn_set_jid;
  decltype(&::xmpp_conn_set_sockopt_callback) conn_set_sockopt_callback;
  decltype(&::xmpp_conn_open_stream_default) conn_open_stream_default;
  decltype(&::xmpp_conn_send_queue_len) conn_send_queue_len;
  decltype(&::xmpp_handler_add) handler_add;
  decltype(&::xmpp_connect_raw) connect_raw;
  decltype(&::xmpp_disconnect) disconnect;
  decltype(&::xmpp_send_raw) send_raw;
  decltype(&::xmpp_stanza_get_context) stanza_get_context;
  decltype(&::xmpp_stanza_is_tag) stanza_is_tag;
  decltype(&::xmpp_stanza_is_text) stanza_is_text;
  decltype(&::xmpp_stanza_get_name) stanza_get_name;
  decltype(&::xmpp_stanza_get_ns) stanza_get_ns;
  decltype(&::xmpp_stanza_get_attribute) stanza_get_attribute;
  decltype(&::xmpp_stanza_get_attribute_count) stanza_get_attribute_count;
  decltype(&::xmpp_stanza_get_attributes) stanza_get_attributes;
  decltype(&::xmpp_stanza_get_text) stanza_get_text;
  decltype(&::xmpp_stanza_get_text_ptr) stanza_get_text_ptr;
  decltype(&::xmpp_stanza_get_children) stanza_get_children;
  decltype(&::xmpp_stanza_get_next) stanza_get_next;
  decltype(&::xmpp_stanza_get_child_by_name) stanza_get_child_by_name;
  decltype(&::xmpp_stanza_get_child_by_name_and_ns) stanza_get_child_by_name_and_ns;
  decltype(&::xmpp_stanza_to_text) stanza_to_text;
};

// The library, opened and initialised (xmpp_initialize) on the first call,
// from any thread; the same answer every later time.
const Result<const StropheApi*>& stropheLibrary();

// The table, for code that runs only once stropheLibrary() succeeded (a
// connection or a stanza of libstrophe's exists).
inline const StropheApi& strophe() { return **stropheLibrary(); }

}  // namespace platform
