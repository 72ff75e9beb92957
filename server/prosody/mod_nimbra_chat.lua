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
--               (server/demo/chat.json) and those created since, each with
--               its members under <users> and the subject it last took on
--               the conference component;
--   members     (iq set, #adduser with roomid and users/loginid, #removeuser
--               with roomid and loginid) -> the room's members changed (a
--               room first named by #adduser is created, its creator the
--               sender, its name and kind those the sender configured on the
--               chat room when it did), an empty result; every member the
--               request added who is online now (but the sender) gets a
--               headline from the room's address holding its subject, on
--               which the clients fetch their room lists and join the room
--               (one offline finds it in the list at his next login);
--               this list is the authority on who is in a room: an added
--               member gets the member affiliation on the conference room,
--               a removed one loses it (a group is members-only, so the
--               room puts him out with status 321 and refuses his joins),
--               and every member online but the sender, the removed one
--               included, gets the same headline, on which his list no
--               longer has the room and the others' have its new members.
--               A group is changed by its creator alone, a room by its
--               members; anyone may take himself out; a room made on the
--               conference service by a standard client is added to the
--               list when someone it invited asks to be its member (if it
--               keeps strangers out, only whom it affiliated), with those it
--               affiliated as its other members; a room dissolved on
--               the conference service is gone from every list (a request
--               naming it is refused with item-not-found);
--   read marker (iq set, room-admin query with roomid and lasttime) -> an
--               empty result; appended to nimbra_read_log (from, room, time);
--   settings    (<base>/Lumbrae/mobilesetting) -> <settings> with
--               <functionnotice value="true"/>;
--   room files  (<base>/Lumbrae/roominfo1 with roomid) -> <roomfile><files>
--               with one <file/> per file of the room, its attributes those
--               of the room-files file (nimbra_room_files, written by the
--               demo OA server's upload); a file deletion
--               (<base>/Lumbrae/roominfo with fileid) removes it there ->
--               an empty result, or item-not-found when there is no such
--               file (another member deleted it first).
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

local ns_rooms = "http://jabber.org/protocol/muc/room";
local ns_settings = base .. "/Lumbrae/mobilesetting";
local ns_files = base .. "/Lumbrae/roominfo1";
local ns_file_delete = base .. "/Lumbrae/roominfo";
local read_log = module:get_option_string("nimbra_read_log");

-- id -> { id, name, subject, type, jointime, members = { login, ... } }
local rooms, order = {}, {};
-- Rooms dissolved on the conference service: gone from every list, and no
-- request brings them back.
local dissolved = module:shared("/*/nimbra/dissolved");
-- The subject each room last took on the conference component (its name).
local subjects = module:shared("/*/nimbra/subjects");
local rooms_data = module:require("nimbra_rooms");
local colleague = rooms_data and rooms_data.colleague;
for _, room in ipairs(rooms_data and rooms_data.rooms or {}) do
	rooms[room.id] = room;
	table.insert(order, room.id);
end

local function is_member(room, login)
	for _, member in ipairs(room.members or {}) do
		if member == login then return true; end
	end
	return false;
end

-- The creator of a room: the part after "|||" of its name.
local function creator_of(room)
	return (room.name or ""):match("|||(.*)$") or "";
end

-- The conference room of a room id, or nothing (not there, or the
-- conference service not loaded).
local function muc_room(id)
	local muc_host = prosody.hosts["conference." .. module.host];
	local muc = muc_host and muc_host.modules and muc_host.modules.muc;
	if not (muc and muc.get_room_from_jid) then return nil; end
	local ok, room = pcall(muc.get_room_from_jid, id .. "@conference." .. module.host);
	if ok then return room; end
	return nil;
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

-- A group keeps strangers out: only its affiliated members may join.
local function close_group(room)
	if room.type ~= "group" then return; end
	local conference = muc_room(room.id);
	if not conference then return; end
	local creator = creator_of(room);
	if creator ~= "" then
		local jid = creator .. "@" .. module.host;
		if conference:get_affiliation(jid) ~= "owner" then conference:set_affiliation(true, jid, "owner"); end
	end
	for _, member in ipairs(room.members or {}) do affiliate(room, member, true); end
	if conference.set_members_only and not conference:get_members_only() then conference:set_members_only(true); end
end

local function room_list(event)
	local origin, stanza = event.origin, event.stanza;
	local reply = st.reply(stanza):tag("rooms");
	for _, id in ipairs(order) do
		local room = rooms[id];
		if room and not dissolved[id] and is_member(room, origin.username) then
			reply:tag("room", { id = room.id, name = room.name or "", subject = subjects[room.id] or room.subject or "",
				type = room.type or "room", jointime = room.jointime or tostring(os.time()) }):tag("users");
			for _, member in ipairs(room.members or {}) do
				reply:tag("user", { loginid = member }):up();
			end
			reply:up():up();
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

-- Members online hear of a change of their room as the clients hear of a
-- renamed one: a message from the room's address with its subject, on
-- which they fetch the room list, which has the change (the room, its new
-- members, or no room for one taken out). A headline: nobody offline keeps
-- it (the list of his next login has the change anyway). The sender, who
-- knows, is left out.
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
			module:send(st.message({ type = "headline", from = room.id .. "@conference." .. module.host,
				to = login .. "@" .. module.host, id = "nimbra-" .. why .. "-" .. room.id .. "-" .. os.time() })
				:tag("subject"):text(subject):up());
		end
	end
end

local events = module:shared("/*/nimbra/events");
events.room_destroyed = function(id)
	id = id:lower();
	dissolved[id] = true;
	local room = rooms[id];
	if not room then return; end
	rooms[id] = nil;
	for i, listed in ipairs(order) do
		if listed == id then table.remove(order, i); break; end
	end
	-- The occupants heard the room's own word; members not in it (a join
	-- not done yet) hear it from their room list.
	tell(room, room.members or {}, nil, "dissolved");
end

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
		-- A room first named here: one the sender has just made, or a room
		-- made elsewhere (a standard client's) that he was invited to. A
		-- room that keeps strangers out lets in only whom it affiliated.
		local conference = muc_room(id);
		local jid = origin.username .. "@" .. module.host;
		if conference and conference:get_members_only() and not conference:get_affiliation(jid) then
			origin.send(st.error_reply(stanza, "auth", "forbidden", "The room lets in its members only"));
			return true;
		end
		local name, kind = configured(id);
		room = { id = id, name = (name and name ~= "") and name or (id .. "|||" .. origin.username), subject = "",
			type = kind or "room", jointime = tostring(os.time()), members = {} };
		-- Whom the room already affiliated (its maker) are its members too,
		-- after those the request names.
		if conference then
			for affiliated, affiliation in conference:each_affiliation() do
				local node, host = affiliated:match("^([^@]+)@(.+)$");
				if node and host == module.host and affiliation ~= "outcast" then table.insert(affiliated_members, node); end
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
	for _, login in ipairs(room.members) do affiliate(room, login, true); end
	close_group(room);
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
	local removed = false;
	for i, member in ipairs(room.members) do
		if member == login then table.remove(room.members, i); removed = true; break; end
	end
	if login and login ~= "" then affiliate(room, login, false); end
	origin.send(st.reply(stanza));
	if removed then
		local told = { login };
		for _, member in ipairs(room.members) do table.insert(told, member); end
		tell(room, told, origin.username, "removed");
	end
	return true;
end

local function settings(event)
	event.origin.send(st.reply(event.stanza):tag("settings"):tag("functionnotice", { value = "true" }));
	return true;
end

local file_attributes = { "loginid", "fileid", "filename", "filesize", "createtime", "fileuploadername" };

local function room_files(event)
	local query = event.stanza.tags[1];
	local roomid = query and query:get_child_text("roomid") or "";
	local reply = st.reply(event.stanza):tag("roomfile"):tag("files");
	for _, entry in ipairs(rooms_data and rooms_data.room_files and rooms_data.room_files(roomid) or {}) do
		local attributes = {};
		for _, name in ipairs(file_attributes) do attributes[name] = tostring(entry[name] or ""); end
		reply:tag("file", attributes):up();
	end
	event.origin.send(reply);
	return true;
end

local function file_deleted(event)
	local query = event.stanza.tags[1];
	local fileid = query and query:get_child_text("fileid");
	if not (rooms_data and rooms_data.delete_room_file and rooms_data.delete_room_file(fileid)) then
		event.origin.send(st.error_reply(event.stanza, "cancel", "item-not-found", "There is no such file in the room"));
		return true;
	end
	event.origin.send(st.reply(event.stanza));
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
