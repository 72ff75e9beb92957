#pragma once
// A received element as the client reads it, built from libstrophe's tree
// (internal to the XMPP client; used on the transport thread).
//
// libstrophe hands every element of the stream as a tree of its own. The
// client reads stanzas as libxml2 trees (Stanza), and once had libstrophe
// render each element to text for libxml2 to parse again: two passes over
// every byte, and most of what receiving a text cost the transport thread.
// The tree is now copied node by node instead, and reads exactly as the
// parsed text did:
//
// - Namespaces. libstrophe keeps an element's namespace as its "xmlns"
//   attribute. An element declares its namespace (as the default) unless
//   its parent's is the same one, and the stanza itself does not declare
//   the stream's own ("jabber:client"): a stanza and its children in the
//   stream's namespace have none, as the rest of the client reads them. An
//   element without a namespace is in its parent's default.
// - Attributes. Their prefixes are gone (libstrophe drops them: "xml:lang"
//   is "lang"). A tab, line feed or carriage return in a value is a space,
//   a carriage return and line feed together one, as XML reads those
//   characters written into a value.
// - Text. Adjacent pieces are one text node; a carriage return is a line
//   feed, and a carriage return and line feed together one, as XML reads
//   line ends. Markup characters, entities and CDATA sections come as the
//   characters they stand for.
//
// The stream's bounds (StreamGuard) hold before libstrophe builds a tree:
// what arrives here is at most 64 levels deep; the copy does not recurse
// all the same.
#include <strophe.h>

#include "platform/xmpp/Stanza.h"

namespace platform {

// Empty when `element` is not an element.
Stanza stanzaFromStrophe(xmpp_stanza_t* element);

}  // namespace platform
