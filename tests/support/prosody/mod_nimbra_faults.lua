-- Network faults placed at a moment only the server can see, for tests.
--
-- nimbra_lose_after_binding = "<login>": the first session of that account
-- to bind a resource after the server starts loses everything the server
-- writes to it from the binding on, its result included (a network that
-- goes dark towards the client right as the server binds it). The server
-- still reads what the client writes, and routes to the bound address as
-- to any other; the client hears nothing and gives the attempt up.
local add_filter = require "util.filters".add_filter;

local target = module:get_option_string("nimbra_lose_after_binding");
local armed = target ~= nil;

module:hook("resource-bind", function(event)
	local session = event.session;
	if not armed or session.username ~= target then return; end
	armed = false;
	session.log("info", "nimbra_faults: losing everything sent to this session from its binding on");
	add_filter(session, "bytes/out", function() return nil; end, 1000);
end);
