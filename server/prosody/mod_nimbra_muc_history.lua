-- What a member taken out of a room and added back is shown of its past,
-- on the conference component beside mod_muc_mam: nothing said while he
-- was out. The history a join replays and the room's archive (XEP-0313)
-- otherwise hand out whatever the room keeps, also the posts of the time
-- he was no member, on this client and on any standard one.
--
-- Each time an address stops being a member (its affiliation goes from
-- owner, admin or member to none or outcast) the room notes when, and when
-- it becomes one again; the time between is an absence. A post is hidden
-- from that address when the room took it during one of its absences (by
-- the delay stamp with milliseconds the room writes on every post, see
-- mod_nimbra_muc), in the join's history and in every answer of the
-- archive; while an absence is open (he is out) everything from its start
-- is. Someone who never was a member before (a new member) has no absence:
-- he is shown what the room keeps, as before. The absences live in the
-- room's own data, saved with it.
local socket = require "socket";
local datetime = require "util.datetime";
local jid_bare = require "util.jid".bare;
local muc = module:depends("muc");

local xmlns_mam = "urn:xmpp:mam:2";
local xmlns_forward = "urn:xmpp:forward:0";
local xmlns_delay = "urn:xmpp:delay";

local function now_ms()
	return math.floor(socket.gettime() * 1000);
end

local member_ranks = { owner = true, admin = true, member = true };

module:hook("muc-pre-set-affiliation", function(event)
	if event.allowed == false then return; end
	local before = member_ranks[event.previous_affiliation or "none"] or false;
	local after = member_ranks[event.affiliation or "none"] or false;
	if before == after then return; end
	local room = event.room;
	local absences = room._data.nimbra_absences or {};
	local list = absences[event.jid] or {};
	if before then
		table.insert(list, { from = now_ms() });
	else
		local last = list[#list];
		if not last or last.to then return; end
		last.to = now_ms();
	end
	absences[event.jid] = list;
	room._data.nimbra_absences = absences;
end, -10);

local function absences_of(room, jid)
	local absences = room and room._data.nimbra_absences;
	local list = absences and jid and absences[jid_bare(jid)];
	if not list or #list == 0 then return nil; end
	return list;
end

-- When the room took a post, in milliseconds: its first delay stamp from the
-- room (mod_nimbra_muc's, to the millisecond), else `fallback` (the
-- archive's own time, in whole seconds); nil when neither says.
local function taken_ms(message, room_jid, fallback)
	for delay in message:childtags("delay", xmlns_delay) do
		if delay.attr.from == room_jid and delay.attr.stamp then
			local seconds = datetime.parse(delay.attr.stamp);
			if seconds then
				local fraction = delay.attr.stamp:match("T%d%d:%d%d:%d%d%.(%d+)") or "";
				return seconds * 1000 + (tonumber((fraction .. "000"):sub(1, 3)) or 0);
			end
		end
	end
	return fallback;
end

local function hidden(list, at)
	if not at then return false; end
	for _, absence in ipairs(list) do
		if at >= absence.from and (not absence.to or at < absence.to) then return true; end
	end
	return false;
end

-- The join's history: what the history providers give (Prosody's own, the
-- archive's), less what was said during the joining member's absences.
module:hook("muc-get-history", function(event)
	if event.nimbra_inner then return; end
	local room = event.room;
	local list = absences_of(room, event.stanza and event.stanza.attr.from);
	if not list then return; end
	local inner = setmetatable({ nimbra_inner = true, next_stanza = function() end }, { __index = event });
	module:fire_event("muc-get-history", inner);
	event.next_stanza = function()
		while true do
			local message = inner.next_stanza(inner);
			if message == nil then return nil; end
			if not hidden(list, taken_ms(message, room.jid)) then return message; end
		end
	end
	return true;
end, 2);

-- The archive's answers: each result forwarded to the asker unless it was
-- said during one of his absences. The query itself is the archive's.
module:hook("iq-set/bare/" .. xmlns_mam .. ":query", function(event)
	if event.nimbra_inner then return; end
	local stanza = event.stanza;
	local room = muc.get_room_from_jid(jid_bare(stanza.attr.to));
	local list = absences_of(room, stanza.attr.from);
	if not list then return; end
	local origin = event.origin;
	local function keep(sent)
		local result = sent.name == "message" and sent:get_child("result", xmlns_mam);
		local forwarded = result and result:get_child("forwarded", xmlns_forward);
		local message = forwarded and forwarded:get_child("message", "jabber:client");
		if not message then return true; end
		local delay = forwarded:get_child("delay", xmlns_delay);
		local archived = delay and delay.attr.stamp and datetime.parse(delay.attr.stamp);
		return not hidden(list, taken_ms(message, room.jid, archived and archived * 1000));
	end
	local filtered = setmetatable({
		send = function(sent)
			if keep(sent) then return origin.send(sent); end
			return true;
		end,
	}, { __index = origin });
	return module:fire_event("iq-set/bare/" .. xmlns_mam .. ":query",
		setmetatable({ nimbra_inner = true, origin = filtered }, { __index = event }));
end, 1);
