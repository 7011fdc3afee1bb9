-- Korvane in Ardour, as a musician uses it, run by ardour7-lua on the JACK
-- server named by JACK_DEFAULT_SERVER. What it does comes from the
-- environment (real-hosts.sh sets it):
--
--   KORVANE_SESSION   the session folder; its name is the folder's last part
--   KORVANE_MODE      roll     a new session with one MIDI track per format,
--                              the transport rolled from the start
--                     save     a new session, both tracks on preset
--                              "ACID - Acid Bath" with three edits, rolled,
--                              then saved
--                     reopen   the saved session opened again and rolled, then
--                              saved as the snapshot "reopened" (what the
--                              plug-ins hold then), the original left alone
--                     tempo    a new session as for roll with the tempo map
--                              KORVANE_TEMPO_MAP and the metres of
--                              KORVANE_METRES (4/4 throughout when not
--                              set), rolled from quarter note
--                              KORVANE_START_BEAT (0 when not set) after a
--                              locate there while stopped
--   KORVANE_TEMPO_MAP "BEAT:BPM,...": a tempo from each quarter note given
--                     on; "BEAT:BPM~" ramps from there to the next point's
--                     tempo
--   KORVANE_METRES    "BEAT:N/D,...": a metre of N beats of 1/D from each
--                     quarter note given on (a bar line)
--   KORVANE_ROLL_S    seconds to roll at least
--   KORVANE_RECORDED  a file the caller makes once its recording is over and
--                     the recorder has left the JACK server: the transport
--                     rolls on until then
--   KORVANE_CLIENT    Ardour's name on the JACK server
--
-- It prints "ROLLING" when the transport starts, so that the caller can
-- record the tracks from then on, and "VALUE <track> <name> <value>" for
-- each edited control as Ardour shows it.
--
-- The engine is started by the session's creation or loading alone: the
-- session tool stops an engine that already runs and starts it again, and on
-- a loaded machine the JACK server may not have let the first client go when
-- the second comes (its ports are still there: "Failed to register port").
-- A recorder that leaves the server while Ardour closes the session has
-- crashed Ardour, so the session stays open until the recording is over.
--
-- Ardour talks to the JACK server from more than one thread: this script's
-- calls from the main one, and a session thread of its own drops the ports a
-- new track let go, recomputes latencies and connects ports, a moment later.
-- JACK2 1.9.21 takes a client's requests over one channel without a lock, so
-- requests of two threads at once get each other's replies: a port fails to
-- register ("No more JACK ports"), the server reads a request out of step
-- and drops Ardour, or Ardour crashes. So Ardour connects no ports by itself
-- (the caller records the tracks' own outputs; ARDOUR_NO_AUTOCONNECT leaves
-- Ardour 7 connecting tracks to the master bus), and after each step that
-- leaves such work behind the script waits until Ardour is done with it.

local folder = assert(os.getenv("KORVANE_SESSION"), "KORVANE_SESSION")
local mode = assert(os.getenv("KORVANE_MODE"), "KORVANE_MODE")
local rollSeconds = tonumber(os.getenv("KORVANE_ROLL_S") or "4")
local recorded = os.getenv("KORVANE_RECORDED")
local name = folder:match("([^/]+)/*$")
local clientName = os.getenv("KORVANE_CLIENT") or "korvane-ardour"

local kLv2Uri = "https://korvane.vessmark.studio/plugins/korvane"
local kPreset = "ACID - Acid Bath"

-- The three edits: a VST3 host shows normalised values, an LV2 host plain
-- ones in the parameter's range (these are the same three settings).
local kEdits = {
  VST3 = { { "Kick Level", 0.2 }, { "Space", 0.0 }, { "Bass Cutoff", 0.5 } },
  LV2 = { { "kick_level", 0.2 }, { "mst_space", 0.0 }, { "bass_cutoff", 1100.0 } },
}

local function fail(message)
  print("FAIL " .. message)
  io.stdout:flush()
  os.exit(1)
end

local function trackOf(kind)
  for route in Session:get_routes():iter() do
    if route:name() == "Korv" .. kind then return route end
  end
  fail("no track Korv" .. kind)
end

-- How many more ports Ardour holds on the JACK server than it uses itself:
-- the ports a track let go stay registered until the session thread drops
-- them.
local function portsLetGo()
  local client = clientName .. ":"
  local held, used = 0, 0
  for _, kind in ipairs({ "audio", "midi" }) do
    local _, backend = AudioEngine:get_backend_ports("", ARDOUR.DataType(kind), 0, C.StringVector())
    for port in backend[4]:iter() do
      if port:sub(1, #client) == client then held = held + 1 end
    end
    local _, own = AudioEngine:get_ports(ARDOUR.DataType(kind), ARDOUR.PortList())
    used = used + own[2]:size()
  end
  return held - used
end

local settledPorts -- portsLetGo() a second after the session was created or opened

-- Waits until the session thread has dropped the ports a step let go, then
-- three seconds more for the latencies it recomputes about two seconds after
-- a plug-in starts (half a minute at most).
local function settle()
  if settledPorts == nil then
    ARDOUR.LuaAPI.usleep(1000000)
    settledPorts = portsLetGo()
  end
  for _ = 1, 270 do
    if portsLetGo() <= settledPorts then break end
    ARDOUR.LuaAPI.usleep(100000)
  end
  ARDOUR.LuaAPI.usleep(3000000)
end

local function addTrack(kind)
  local info = kind == "LV2" and ARDOUR.LuaAPI.new_plugin_info(kLv2Uri, ARDOUR.PluginType.LV2)
                              or ARDOUR.LuaAPI.new_plugin_info("Korvane", ARDOUR.PluginType.VST3)
  if info:isnil() then fail("Ardour does not find the " .. kind .. " plug-in") end
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                        ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                                        true, info, nil, nil, 1, "Korv" .. kind,
                                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then fail("no " .. kind .. " track") end
  return tracks:front()
end

-- A VST3 parameter by its label, or an LV2 property control by its id.
local function control(kind, route, label)
  local insert = route:the_instrument()
  if kind == "VST3" then
    local plugin = insert:to_plugininsert():plugin(0)
    for i = 0, plugin:parameter_count() - 1 do
      if plugin:parameter_label(i) == label then
        return function() return ARDOUR.LuaAPI.get_processor_param(insert, i) end,
               function(v) ARDOUR.LuaAPI.set_processor_param(insert, i, v) end
      end
    end
  else
    local automatable = insert:to_automatable()
    for parameter in automatable:all_automatable_params():iter() do
      local c = automatable:automation_control(parameter, false)
      if c:name() == "property-" .. kLv2Uri .. ":" .. label then
        return function() return c:get_value() end,
               function(v) c:set_value(v, PBD.GroupControlDisposition.NoGroup) end
      end
    end
  end
  fail("no control " .. label .. " on " .. kind)
end

local function loadPreset(route)
  local plugin = route:the_instrument():to_plugininsert():plugin(0)
  local preset = plugin:preset_by_label(kPreset)
  if not preset then fail("no preset " .. kPreset) end
  if not plugin:load_preset(preset) then fail("preset " .. kPreset .. " does not load") end
end

local function showValues()
  for _, kind in ipairs({ "VST3", "LV2" }) do
    for _, edit in ipairs(kEdits[kind]) do
      local get = control(kind, trackOf(kind), edit[1])
      print(string.format("VALUE %s %s %.6f", kind, edit[1], get()))
    end
  end
end

local function atBeat(beat)
  return Temporal.timepos_t.from_ticks(math.floor(Temporal.ticks_per_beat * beat + 0.5))
end

-- The tempo map of `spec` (KORVANE_TEMPO_MAP), a quarter note a beat. Ardour
-- ramps a point to the next point's tempo once it is set ramped. Each point
-- is checked half a beat after it: a step has its tempo there, a ramp has
-- begun to move.
local function setTempoMap(spec)
  local points = {}
  for item in spec:gmatch("[^,]+") do
    local beat, bpm, ramp = item:match("^([%d.]+):([%d.]+)(~?)$")
    if not beat then fail("no tempo point in '" .. item .. "'") end
    points[#points + 1] = { beat = tonumber(beat), bpm = tonumber(bpm), ramps = ramp == "~" }
  end
  local map = Temporal.TempoMap.fetch_writable()
  for item in (os.getenv("KORVANE_METRES") or ""):gmatch("[^,]+") do
    local beat, n, d = item:match("^([%d.]+):(%d+)/(%d+)$")
    if not beat then fail("no metre in '" .. item .. "'") end
    map:set_meter(Temporal.Meter(tonumber(n), tonumber(d)), atBeat(tonumber(beat)))
  end
  local set = {}
  for i, p in ipairs(points) do
    set[i] = map:set_tempo(Temporal.Tempo(p.bpm, p.bpm, 4), atBeat(p.beat))
  end
  for i, p in ipairs(points) do
    if p.ramps and not map:set_ramped(set[i], true) then fail("the tempo at beat " .. p.beat .. " does not ramp") end
  end
  Temporal.TempoMap.update(map)
  local read = Temporal.TempoMap.read()
  for i, p in ipairs(points) do
    local bpm = read:quarters_per_minute_at(atBeat(p.beat + 0.5))
    print(string.format("TEMPO at beat %.2f: %.3f BPM", p.beat + 0.5, bpm))
    local next = points[i + 1] and points[i + 1].bpm or p.bpm
    if (p.ramps and (bpm <= math.min(p.bpm, next) or bpm >= math.max(p.bpm, next)))
       or (not p.ramps and math.abs(bpm - p.bpm) > 1e-6) then
      fail(string.format("the tempo map does not have %s BPM%s at beat %s", p.bpm, p.ramps and " ramping" or "", p.beat))
    end
  end
end

-- Waits (up to a minute) until the caller's recording is over.
local function waitForRecording()
  if not recorded then return end
  for _ = 1, 600 do
    local file = io.open(recorded, "r")
    if file then
      file:close()
      return
    end
    ARDOUR.LuaAPI.usleep(100000)
  end
  fail("the recording did not end")
end

local function roll()
  local start = tonumber(os.getenv("KORVANE_START_BEAT") or "0")
  local frame = start > 0 and atBeat(start):samples() or 0
  Session:request_locate(frame, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  print("ROLLING")
  io.stdout:flush()
  ARDOUR.LuaAPI.usleep(math.floor(rollSeconds * 1000000))
  waitForRecording()
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
end

local config = ARDOUR.config()
config:set_input_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
config:set_output_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
config:set_auto_connect_standard_busses(false)

AudioEngine:set_backend("JACK", clientName, "")

if mode == "reopen" then
  if not load_session(folder, name) then fail("the session does not open") end
  if not AudioEngine:running() then fail("the audio engine does not run on JACK") end
  settle()
  showValues()
  roll()
  Session:save_state("reopened", false, false, false, false, false)
else
  if not create_session(folder, name, 48000) then fail("no session") end
  if not AudioEngine:running() then fail("the audio engine does not run on JACK") end
  settle()
  if mode == "tempo" then
    setTempoMap(assert(os.getenv("KORVANE_TEMPO_MAP"), "KORVANE_TEMPO_MAP"))
  end
  for _, kind in ipairs({ "VST3", "LV2" }) do
    local route = addTrack(kind)
    settle()
    if mode == "save" then
      loadPreset(route)
      ARDOUR.LuaAPI.usleep(500000)
      for _, edit in ipairs(kEdits[kind]) do
        local _, set = control(kind, route, edit[1])
        set(edit[2])
      end
    end
  end
  if mode == "save" then showValues() end
  roll()
  if mode == "save" then Session:save_state("", false, false, false, false, false) end
end
settle()
close_session()
print("DONE")
