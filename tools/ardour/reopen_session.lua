-- Opens the session with the planted state, plays it, saves and closes it,
-- reopens it and saves again; then saves a copy without Quillane for the
-- reference render.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "common.lua")

local dir = os.getenv("QUILLANE_SESSION_DIR")
local s = open_test_session("with the planted state")
quillane_insert(s)
local played = roll(s, 3.0)
print(string.format("played %d samples through Quillane", played))
check(played >= 2 * 48000, "the transport did not advance while rolling")
save(s, "played")
close_session()

s = load_session(dir, "played")
check(s, "cannot reopen the saved session")
local route, insert = quillane_insert(s)
check(insert:active(), "Quillane is not active after reopening")
save(s, "reopened")

check(route:remove_processor(insert, nil, true) == 0, "cannot remove Quillane")
save(s, "without")
close_session()
print("reopened")
