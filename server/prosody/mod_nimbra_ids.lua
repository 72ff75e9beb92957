-- A stanza's id is a short token (a client's counter, a UUID, our client's
-- "nimbra_" and 24 hex digits). One longer than nimbra_max_id_bytes (4 KB)
-- is a sender's abuse that costs the server dearly: every step after the
-- reading copies, escapes or writes the id again (the router's log line,
-- the receiver's stream-management queue, his offline store and archive),
-- some 30 ms of the server's time for an id of 120 KB. A burst of such
-- stanzas is read a few dozen a second, and a sender that hangs up before
-- the server has read them loses the rest unread. Such a stanza is refused
-- as soon as it is read, before it is routed: the sender gets a
-- policy-violation error saying why, under the stanza's own id so that it
-- knows which; nobody else gets anything; the log counts every refusal.
local st = require "util.stanza";
local filters = require "util.filters";

local max_id_bytes = module:get_option_number("nimbra_max_id_bytes", 4096);
local refused = 0;

local function refuse_long_ids(stanza, session)
	local attr = stanza.attr;
	local id = attr and attr.id;
	if not id or #id <= max_id_bytes or attr.xmlns ~= nil then return stanza; end
	refused = refused + 1;
	module:log("info", "refused a %s from %s: its id has %d bytes, more than %d (%d refused so far)",
		stanza.name, session.full_jid or "an unbound session", #id, max_id_bytes, refused);
	if attr.type ~= "error" and attr.type ~= "result" then
		session.send(st.error_reply(stanza, "modify", "policy-violation",
			("The stanza's id is longer than %d bytes"):format(max_id_bytes)));
	end
	return nil;
end

-- After stream management has counted the stanza (its filter comes first,
-- at a higher priority), so that the sender's count and the server's agree.
module:hook("resource-bind", function(event)
	filters.add_filter(event.session, "stanzas/in", refuse_long_ids, 100);
end);
