-- What the chat server keeps for a user who is away, and what both sides
-- are told of what it did not keep, beside Prosody's mod_offline on the
-- chat host.
--
-- mod_offline keeps the messages sent to a user while he has no session,
-- up to the storage's bound for an archive (storage_archive_item_limit);
-- past it Prosody refused each further message to its sender as if the
-- user had no account ("service-unavailable"), and the user, when he came
-- back, was not told that anything was missing. The messages kept stay
-- kept (the list is not trimmed: the storage would rewrite the whole list,
-- seconds for 10,000 messages, with the server stopped meanwhile, and a
-- sender told "sent" would have lost his message without knowing). Here a
-- message the full list cannot take is refused to its sender saying why
-- ("resource-constraint", the bound in words), and the server notes how
-- many it did not keep, from whom. At the user's next login, after the
-- messages kept, he is sent one headline from the server saying so: its
-- body in words for any client, and for this system's client
--   <not-kept xmlns="urn:x-nimbra:not-kept" count="…" limit="…">
--     <sender jid="…" count="…"/> …
--   </not-kept>
-- with the delay stamp of the first message not kept. The notes are kept in
-- the store "nimbra_not_kept" until they are told.
local st = require "util.stanza";
local datetime = require "util.datetime";
local jid_bare = require "util.jid".bare;
local uuid = require "util.uuid".generate;

local limit = module:get_option_number("storage_archive_item_limit", 10000);
local offline = module:open_store("offline", "archive");
local not_kept = module:open_store("nimbra_not_kept");
local xmlns_not_kept = "urn:x-nimbra:not-kept";

-- After mod_offline (-1), which returns nothing when its store did not take
-- the message: asked again, the store says why (a full list answers at
-- once, from the count it keeps). Before mod_mam (-2), which takes a
-- message its account archive holds for handled: a client that reads the
-- offline list, not the archive, would never see it, and neither side
-- would be told (hooks of one priority run in no set order).
module:hook("message/offline/handle", function(event)
	local user, origin, stanza = event.username, event.origin, event.stanza;
	if not user then return; end
	local stored, why = offline:append(user, nil, stanza, os.time(), "");
	if stored then return true; end
	if why ~= "quota-limit" then return; end
	local notes = not_kept:get(user) or { count = 0, senders = {} };
	local from = jid_bare(stanza.attr.from or "") or "";
	notes.count = (notes.count or 0) + 1;
	notes.limit = limit;
	notes.first = notes.first or os.time();
	notes.senders = notes.senders or {};
	notes.senders[from] = (notes.senders[from] or 0) + 1;
	not_kept:set(user, notes);
	if notes.count == 1 then
		module:log("info", "the offline list of %s is full (%d): further messages are refused to their senders", user, limit);
	end
	if origin and stanza.attr.type ~= "error" then
		origin.send(st.error_reply(stanza, "wait", "resource-constraint",
			"The recipient is away and the server keeps at most " .. limit .. " messages for him: this one was not kept."));
	end
	return true;
end, -1.5);

-- Told after mod_offline has handed the kept messages over (its own
-- handler ends the event), so that the rows follow what was kept.
module:hook("message/offline/broadcast", function(event)
	local origin = event.origin;
	local user = origin and origin.username;
	local notes = user and not_kept:get(user);
	if not notes or (notes.count or 0) == 0 then return; end
	not_kept:set(user, nil);
	local count, kept = tostring(notes.count), tostring(notes.limit or limit);
	local notice = st.message({ type = "headline", from = origin.host, to = origin.full_jid, id = "not-kept-" .. uuid() })
		:text_tag("body", "你离开期间收到的消息超过了服务器为你保存的上限（" .. kept .. " 条），此后的 " .. count ..
			" 条没有保存，发送人已得到未送达的提示。")
		:tag("not-kept", { xmlns = xmlns_not_kept, count = count, limit = kept });
	local from = {};
	for jid in pairs(notes.senders or {}) do table.insert(from, jid); end
	table.sort(from);
	for _, jid in ipairs(from) do notice:tag("sender", { jid = jid, count = tostring(notes.senders[jid]) }):up(); end
	notice:up();
	if notes.first then
		notice:tag("delay", { xmlns = "urn:xmpp:delay", from = origin.host, stamp = datetime.datetime(notes.first) }):up();
	end
	module:add_timer(0, function()
		if origin.type == "c2s" and not origin.destroyed then
			origin.send(notice);
			return;
		end
		-- Gone meanwhile: told at the next login, with what came since.
		local since = not_kept:get(user);
		if since then
			notes.count = notes.count + (since.count or 0);
			for jid, n in pairs(since.senders or {}) do notes.senders[jid] = (notes.senders[jid] or 0) + n; end
		end
		not_kept:set(user, notes);
	end);
end, 1);
