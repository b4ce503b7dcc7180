-- Listening in Ardour: a track's chord generator (chord_progression_dsp.lua)
-- plays a known progression into Quillane, which listens from its creation
-- (QUILLANE_LISTEN=1); one pass, then the session is saved as "listened" for
-- the recognised chords to be read from Quillane's state.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "common.lua")

local s, track = new_session_with_test_track()

local chords = ARDOUR.LuaAPI.new_luaproc(s, "Quillane Test Chords")
check(not chords:isnil(), "Ardour finds no \"Quillane Test Chords\" script")
check(track:to_route():add_processor_by_index(chords, 0, nil, true) == 0, "Ardour refuses to insert the chord generator")

add_quillane(s, track, 1)

local played = roll(s, 9.0)
print(string.format("played %d samples of chords", played))
-- The pass ends half a second after the last block; then the chords reach the lane.
ARDOUR.LuaAPI.usleep(2000000)
save(s, "listened")
close_session()
print("listened")
