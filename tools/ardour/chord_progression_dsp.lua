ardour {
  ["type"] = "dsp",
  name = "Quillane Test Chords",
  category = "Utility",
  license = "MIT",
  author = "Quillane",
  description = [[Plays C, G, Am and F, one bar each at 120 bpm in 4/4 from the session's start, each struck once at its bar line and left to ring away as a piano's, in step with the transport; silence after them and while stopped.]]
}

-- Each bar's chord as MIDI notes, the bass first.
local bars = { { 48, 60, 64, 67 }, { 43, 59, 62, 67 }, { 45, 60, 64, 69 }, { 41, 60, 65, 69 } }
local secondsPerBar = 2.0
-- How fast a struck chord fades: to 1/e in this time.
local ringSeconds = 0.6
local rate = 48000
local frequencies = {}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_init (sampleRate)
  rate = sampleRate
  for b, notes in ipairs (bars) do
    frequencies[b] = {}
    for _, note in ipairs (notes) do
      table.insert (frequencies[b], 440.0 * 2.0 ^ ((note - 69) / 12.0))
    end
  end
end

-- Three partials a note, as a plain instrument has, from the transport's own
-- position, so every chord lies exactly on its bar. Struck once and left to
-- ring: by the bar's last beat it has faded by about 25 dB, and it must still
-- be heard as the chord, not as no chord.
function dsp_run (ins, outs, n_samples)
  local start = Session:transport_sample ()
  local rolling = Session:transport_rolling ()
  local left, right = outs[1]:array (), outs[2]:array ()
  for i = 1, n_samples do
    local v = 0.0
    local t = (start + i - 1) / rate
    local bar = math.floor (t / secondsPerBar)
    local chord = rolling and frequencies[bar + 1]
    if chord then
      local ring = math.exp (-(t - bar * secondsPerBar) / ringSeconds)
      for _, f in ipairs (chord) do
        local w = 2.0 * math.pi * f * t
        v = v + ring * (0.06 * math.sin (w) + 0.036 * math.sin (2.0 * w) + 0.022 * math.sin (3.0 * w))
      end
    end
    left[i] = v
    right[i] = v
  end
end
