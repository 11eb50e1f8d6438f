-- Drives Ardour's headless Lua session (ardour7-lua) for tests/e2e/ardour.sh.
--   session.lua create DIR NAME FORMAT PLUGIN_ID SECONDS LABEL=VALUE...
--     a new session with a stereo track "Tindrel" and the plug-in (LV2 or VST3) on it, the
--     controls of those labels set (VALUE a number, or max), and SECONDS of the dummy backend's
--     noise recorded onto the track, then saved
--   session.lua verify DIR NAME LABEL...
--     loads the session, prints those controls as Ardour shows them, saves the snapshot
--     "restored" (which asks the reloaded plug-in for its state again) and prints the
--     parameters in the state the plug-in gave Ardour
-- Lines for the caller start with "control", "state " or "info "; errors end the script.
-- A control's line has tab-separated fields: control, its label, its value, the kind of
-- control Ardour makes of it (toggle, steps for whole steps, or slider) and its lower and upper
-- ends.

local mode, dir, name = arg[1], arg[2], arg[3]
local track_name = "Tindrel"

local function fail (message) error (message, 0) end

local function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend:isnil () then fail ("no dummy audio backend") end
	-- The dummy backend's inputs play white noise (peak -16 dBFS): the audio we record.
	backend:set_device_name ("Uniform White Noise")
	backend:set_sample_rate (48000)
end

local function wait_until (seconds, done)
	for _ = 1, seconds * 20 do
		if done () then return true end
		ARDOUR.LuaAPI.usleep (50000)
	end
	return done ()
end

-- The plug-in's controls by the name the host shows: the same call finds a VST3 parameter
-- and an LV2 property.
local function control_by_name (proc, label)
	local automatable = proc:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () and control:desc ().label == label then return control end
	end
	fail ("the plug-in has no control named '" .. label .. "'")
end

local function the_plugin ()
	local route = Session:route_by_name (track_name)
	if route:isnil () then fail ("no track named " .. track_name) end
	local proc = route:nth_plugin (0)
	if proc:isnil () then fail ("the track has no plug-in") end
	return proc
end

local function create (format, plugin_id, seconds, settings)
	if not create_session (dir, name, 48000) then fail ("cannot create the session in " .. dir) end

	local tracks = Session:new_audio_track (2, 2, nil, 1, track_name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("cannot add a stereo track") end
	local track = tracks:front ()

	local type = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, type, "")
	if proc:isnil () then fail ("Ardour cannot load " .. format .. " plug-in " .. plugin_id) end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert the plug-in") end
	print ("info plugin " .. proc:to_insert ():plugin (0):name ())

	for _, setting in ipairs (settings) do
		local label, value = setting:match ("^(.-)=(.*)$")
		local control = control_by_name (proc, label)
		-- Ardour shows VST3 parameters normalised and LV2 properties in their own range;
		-- "max" means the top of either.
		control:set_value (value == "max" and control:desc ().upper or tonumber (value), PBD.GroupControlDisposition.NoGroup)
	end

	-- Record: the track takes the backend's noise through its inputs while the plug-in runs.
	if not wait_until (5, function () return track:input ():physically_connected () end) then
		-- Auto-connection runs in its own thread; without it nothing reaches the track.
		fail ("the track's inputs were not connected to the backend")
	end
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (5, function () return Session:actively_recording () end) then fail ("the transport did not start recording") end
	ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	if not wait_until (10, function () return not Session:transport_rolling () end) then fail ("the transport did not stop") end
	if not wait_until (10, function () return track:playlist ():region_list ():size () > 0 end) then
		fail ("recording left no region on the track")
	end
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:disable_record (false, false)
	for region in track:playlist ():region_list ():iter () do
		print (string.format ("info region %s %d samples", region:name (), region:length ():samples ()))
	end

	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
end

local function read_file (path)
	local file = io.open (path, "rb")
	if not file then fail ("cannot read " .. path) end
	local text = file:read ("a")
	file:close ()
	return text
end

-- JUCE's MemoryBlock text form: "<size>." then 6 bits a character, least significant first.
local function decode_juce_text (text)
	local size, body = text:match ("^(%d+)%.(.*)$")
	if not size then fail ("the LV2 state string is not a JUCE memory block") end
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local out, acc, bits = {}, 0, 0
	for c in body:gmatch (".") do
		local index = alphabet:find (c, 1, true)
		if not index then fail ("unexpected character in the LV2 state string") end
		acc = acc | ((index - 1) << bits)
		bits = bits + 6
		while bits >= 8 and #out < tonumber (size) do
			out[#out + 1] = string.char (acc & 0xff)
			acc, bits = acc >> 8, bits - 8
		end
	end
	return table.concat (out)
end

local function decode_base64 (text)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local out, acc, bits = {}, 0, 0
	for c in text:gsub ("[^%w%+/]", ""):gmatch (".") do
		acc = (acc << 6) | (alphabet:find (c, 1, true) - 1)
		bits = bits + 6
		if bits >= 8 then
			bits = bits - 8
			out[#out + 1] = string.char ((acc >> bits) & 0xff)
		end
	end
	return table.concat (out)
end

-- The state Ardour stored for processor PROC_ID in the snapshot SNAPSHOT, as the plug-in gave it.
local function stored_state (snapshot, proc_id)
	local xml = read_file (dir .. "/" .. snapshot .. ".ardour")
	local from = xml:find ('<Processor id="' .. proc_id .. '"', 1, true)
	if not from then fail ("processor " .. proc_id .. " is not in " .. snapshot .. ".ardour") end
	local to = xml:find ("</Processor>", from, true) or #xml
	local node = xml:sub (from, to)

	local state_dir = node:match ('<lv2 [^>]*state%-dir="([^"]+)"')
	if state_dir then
		local path = string.format ("%s/plugins/%s/%s/state.ttl", dir, proc_id, state_dir)
		local ttl = read_file (path)
		print ("info state file " .. path:sub (#dir + 2))
		local text = ttl:match ('StateString>%s*"([^"]*)"')
		if not text then fail ("no JUCE state string in " .. path) end
		return decode_juce_text (text)
	end
	-- VST3: Ardour keeps the plug-in's state as base64 in the session file, behind its own header.
	local chunk = node:match ("<chunk>(.-)</chunk>")
	if chunk then
		print ("info state in " .. snapshot .. ".ardour")
		return decode_base64 (chunk)
	end
	fail ("no plug-in state stored for processor " .. proc_id)
end

local function verify (labels)
	if not load_session (dir, name) then fail ("cannot load the session " .. name) end
	local proc = the_plugin ()
	print ("info plugin " .. proc:to_insert ():plugin (0):name ())
	for _, label in ipairs (labels) do
		local control = control_by_name (proc, label)
		local desc = control:desc ()
		local kind = desc.toggled and "toggle" or (desc.integer_step and "steps" or "slider")
		print (string.format ("control\t%s\t%.6f\t%s\t%g\t%g", label, control:get_value (), kind, desc.lower, desc.upper))
	end

	-- A fresh save makes Ardour ask the reloaded plug-in for its state again.
	if Session:save_state ("restored", false, false, false, false, false) ~= 0 then fail ("cannot save a snapshot") end
	local stored = stored_state ("restored", proc:to_stateful ():id ():to_s ())
	-- The plug-in's block: "VC2!", a little-endian 32-bit size, then the XML. The VST3 chunk
	-- wraps it in Ardour's own header.
	local at = stored:find ("VC2!", 1, true)
	if not at then fail ("no VC2! block in the stored plug-in state") end
	local b1, b2, b3, b4 = stored:byte (at + 4, at + 7)
	local size = b1 | (b2 << 8) | (b3 << 16) | (b4 << 24)
	local xml = stored:sub (at + 8, at + 7 + size)
	if #xml ~= size or not xml:find ("<PARAMS", 1, true) then fail ("the plug-in state's XML is cut short or missing") end
	for id, value in xml:gmatch ('<PARAM id="([^"]+)" value="([^"]+)"') do
		print ("state " .. id .. " " .. value)
	end
end

start_engine ()
if mode == "create" then
	local settings = {}
	for i = 7, #arg do settings[#settings + 1] = arg[i] end
	create (arg[4], arg[5], tonumber (arg[6]), settings)
elseif mode == "verify" then
	local labels = {}
	for i = 4, #arg do labels[#labels + 1] = arg[i] end
	verify (labels)
else
	fail ("usage: session.lua create|verify DIR NAME ...")
end
close_session ()
