-- Creates the session: a stereo track "Test" with Quillane inserted, and a
-- recorded take of the dummy backend's test signal on it.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "common.lua")

local s, track = new_session_with_test_track()
add_quillane(s, track, 0)

local _, insert = quillane_insert(s)
local inputs, outputs = insert:input_streams(), insert:output_streams()
print(string.format("Quillane inserted: %d in, %d out", inputs:n_audio(), outputs:n_audio()))
check(inputs:n_audio() == 2 and outputs:n_audio() == 2, "Quillane is not configured as stereo in, stereo out")

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record(false)
local recorded = roll(s, 2.5)
s:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
-- The control takes its value in the next process cycle: saved before that, the
-- track reopens armed, and then monitors its input instead of the take.
for _ = 1, 50 do
  if track:rec_enable_control():get_value() == 0 then break end
  ARDOUR.LuaAPI.usleep(100000)
end
check(track:rec_enable_control():get_value() == 0, "the track stays armed for recording")

local regions = {}
for r in track:playlist():region_list():iter() do regions[#regions + 1] = r end
check(#regions == 1, "recording made " .. #regions .. " regions")
local region = regions[1]:to_audioregion()
-- No fades, so the render can be compared with the recording sample by sample.
region:set_fade_in_active(false)
region:set_fade_out_active(false)
print(string.format("recorded %d samples (%d while rolling) of the test signal",
  region:length():samples(), recorded))

save(s, "")
close_session()
print("created")
