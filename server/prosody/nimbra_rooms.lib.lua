-- The rooms file named by the option nimbra_rooms (the demo's chat.json),
-- read by both modules of the demo chat server: the chat host's, which
-- lists each user's rooms, and the conference component's, which has them
-- open from the start. Answers the decoded file, or nil without the option
-- or when the file cannot be read (said in the log).
local json = require "util.json";

local path = module:get_option_string("nimbra_rooms");
if not path then return nil; end
local file = io.open(path, "r");
if not file then
	module:log("warn", "nimbra_rooms %s cannot be read", path);
	return nil;
end
local data = json.decode(file:read("*a") or "");
file:close();
return data;
