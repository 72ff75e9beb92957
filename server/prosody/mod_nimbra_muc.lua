-- The chat server product's room behaviour on the conference component,
-- for the Prosody that tests and the demo run:
--   every live room message with a body is delivered as the body, a delay
--   element whose stamp carries milliseconds (the time the room took the
--   message) and an x element of the room, and, where the room keeps an
--   archive (mod_muc_mam), the room's stanza-id (XEP-0359) naming the post
--   in it, so that the post is the same post live, in the history a join
--   replays and in the archive;
--   once a new room's configuration is submitted, the room says it is open
--   with a message holding "该房间现在已解锁" (the clients then fetch their
--   room lists again);
--   the rooms the chat server lists (the file named by nimbra_rooms) exist
--   from the start, persistent and non-anonymous (every occupant's
--   presence carries his real address), as the product's server keeps
--   them, each member affiliated (its creator the owner), a group
--   members-only;
--   a room its owner dissolves leaves the chat host's room lists (a listed
--   room's tombstone keeps it dissolved when the server starts again);
--   every member may change a room's subject (its name: the product's
--   discussions are renamed by any member), and the subject a room last
--   took is what the chat host's room list gives for it;
--   in a non-anonymous room the room's x element of every message names
--   its writer's real address (an item with "jid"), so history whose writer
--   has left still says who wrote it. The x element is the room's own: the
--   writer's children are dropped before it is added, so no one can claim
--   an address there. Otherwise the first member's join made a room, locked until that
--   member configured it, and a second member joining in that moment was
--   turned away for good.
local st = require "util.stanza";
local socket = require "socket";
local muc = module:depends("muc");

-- Shared with the chat host's module, which lists the rooms.
local subjects = module:shared("/*/nimbra/subjects");
local jid_node = require "util.jid".node;
local jid_bare = require "util.jid".bare;

local rooms_data = module:require("nimbra_rooms");
local user_host = module.host:gsub("^conference%.", "");
-- A listed room whose owner dissolved it left its tombstone: it stays
-- dissolved (the chat host lists it nowhere), not opened anew.
local dissolved = module:shared("/*/nimbra/dissolved");
for _, listed in ipairs(rooms_data and rooms_data.rooms or {}) do
	local room_jid = listed.id .. "@" .. module.host;
	local room = muc.get_room_from_jid(room_jid);
	if room and room._data.destroyed then
		dissolved[listed.id:lower()] = true;
		room = nil;
	elseif not room and not dissolved[listed.id:lower()] then
		room = muc.create_room(room_jid);
	end
	if room then
		room:set_persistent(true);
		room:set_whois("anyone");
		room._data.changesubject = true;
		-- Every member is affiliated; a group is its members' alone (the
		-- chat host's member list keeps the affiliations in step). Written
		-- straight into the new room, nobody in it yet: set_affiliation
		-- would store the room once per member, and an all-staff room has
		-- thousands.
		local creator = (listed.name or ""):match("|||(.*)$") or "";
		for _, member in ipairs(listed.members or {}) do
			room._affiliations[member .. "@" .. user_host] = member == creator and "owner" or "member";
		end
		if creator ~= "" then room._affiliations[creator .. "@" .. user_host] = "owner"; end
		room:set_members_only(true);
		room:set_allow_member_invites(listed.type ~= "group");
	end
end

-- A room its owner dissolved leaves the chat host's lists; a room the
-- service drops for itself (an unconfigured one left empty) or a tombstone
-- expiring is no dissolution.
local events = module:shared("/*/nimbra/events");
module:hook("muc-room-destroyed", function(event)
	local room = event.room;
	if not room.destroying or room._data.destroyed then return; end
	if events.room_destroyed then events.room_destroyed(jid_node(room.jid)); end
end, 10);

module:hook("muc-set-affiliation", function(event)
	if events.affiliation_set then events.affiliation_set(jid_node(event.room.jid), event.jid, event.affiliation); end
end);

module:hook("muc-invite", function(event)
	local room, stanza = event.room, event.stanza;
	if room:get_members_only() or not (events.may_invite and events.invited) then return; end
	local x = stanza:get_child("x", "http://jabber.org/protocol/muc#user");
	local invite = x and x:get_child("invite");
	local inviter = invite and invite.attr.from and jid_bare(invite.attr.from);
	local invitee = stanza.attr.to and jid_bare(stanza.attr.to);
	if inviter and invitee and events.may_invite(room, inviter) and room:get_affiliation(invitee) == nil then
		events.invited(jid_node(room.jid), invitee, inviter);
	end
end);

module:hook("muc-room-created", function(event)
	event.room._data.changesubject = true;
end);

local function stamp()
	local now = socket.gettime();
	local seconds = math.floor(now);
	return os.date("!%Y-%m-%dT%H:%M:%S", seconds) .. string.format(".%03dZ", math.floor((now - seconds) * 1000));
end

-- The real address of each message's writer while it is broadcast (the
-- broadcast itself names only the nickname).
local writers = setmetatable({}, { __mode = "k" });
module:hook("muc-occupant-groupchat", function(event)
	writers[event.stanza] = event.from;
end, 100);

module:hook("muc-broadcast-message", function(event)
	local stanza, room = event.stanza, event.room;
	local body = stanza:get_child("body");
	if not body then
		local subject = stanza:get_child("subject");
		if subject then subjects[jid_node(room.jid)] = subject:get_text(); end
		return;
	end
	stanza.tags = { body };
	for i = #stanza, 1, -1 do
		if stanza[i] ~= body then table.remove(stanza, i); end
	end
	stanza:tag("delay", { xmlns = "urn:xmpp:delay", from = room.jid, stamp = stamp() }):up();
	local x = stanza:tag("x", { xmlns = "http://jabber.org/protocol/muc#user" });
	if room:get_whois() == "anyone" and writers[stanza] then
		x:tag("item", { jid = writers[stanza] }):up();
	end
	x:up();
end, 10);

-- History keeps each message as it was broadcast: its delay already says
-- when the room took it (a second one would only repeat it). It runs after
-- the archive's handler (mod_muc_mam, priority 0), which stamps the post's
-- archive id onto it, and in place of Prosody's own (-1); at the same
-- priority as the archive's the order of the two would be left to chance,
-- and this one, which ends the event, could keep the post out of the
-- archive.
module:hook("muc-add-history", function(event)
	local room = event.room;
	local length = room:get_historylength();
	if length == 0 then room._history = nil; return true; end
	local history = room._history or {};
	room._history = history;
	local stanza = st.clone(event.stanza);
	stanza.attr.to = "";
	table.insert(history, { stanza = stanza, timestamp = socket.gettime() });
	while #history > length do table.remove(history, 1); end
	return true;
end, -0.5);

module:hook("muc-config-submitted", function(event)
	local room = event.room;
	local notice = st.message({ type = "groupchat", from = room.jid })
		:tag("x", { xmlns = "http://jabber.org/protocol/muc#user" })
		:tag("status", { code = "104" }):text("该房间现在已解锁"):up():up();
	module:add_timer(0, function() room:broadcast_message(notice); end);
end);
