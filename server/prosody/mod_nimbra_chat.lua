-- The chat server product's own requests that the client sends when it goes
-- online, answered the way the product's server answers them, for the
-- Prosody that tests and the demo run:
--   client key  (iq get, no "to", query in <base>/Lumbrae/clientkey)
--               -> result holding <clientkey value="..."/>, one key per account;
--   push token  (iq set to the domain, query in <base>/Lumbrae/token with
--               <token/> and <clienttype/>) -> an empty result; each request
--               is appended to the file named by nimbra_token_log, one line
--               of tab-separated fields: from, to, id, token, client type.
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
