-- Shared by the session scripts: a headless engine and checks that stop the run.
io.stdout:setvbuf("no")

-- The plug-in format under test ("VST3" or "LV2") and how Ardour finds it: by name or URI.
plugin_type = os.getenv("QUILLANE_PLUGIN_TYPE") or "VST3"
plugin_id = os.getenv("QUILLANE_PLUGIN_ID") or "Quillane"

function check(ok, message)
  if not ok then
    print("FAIL: " .. message)
    os.exit(1)
  end
end

-- The dummy backend is not listed by available_backends() in the Lua tool,
-- but it can be selected by name; its "Sine Wave" device feeds the inputs.
function start_dummy_engine()
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  check(not backend:isnil(), "cannot select the \"None (Dummy)\" backend")
  backend:set_device_name("Sine Wave")
  backend:set_sample_rate(48000)
  backend:set_buffer_size(512)
  check(AudioEngine:start(false) == 0, "the dummy audio engine does not start")
end

-- A new session in $QUILLANE_SESSION_DIR with a stereo track "Test"; returns both.
function new_session_with_test_track()
  local dir, name = os.getenv("QUILLANE_SESSION_DIR"), os.getenv("QUILLANE_SESSION_NAME")
  start_dummy_engine()
  local s = create_session(dir, name, 48000)
  check(s, "cannot create a session in " .. dir)
  local track = s:new_audio_track(2, 2, nil, 1, "Test", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
  check(not track:isnil(), "cannot add an audio track")
  return s, track
end

-- Starts the engine and opens the session $QUILLANE_SESSION_NAME in $QUILLANE_SESSION_DIR;
-- "what" says which session for the failure.
function open_test_session(what)
  start_dummy_engine()
  local s = load_session(os.getenv("QUILLANE_SESSION_DIR"), os.getenv("QUILLANE_SESSION_NAME"))
  check(s, "cannot load the session " .. what)
  return s
end

-- Inserts Quillane into the track at the given place in its processors.
function add_quillane(session, track, index)
  local plugin = ARDOUR.LuaAPI.new_plugin(session, plugin_id, ARDOUR.PluginType[plugin_type], "")
  check(not plugin:isnil(), "Ardour finds no " .. plugin_type .. " plug-in " .. plugin_id)
  check(track:to_route():add_processor_by_index(plugin, index, nil, true) == 0, "Ardour refuses to insert Quillane")
end

function quillane_insert(session)
  local route = session:route_by_name("Test")
  check(not route:isnil(), "no track \"Test\" in the session")
  local proc = route:nth_plugin(0)
  check(not proc:isnil(), "no plug-in on track \"Test\"")
  local insert = proc:to_plugininsert()
  check(insert:plugin(0):name() == "Quillane", "the plug-in on the track is " .. insert:plugin(0):name())
  check(insert:type() == ARDOUR.PluginType[plugin_type], "the plug-in on the track is not the " .. plugin_type)
  return route, insert
end

-- Rolls from the start for the given seconds, then stops; returns the samples played.
function roll(session, seconds)
  session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
  local played = session:transport_sample()
  check(session:transport_rolling(), "the transport stopped by itself")
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  check(not session:transport_rolling(), "the transport does not stop")
  return played
end

function save(session, snapshot)
  check(session:save_state(snapshot, false, false, false, false, false) == 0, "saving snapshot '" .. snapshot .. "' failed")
end
