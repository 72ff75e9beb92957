-- The rooms file named by the option nimbra_rooms (the demo's chat.json),
-- read by both modules of the demo chat server: the chat host's, which
-- lists each user's rooms, and the conference component's, which has them
-- open from the start. Answers the decoded file (a table without rooms
-- without the option or when the file cannot be read, said in the log),
-- with two functions for the rooms' shared files:
--   room_files(roomid)    the files of a room, in upload order, from the
--                         file named by nimbra_room_files, which the demo
--                         OA server writes when a file is uploaded;
--   room_file(id)         the file of that id (its room, its uploader's
--                         login), or nothing;
--   delete_room_file(id)  removes that file from it; false when it holds
--                         no such file.
-- The room-files file is {"files": [{roomid, fileid, filename, filesize,
-- createtime, loginid, fileuploadername}, ...]}, replaced whole by either
-- writer, so neither reads half of it.
local json = require "util.json";

local data;
local path = module:get_option_string("nimbra_rooms");
if path then
	local file = io.open(path, "r");
	if file then
		data = json.decode(file:read("*a") or "");
		file:close();
	else
		module:log("warn", "nimbra_rooms %s cannot be read", path);
	end
end
if type(data) ~= "table" then data = {}; end

local files_path = module:get_option_string("nimbra_room_files");

local function read_files()
	if not files_path then return {}; end
	local file = io.open(files_path, "r");
	if not file then return {}; end
	local doc = json.decode(file:read("*a") or "");
	file:close();
	if type(doc) ~= "table" or type(doc.files) ~= "table" then return {}; end
	return doc.files;
end

local function write_files(files)
	local temporary = files_path .. ".chat";
	local file = io.open(temporary, "w");
	if not file then
		module:log("warn", "nimbra_room_files %s cannot be written", files_path);
		return;
	end
	-- (An empty list is written as {}, which the OA server reads as none.)
	file:write(json.encode({ files = files }));
	file:close();
	os.rename(temporary, files_path);
end

function data.room_files(roomid)
	local mine = {};
	for _, entry in ipairs(read_files()) do
		if entry.roomid == roomid then table.insert(mine, entry); end
	end
	return mine;
end

function data.room_file(fileid)
	if not fileid then return nil; end
	for _, entry in ipairs(read_files()) do
		if entry.fileid == fileid then return entry; end
	end
	return nil;
end

function data.delete_room_file(fileid)
	if not files_path or not fileid then return false; end
	local kept, found = {}, false;
	for _, entry in ipairs(read_files()) do
		if entry.fileid == fileid then found = true; else table.insert(kept, entry); end
	end
	if found then write_files(kept); end
	return found;
end

return data;
