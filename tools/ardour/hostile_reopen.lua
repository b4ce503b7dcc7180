-- Opens a session whose Quillane state may be hostile: the plug-in must be on the
-- track and active, and the session is saved again as "resaved", with the state
-- the plug-in now writes, and closed.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "common.lua")

local s = open_test_session("with the state put there")
local _, insert = quillane_insert(s)
check(insert:active(), "Quillane is not active after loading")
print("loaded")
save(s, "resaved")
close_session()
print("resaved")
