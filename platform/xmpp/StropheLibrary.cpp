#include "platform/xmpp/StropheLibrary.h"

#include "platform/base/OnDemandLibrary.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform {

const Result<const StropheApi*>& stropheLibrary() {
  // A function-local static: C++ makes the first caller open it and the
  // others wait, whichever threads they are on. Never destroyed: the
  // transport thread may still be ending while the process exits.
  using Opened = Result<const StropheApi*>;
  static const Opened* const library = new Opened([]() -> Opened {
    // OpenSSL is started first, as ours (its state kept to the process's
    // end): libstrophe's start would otherwise free it in an exit handler.
    (void)openSslLibrary();
    OnDemandLibrary file("chat", {"libstrophe.so.0"});
    if (auto opened = file.open(); !opened) return opened.error();
    static StropheApi api{};
    file.bind(api.initialize, "xmpp_initialize");
    file.bind(api.ctx_new, "xmpp_ctx_new");
    file.bind(api.ctx_free, "xmpp_ctx_free");
    file.bind(api.free, "xmpp_free");
    file.bind(api.run_once, "xmpp_run_once");
    file.bind(api.conn_new, "xmpp_conn_new");
    file.bind(api.conn_release, "xmpp_conn_release");
    file.bind(api.conn_set_flags, "xmpp_conn_set_flags");
    file.bind(api.conn_set_jid, "xmpp_conn_set_jid");
    file.bind(api.conn_set_sockopt_callback, "xmpp_conn_set_sockopt_callback");
    file.bind(api.conn_open_stream_default, "xmpp_conn_open_stream_default");
    file.bind(api.conn_send_queue_len, "xmpp_conn_send_queue_len");
    file.bind(api.handler_add, "xmpp_handler_add");
    file.bind(api.connect_raw, "xmpp_connect_raw");
    file.bind(api.disconnect, "xmpp_disconnect");
    file.bind(api.send_raw, "xmpp_send_raw");
    file.bind(api.stanza_get_context, "xmpp_stanza_get_context");
    file.bind(api.stanza_is_tag, "xmpp_stanza_is_tag");
    file.bind(api.stanza_is_text, "xmpp_stanza_is_text");
    file.bind(api.stanza_get_name, "xmpp_stanza_get_name");
    file.bind(api.stanza_get_ns, "xmpp_stanza_get_ns");
    file.bind(api.stanza_get_attribute, "xmpp_stanza_get_attribute");
    file.bind(api.stanza_get_attribute_count, "xmpp_stanza_get_attribute_count");
    file.bind(api.stanza_get_attributes, "xmpp_stanza_get_attributes");
    file.bind(api.stanza_get_text, "xmpp_stanza_get_text");
    file.bind(api.stanza_get_text_ptr, "xmpp_stanza_get_text_ptr");
    file.bind(api.stanza_get_children, "xmpp_stanza_get_children");
    file.bind(api.stanza_get_next, "xmpp_stanza_get_next");
    file.bind(api.stanza_get_child_by_name, "xmpp_stanza_get_child_by_name");
    file.bind(api.stanza_get_child_by_name_and_ns, "xmpp_stanza_get_child_by_name_and_ns");
    file.bind(api.stanza_to_text, "xmpp_stanza_to_text");
    if (auto bound = file.finish(); !bound) return bound.error();
    api.initialize();
    return &api;
  }());
  return *library;
}

}  // namespace platform
