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
--   KORVANE_ROLL_S    seconds to roll
--
-- It prints "ROLLING" when the transport starts, so that the caller can
-- record the master bus from then on, and "VALUE <track> <name> <value>" for
-- each edited control as Ardour shows it.

local folder = assert(os.getenv("KORVANE_SESSION"), "KORVANE_SESSION")
local mode = assert(os.getenv("KORVANE_MODE"), "KORVANE_MODE")
local rollSeconds = tonumber(os.getenv("KORVANE_ROLL_S") or "4")
local name = folder:match("([^/]+)/*$")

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

local function roll()
  Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  print("ROLLING")
  io.stdout:flush()
  ARDOUR.LuaAPI.usleep(math.floor(rollSeconds * 1000000))
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(300000)
end

AudioEngine:set_backend("JACK", "", "")
if AudioEngine:start(false) ~= 0 then fail("the audio engine does not start on JACK") end

if mode == "reopen" then
  if not load_session(folder, name) then fail("the session does not open") end
  ARDOUR.LuaAPI.usleep(1000000)
  showValues()
  roll()
  Session:save_state("reopened", false, false, false, false, false)
else
  if not create_session(folder, name, 48000) then fail("no session") end
  for _, kind in ipairs({ "VST3", "LV2" }) do
    local route = addTrack(kind)
    if mode == "save" then
      loadPreset(route)
      ARDOUR.LuaAPI.usleep(500000)
      for _, edit in ipairs(kEdits[kind]) do
        local _, set = control(kind, route, edit[1])
        set(edit[2])
      end
    end
  end
  ARDOUR.LuaAPI.usleep(1000000)
  if mode == "save" then showValues() end
  roll()
  if mode == "save" then Session:save_state("", false, false, false, false, false) end
end
close_session()
print("DONE")
