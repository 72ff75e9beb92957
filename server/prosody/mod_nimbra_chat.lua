-- The chat server product's own requests that the client sends when it goes
-- online, answered the way the product's server answers them, for the
-- Prosody that tests and the demo run:
--   client key  (iq get, no "to", query in <base>/Lumbrae/clientkey)
--               -> result holding <clientkey value="..."/>, one key per account;
--   push token  (iq set to the domain, query in <base>/Lumbrae/token with
--               <token/> and <clienttype/>) -> an empty result; each request
--               is appended to the file named by nimbra_token_log, one line
--               of tab-separated fields: from, to, id, token, client type;
--   room list   (iq get, query in the room-admin namespace) -> <rooms> with
--               the user's rooms: those of the file named by nimbra_rooms
--               (server/demo/chat.json) and those listed since, each with
--               its members under <users> and the subject it last took on
--               the conference component, and the rooms standard clients
--               made on the conference service that count him among their
--               members (affiliated member, admin or owner: the room is
--               the authority on who is in it); a query holding <roomid>
--               answers that one room alone (or none: he is not in it),
--               which is how a client follows word of one room without
--               fetching them all;
--   members     (iq set, #adduser with roomid and users/loginid, #removeuser
--               with roomid and loginid) -> the room's members changed, an
--               empty result; every member the request added who is online
--               now (but the sender) gets a headline from the room's
--               address holding its subject, on which his client asks for
--               that room (one offline finds it in the list at his next
--               login); this list is the authority on who is in a listed
--               room: an added member gets the member affiliation on the
--               conference room, a removed one loses it (every listed room
--               is members-only, a discussion as a group, so the room puts
--               him out with status 321 and refuses his joins, and the
--               occupants hear it from the room), and the one removed, when
--               online, gets the same headline, on which his room is gone.
--               A group is changed by its creator alone, a discussion by
--               its members; anyone may take himself out. A room first
--               named by #adduser is listed only at its maker's request
--               (the owner of that conference room, who has just made and
--               configured it: its name and kind are those he gave it);
--               nobody lists a room by asking to be in it. A room
--               dissolved on the conference service is gone from every
--               list, also after the server starts again (the dissolution
--               is stored; a request naming it is refused with
--               item-not-found);
--   invitations a direct invitation (XEP-0249) from a user of this host to
--               a listed room counts the invitee among its members when the
--               inviter may add people there (as #adduser); one to a
--               standard client's room, from one of its affiliated members
--               (in a members-only room its admin or owner, unless it lets
--               members invite), is an offer: the invitee is counted among
--               the room's members when his client follows it by asking
--               for that room, so an invitation nobody follows (a
--               stranger's) lists nothing; a mediated one (XEP-0045)
--               through a members-only room the room grants itself, one
--               through an open room is an offer too; the list follows
--               what the listed rooms grant or take (a ban included);
--   read marker (iq set, room-admin query with roomid and lasttime) -> an
--               empty result; appended to nimbra_read_log (from, room, time);
--   settings    (<base>/Lumbrae/mobilesetting) -> <settings> with
--               <functionnotice value="true"/>;
--   room files  (<base>/Lumbrae/roominfo1 with roomid) -> <roomfile><files>
--               with one <file/> per file of the room, its attributes those
--               of the room-files file (nimbra_room_files, written by the
--               demo OA server's upload), to the room's members only
--               (anyone else: forbidden, saying so); a file deletion
--               (<base>/Lumbrae/roominfo with fileid) removes it there ->
--               an empty result, when asked by whoever uploaded it or by
--               the room's owner (a group's creator, a standard client's
--               room's owner; anyone else: forbidden, saying so), or
--               item-not-found when there is no such file (deleted first).
-- And a demo colleague (the rooms file's "colleague", a login of the demo
-- directory without an account here) who answers every one-to-one text sent to him
-- with a text of his own in the chat body format: "收到：" and the text.
-- The namespace base is given by the configuration (nimbra_namespace_base),
-- written from the one place the client takes it from.
local st = require "util.stanza";
local hashes = require "util.hashes";
local hex = require "util.hex";

local base = module:get_option_string("nimbra_namespace_base");
if not base then
	module:log("error", "nimbra_namespace_base is not set; the client key and token requests stay unanswered");
	return;
end
local token_log = module:get_option_string("nimbra_token_log");
local ns_clientkey = base .. "/Lumbrae/clientkey";
local ns_token = base .. "/Lumbrae/token";

local function client_key(event)
	local origin, stanza = event.origin, event.stanza;
	local account = origin.username .. "@" .. origin.host;
	local key = hex.to(hashes.sha1("nimbra-client-key:" .. account));
	origin.send(st.reply(stanza):tag("clientkey", { value = key }));
	return true;
end

local function clean(text)
	return (tostring(text or ""):gsub("[\t\n]", " "));
end

local function push_token(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1];
	if token_log then
		local file = io.open(token_log, "a");
		if file then
			file:write(table.concat({
				clean(stanza.attr.from), clean(stanza.attr.to), clean(stanza.attr.id),
				clean(query:get_child_text("token")), clean(query:get_child_text("clienttype")),
			}, "\t"), "\n");
			file:close();
		end
	end
	origin.send(st.reply(stanza));
	return true;
end

for _, to in ipairs({ "self", "host", "bare" }) do
	module:hook("iq-get/" .. to .. "/" .. ns_clientkey .. ":query", client_key);
	module:hook("iq-set/" .. to .. "/" .. ns_token .. ":query", push_token);
end

-- ---------------------------------------------------------------------------
-- Rooms and their members.

local jid_split = require "util.jid".split;
local jid_prep = require "util.jid".prep;
local jid_node = require "util.jid".node;

local ns_rooms = "http://jabber.org/protocol/muc/room";
local ns_settings = base .. "/Lumbrae/mobilesetting";
local ns_files = base .. "/Lumbrae/roominfo1";
local ns_file_delete = base .. "/Lumbrae/roominfo";
local read_log = module:get_option_string("nimbra_read_log");
local conference_host = "conference." .. module.host;

-- id -> { id, name, subject, type, jointime, members = { login, ... } }
local rooms, order = {}, {};
-- Rooms dissolved on the conference service: gone from every list, and no
-- request brings them back; kept in the server's storage, so a room of the
-- rooms file stays gone when the server starts again.
local dissolved = module:shared("/*/nimbra/dissolved");
local dissolved_store = module:open_store("nimbra_dissolved");
for id in pairs(dissolved_store:get("rooms") or {}) do dissolved[id] = true; end
-- The subject each room last took on the conference component (its name).
local subjects = module:shared("/*/nimbra/subjects");
-- When a user was first listed in a standard client's room (id, "\n",
-- login -> seconds), for the list's join time.
local first_listed = {};
local rooms_data = module:require("nimbra_rooms");
local colleague = rooms_data and rooms_data.colleague;
for _, room in ipairs(rooms_data and rooms_data.rooms or {}) do
	rooms[room.id] = room;
	table.insert(order, room.id);
end

-- Affiliations by rank, as the conference service orders them.
local ranks = { outcast = -1, none = 0, member = 1, admin = 2, owner = 3 };
local function rank(affiliation) return ranks[affiliation or "none"] or 0; end

local function is_member(room, login)
	for _, member in ipairs(room.members or {}) do
		if member == login then return true; end
	end
	return false;
end

local function take_out(room, login)
	for i, member in ipairs(room.members) do
		if member == login then table.remove(room.members, i); return true; end
	end
	return false;
end

-- The creator of a room: the part after "|||" of its name.
local function creator_of(room)
	return (room.name or ""):match("|||(.*)$") or "";
end

local function muc_module()
	local muc_host = prosody.hosts[conference_host];
	return muc_host and muc_host.modules and muc_host.modules.muc;
end

-- The conference room of a room id, or nothing (not there, a dissolved
-- room's tombstone, or the conference service not loaded).
local function muc_room(id)
	local muc = muc_module();
	if not (muc and muc.get_room_from_jid) then return nil; end
	local ok, room = pcall(muc.get_room_from_jid, id .. "@" .. conference_host);
	if ok and room and not room._data.destroyed then return room; end
	return nil;
end

-- A room a standard client made on the conference service: not listed
-- here, so the room itself says who is in it.
local function standard_room(id)
	if rooms[id] or dissolved[id] then return nil; end
	return muc_room(id);
end

local function affiliated(conference, login)
	return rank(conference:get_affiliation(login .. "@" .. module.host)) >= ranks.member;
end

-- Whether `login` is in room `id`, as the chat server decides it.
local function member_of(id, login)
	if dissolved[id] then return false; end
	local room = rooms[id];
	if room then return is_member(room, login); end
	local conference = standard_room(id);
	return conference ~= nil and affiliated(conference, login);
end

-- Whether `login` owns room `id`: a listed room's creator, a standard
-- client's room's owner.
local function owner_of(id, login)
	if dissolved[id] then return false; end
	local room = rooms[id];
	if room then return creator_of(room) == login; end
	local conference = standard_room(id);
	return conference ~= nil and conference:get_affiliation(login .. "@" .. module.host) == "owner";
end

-- The conference room follows the member list: a member is affiliated
-- "member" (the creator keeps "owner"), one taken out loses his
-- affiliation, which in a members-only room puts him out at once with the
-- room's own status 321 and refuses his next join.
local function affiliate(room, login, member)
	local conference = muc_room(room.id);
	if not conference then return; end
	local jid = login .. "@" .. module.host;
	local now = conference:get_affiliation(jid);
	if member then
		if now == "owner" or now == "admin" or now == "member" then return; end
		conference:set_affiliation(true, jid, "member", "added to the room");
	elseif now ~= nil then
		conference:set_affiliation(true, jid, "none", "removed from the room");
	end
end

-- A listed room keeps strangers out, a discussion as a group: only its
-- affiliated members may join. A discussion's members may invite people
-- through the room (its members add people); a group's creator alone may.
local function close_room(room)
	local conference = muc_room(room.id);
	if not conference then return; end
	local creator = creator_of(room);
	if creator ~= "" then
		local jid = creator .. "@" .. module.host;
		if conference:get_affiliation(jid) ~= "owner" then conference:set_affiliation(true, jid, "owner"); end
	end
	for _, member in ipairs(room.members or {}) do affiliate(room, member, true); end
	if conference.set_allow_member_invites then conference:set_allow_member_invites(room.type ~= "group"); end
	if conference.set_members_only and not conference:get_members_only() then conference:set_members_only(true); end
end

-- A standard client's room as the list gives it: its name (with its owner
-- as creator when the name names none) and kind from its configuration,
-- its affiliated users of this host as members.
local function standard_record(id, conference, login)
	local members, owner = {}, nil;
	for jid, affiliation in conference:each_affiliation() do
		local node, host = jid_split(jid);
		if node and host == module.host and rank(affiliation) >= ranks.member then
			table.insert(members, node);
			if affiliation == "owner" and (not owner or node < owner) then owner = node; end
		end
	end
	table.sort(members);
	local name = conference.get_name and conference:get_name() or nil;
	if not name or name == "" then name = id; end
	if not name:find("|||", 1, true) then name = name .. "|||" .. (owner or ""); end
	local kind = conference.get_description and conference:get_description() or nil;
	local key = id .. "\n" .. login;
	first_listed[key] = first_listed[key] or tostring(os.time());
	return { id = id, name = name, subject = "", type = kind == "group" and "group" or "room",
		jointime = first_listed[key], members = members };
end

-- Invitations into standard clients' rooms not followed yet: room id ->
-- invitee's address -> inviter's address. An invitation is an offer: the
-- invitee is counted among the room's members when his client follows it
-- (asks for that room), so one he does not follow (a stranger's) lists
-- nothing for him. (A members-only room's own invitation, through it,
-- counts him at once: the room says so itself.)
local invitations = module:shared("/*/nimbra/invitations");
local function invited(id)
	local room = invitations[id];
	if not room then room = {}; invitations[id] = room; end
	return room;
end

-- Whether `jid` may invite people into a standard client's room: one of
-- its affiliated members (in a room that keeps strangers out, its admins
-- and owners, or its members when it lets them invite).
local function may_invite(conference, jid)
	local inviter_rank = rank(conference:get_affiliation(jid));
	if inviter_rank < ranks.member then return false; end
	return not conference:get_members_only() or inviter_rank >= ranks.admin
		or (conference.get_allow_member_invites and conference:get_allow_member_invites()) or false;
end
-- The invitee's client follows an invitation into a standard client's
-- room by asking for it: he is counted among its members when whoever
-- invited him still may invite people there.
local function follow(id, conference, login)
	local offers = invitations[id];
	local jid = login .. "@" .. module.host;
	local inviter = offers and offers[jid];
	if not inviter then return; end
	offers[jid] = nil;
	if may_invite(conference, inviter) and conference:get_affiliation(jid) == nil then
		conference:set_affiliation(true, jid, "member", "Invited by " .. inviter);
	end
end

local function add_room(reply, room)
	reply:tag("room", { id = room.id, name = room.name or "", subject = subjects[room.id] or room.subject or "",
		type = room.type or "room", jointime = room.jointime or tostring(os.time()) }):tag("users");
	for _, member in ipairs(room.members or {}) do
		reply:tag("user", { loginid = member }):up();
	end
	reply:up():up();
end

local function room_list(event)
	local origin, stanza = event.origin, event.stanza;
	local login = origin.username;
	local reply = st.reply(stanza):tag("rooms");
	local only = stanza.tags[1]:get_child_text("roomid");
	if only and only ~= "" then
		-- One room: word of it came (an invitation, a change).
		only = only:lower();
		local room = rooms[only];
		if room then
			if not dissolved[only] and is_member(room, login) then add_room(reply, room); end
		else
			local conference = standard_room(only);
			if conference and not affiliated(conference, login) then follow(only, conference, login); end
			if conference and affiliated(conference, login) then add_room(reply, standard_record(only, conference, login)); end
		end
		origin.send(reply);
		return true;
	end
	for _, id in ipairs(order) do
		local room = rooms[id];
		if room and not dissolved[id] and is_member(room, login) then add_room(reply, room); end
	end
	local muc = muc_module();
	if muc and muc.each_room then
		for conference in muc.each_room() do
			local id = jid_node(conference.jid);
			if id and not rooms[id] and not dissolved[id] and not conference._data.destroyed
				and affiliated(conference, login) then
				add_room(reply, standard_record(id, conference, login));
			end
		end
	end
	origin.send(reply);
	return true;
end

local function read_marker(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1];
	if read_log then
		local file = io.open(read_log, "a");
		if file then
			file:write(table.concat({ clean(stanza.attr.from), clean(query:get_child_text("roomid")),
				clean(query:get_child_text("lasttime")) }, "\t"), "\n");
			file:close();
		end
	end
	origin.send(st.reply(stanza));
	return true;
end

-- The name and kind its creator configured on a chat room of this host's
-- conference service ("<name>|||<creator>", and "room" or "group" as its
-- description); nothing for a room not there or not configured.
local function configured(id)
	local room = muc_room(id);
	if not room then return nil; end
	local name = room.get_name and room:get_name() or nil;
	local kind = room.get_description and room:get_description() or nil;
	if kind ~= "room" and kind ~= "group" then kind = nil; end
	return name, kind;
end

-- Members online hear of a change of their membership as the clients hear
-- of a room: a headline from the room's address with its subject, on which
-- they ask for that room (listed: it is theirs, with its members; not
-- listed: it is gone for them). Nobody offline keeps it (the list of his
-- next login has the change anyway). The sender, who knows, is left out.
-- The other members hear the room's own word (its presences, its notice
-- of an affiliation changed), not this.
local function subject_of(room)
	local subject = subjects[room.id];
	if not subject or subject == "" then subject = room.subject; end
	if not subject or subject == "" then subject = (room.name or ""):match("^(.-)|||") or room.name or ""; end
	if subject == "" then subject = room.id; end
	return subject;
end

local function tell(room, logins, sender, why)
	local host = prosody.hosts[module.host];
	local subject = subject_of(room);
	for _, login in ipairs(logins) do
		local user = host and host.sessions and host.sessions[login];
		if login ~= sender and user and next(user.sessions or {}) then
			module:send(st.message({ type = "headline", from = room.id .. "@" .. conference_host,
				to = login .. "@" .. module.host, id = "nimbra-" .. why .. "-" .. room.id .. "-" .. os.time() })
				:tag("subject"):text(subject):up());
		end
	end
end

local events = module:shared("/*/nimbra/events");
events.room_destroyed = function(id)
	id = id:lower();
	dissolved[id] = true;
	local kept = dissolved_store:get("rooms") or {};
	kept[id] = true;
	local ok, err = dissolved_store:set("rooms", kept);
	if not ok then module:log("error", "the dissolution of %s was not stored: %s", id, tostring(err)); end
	local room = rooms[id];
	if not room then return; end
	rooms[id] = nil;
	for i, listed in ipairs(order) do
		if listed == id then table.remove(order, i); break; end
	end
	-- The occupants heard the room's own word; members not in it (a join
	-- not done yet) hear it this way.
	tell(room, room.members or {}, nil, "dissolved");
end

-- A listed room's list follows what its conference room grants or takes
-- for itself: a member's invitation through the room (which counts the
-- invitee among its members), a moderator's ban (outcast). Changes made
-- here (affiliate) find the list changed already.
events.affiliation_set = function(id, jid, affiliation)
	id = id:lower();
	local room = rooms[id];
	if not room or dissolved[id] then return; end
	local node, host = jid_split(jid);
	if not node or host ~= module.host then return; end
	if rank(affiliation) >= ranks.member then
		if not is_member(room, node) then table.insert(room.members, node); end
	else
		take_out(room, node);
	end
end

-- The conference service's invitations through a room that lets anyone in
-- are offers too.
events.may_invite = may_invite;
events.invited = function(id, invitee_jid, inviter_jid) invited(id)[invitee_jid] = inviter_jid; end

-- `invitee` was invited into room `id` by `inviter` (a direct invitation):
-- a listed room counts him among its members when the inviter may add
-- people there; a standard client's room keeps the offer.
local function grant(id, inviter, invitee)
	if dissolved[id] then return; end
	local conference = muc_room(id);
	if not conference then return; end
	local invitee_jid = invitee .. "@" .. module.host;
	if conference:get_affiliation(invitee_jid) == "outcast" then return; end
	local room = rooms[id];
	if room then
		if room.type == "group" then
			if creator_of(room) ~= inviter then return; end
		elseif not is_member(room, inviter) then
			return;
		end
		if not is_member(room, invitee) then table.insert(room.members, invitee); end
		affiliate(room, invitee, true);
		return;
	end
	if may_invite(conference, inviter .. "@" .. module.host) and conference:get_affiliation(invitee_jid) == nil then
		invited(id)[invitee_jid] = inviter .. "@" .. module.host;
	end
end

local function direct_invitation(event)
	local origin, stanza = event.origin, event.stanza;
	if stanza.attr.type == "error" then return; end
	local x = stanza:get_child("x", "jabber:x:conference");
	-- A user's own invitation: the room's (mediated) ones the room granted.
	if not x or not origin or origin.type ~= "c2s" or origin.host ~= module.host or not origin.username then return; end
	local room_jid = x.attr.jid and jid_prep(x.attr.jid);
	local node, host = jid_split(room_jid or "");
	if not node or host ~= conference_host then return; end
	local invitee, invitee_host = jid_split(stanza.attr.to or "");
	if not invitee or invitee_host ~= module.host or invitee == origin.username then return; end
	grant(node, origin.username, invitee);
end
module:hook("message/bare", direct_invitation, 20);
module:hook("message/full", direct_invitation, 20);

local function add_users(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1];
	local id = query:get_child_text("roomid");
	if not id or id == "" then
		origin.send(st.error_reply(stanza, "modify", "bad-request", "no roomid"));
		return true;
	end
	id = id:lower();
	if dissolved[id] then
		origin.send(st.error_reply(stanza, "cancel", "item-not-found", "The room was dissolved"));
		return true;
	end
	local room = rooms[id];
	local affiliated_members = {};
	if not room then
		-- A room first named here: one the sender has just made on the
		-- conference service (he owns it). Nobody else lists a room: an
		-- invitee is in a standard client's room by the room's word, and
		-- asking to be in a room makes none.
		local conference = muc_room(id);
		if not conference then
			origin.send(st.error_reply(stanza, "cancel", "item-not-found", "There is no such room"));
			return true;
		end
		if conference:get_affiliation(origin.username .. "@" .. module.host) ~= "owner" then
			origin.send(st.error_reply(stanza, "auth", "forbidden", "Only the room's maker lists a new room"));
			return true;
		end
		local name, kind = configured(id);
		room = { id = id, name = (name and name ~= "") and name or (id .. "|||" .. origin.username), subject = "",
			type = kind or "room", jointime = tostring(os.time()), members = {} };
		-- Whom the room already affiliated (its maker) are its members too,
		-- after those the request names.
		for jid, affiliation in conference:each_affiliation() do
			local node, host = jid_split(jid);
			if node and host == module.host and rank(affiliation) >= ranks.member then
				table.insert(affiliated_members, node);
			end
		end
		rooms[id] = room;
		table.insert(order, id);
	elseif room.type == "group" and creator_of(room) ~= origin.username then
		origin.send(st.error_reply(stanza, "auth", "forbidden", "Only the group's creator adds members"));
		return true;
	elseif not is_member(room, origin.username) then
		origin.send(st.error_reply(stanza, "auth", "forbidden", "Only the room's members add people"));
		return true;
	end
	local users = query:get_child("users");
	local added = {};
	for login in (users and users:childtags("loginid") or function() end) do
		local name = login:get_text();
		if name and name ~= "" and not is_member(room, name) then
			table.insert(room.members, name);
			table.insert(added, name);
		end
	end
	for _, name in ipairs(affiliated_members) do
		if not is_member(room, name) then table.insert(room.members, name); end
	end
	-- Affiliated before anyone hears of it: the join that follows the
	-- headline is let in.
	close_room(room);
	origin.send(st.reply(stanza));
	tell(room, added, origin.username, "added");
	return true;
end

local function remove_user(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1];
	local id = (query:get_child_text("roomid") or ""):lower();
	local room = rooms[id];
	local login = query:get_child_text("loginid");
	if not room then
		if dissolved[id] then
			origin.send(st.error_reply(stanza, "cancel", "item-not-found", "The room was dissolved"));
		else
			origin.send(st.reply(stanza));
		end
		return true;
	end
	-- Anyone takes himself out; a group's creator takes out its members.
	if login ~= origin.username and not (room.type == "group" and creator_of(room) == origin.username) then
		origin.send(st.error_reply(stanza, "auth", "forbidden", "Only the group's creator removes members"));
		return true;
	end
	local removed = take_out(room, login or "");
	if login and login ~= "" then affiliate(room, login, false); end
	origin.send(st.reply(stanza));
	if removed then tell(room, { login }, origin.username, "removed"); end
	return true;
end

local function settings(event)
	event.origin.send(st.reply(event.stanza):tag("settings"):tag("functionnotice", { value = "true" }));
	return true;
end

local file_attributes = { "loginid", "fileid", "filename", "filesize", "createtime", "fileuploadername" };

-- A room's files are its members' alone.
local function room_files(event)
	local origin = event.origin;
	local query = event.stanza.tags[1];
	local roomid = query and query:get_child_text("roomid") or "";
	if not member_of(roomid:lower(), origin.username) then
		origin.send(st.error_reply(event.stanza, "auth", "forbidden", "Only the room's members see its files"));
		return true;
	end
	local reply = st.reply(event.stanza):tag("roomfile"):tag("files");
	for _, entry in ipairs(rooms_data and rooms_data.room_files and rooms_data.room_files(roomid) or {}) do
		local attributes = {};
		for _, name in ipairs(file_attributes) do attributes[name] = tostring(entry[name] or ""); end
		reply:tag("file", attributes):up();
	end
	origin.send(reply);
	return true;
end

-- A file goes only at its uploader's or its room's owner's word.
local function file_deleted(event)
	local origin = event.origin;
	local query = event.stanza.tags[1];
	local fileid = query and query:get_child_text("fileid");
	local entry = rooms_data and rooms_data.room_file and rooms_data.room_file(fileid);
	if not entry then
		origin.send(st.error_reply(event.stanza, "cancel", "item-not-found", "There is no such file in the room"));
		return true;
	end
	if tostring(entry.loginid or "") ~= origin.username and not owner_of(tostring(entry.roomid or ""):lower(), origin.username) then
		origin.send(st.error_reply(event.stanza, "auth", "forbidden",
			"Only the file's uploader or the room's owner deletes it"));
		return true;
	end
	if not rooms_data.delete_room_file(fileid) then
		origin.send(st.error_reply(event.stanza, "cancel", "item-not-found", "There is no such file in the room"));
		return true;
	end
	origin.send(st.reply(event.stanza));
	return true;
end

for _, to in ipairs({ "self", "host", "bare" }) do
	module:hook("iq-get/" .. to .. "/" .. ns_rooms .. ":query", room_list);
	module:hook("iq-set/" .. to .. "/" .. ns_rooms .. ":query", read_marker);
	module:hook("iq-set/" .. to .. "/" .. ns_rooms .. "#adduser:query", add_users);
	module:hook("iq-set/" .. to .. "/" .. ns_rooms .. "#removeuser:query", remove_user);
	module:hook("iq-get/" .. to .. "/" .. ns_settings .. ":query", settings);
	module:hook("iq-get/" .. to .. "/" .. ns_files .. ":query", room_files);
	module:hook("iq-set/" .. to .. "/" .. ns_file_delete .. ":query", file_deleted);
end

-- ---------------------------------------------------------------------------
-- The demo colleague.

if colleague then
	local base64 = require "util.encodings".base64;
	local jid_bare = require "util.jid".bare;
	local colleague_jid = colleague .. "@" .. module.host;
	local separator = "|[|(time)|]|";
	local ns_text = module:get_option_string("nimbra_text_namespace", "");

	local function answer(event)
		local origin, stanza = event.origin, event.stanza;
		if jid_bare(stanza.attr.to) ~= colleague_jid or stanza.attr.type == "error" then return; end
		local body = stanza:get_child_text("body");
		local at = body and body:find(separator, 1, true);
		if not at then return true; end
		-- The text of a text document; anything else (a picture, a clip, a
		-- position) gets an answer all the same.
		local document = base64.decode(body:sub(1, at - 1)) or "";
		local text = document:match("<span[^>]*>(.-)</span>") or "…";
		local reply_document = "<TextFlow xmlns=\"" .. ns_text .. "\"><p><span>收到：" .. text .. "</span></p></TextFlow>";
		local reply = st.message({ type = "chat", from = colleague_jid .. "/mobile", to = stanza.attr.from,
			id = "colleague-" .. os.time() .. "-" .. math.random(1e6) })
			:tag("body"):text(base64.encode(reply_document) .. separator .. os.date("%Y-%m-%d %H:%M:%S")):up();
		module:log("debug", "the demo colleague answers %s", tostring(stanza.attr.from));
		module:send(reply, origin);
		return true;
	end
	module:hook("message/bare", answer, 10);
	module:hook("message/full", answer, 10);
end

-- Stream resumption in this Prosody (0.12) moves the old session onto the
-- new connection, but the connection's bytes still go to the old session's
-- reader: the XML parser of the connection that died. When that connection
-- died in the middle of a stanza the client was sending, everything the
-- client writes after <resumed> lands inside that unfinished element and is
-- never read: its stanzas are not delivered, its acknowledgement requests
-- not answered, while the server goes on sending. The resumed session reads
-- the new connection with the new connection's own parser instead, which
-- stands at the start of the new stream's next element.
module:hook("smacks-hibernation-end", function(event)
	local migrated, resumed = event.origin, event.resumed;
	if migrated and resumed and migrated.data and migrated ~= resumed then
		resumed.data = migrated.data;
	end
end);
