#!/usr/bin/env node
// Chords of a WAV file by Essentia's own chord detection (essentia.js, its WASM
// build), as a published recogniser to set beside ours: frames, a Blackman-Harris
// window, the spectrum, its peaks, a 36-bin HPCP tuned to the rendering's own
// reference frequency, then ChordsDetectionBeats between the given beat times.
//
//   NODE_PATH=.../node_modules node essentia_chords.js SONG.wav BEATS.txt
//
// BEATS.txt holds one beat time in seconds a line. Prints "SECONDS LABEL" for every
// beat, with Essentia's labels as it gives them ("C", "A#m", "N").
"use strict";
const fs = require("fs");
const { Essentia, EssentiaWASM } = require("essentia.js");

function readWav(path) {
  const b = fs.readFileSync(path);
  if (b.toString("ascii", 0, 4) !== "RIFF" || b.toString("ascii", 8, 12) !== "WAVE")
    throw new Error(`${path}: not a WAV file`);
  let format = null, data = null;
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString("ascii", at, at + 4), size = b.readUInt32LE(at + 4), body = at + 8;
    if (id === "fmt ") {
      let tag = b.readUInt16LE(body);
      if (tag === 0xfffe) tag = b.readUInt16LE(body + 24); // WAVE_FORMAT_EXTENSIBLE: the sub-format
      format = { tag, channels: b.readUInt16LE(body + 2), rate: b.readUInt32LE(body + 4), bits: b.readUInt16LE(body + 14) };
    } else if (id === "data") {
      data = b.subarray(body, Math.min(b.length, body + size));
    }
    at = body + size + (size & 1);
  }
  if (!format || !data) throw new Error(`${path}: no format or data chunk`);
  const { tag, channels, bits } = format, width = bits / 8, frames = Math.floor(data.length / (width * channels));
  const read = tag === 3 && bits === 32 ? (o) => data.readFloatLE(o)
    : bits === 16 ? (o) => data.readInt16LE(o) / 32768
    : bits === 24 ? (o) => data.readIntLE(o, 3) / 8388608
    : bits === 32 ? (o) => data.readInt32LE(o) / 2147483648 : null;
  if (!read || (tag !== 1 && tag !== 3)) throw new Error(`${path}: unsupported sample format ${tag}/${bits}`);
  const mono = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) {
    let sum = 0;
    for (let c = 0; c < channels; ++c) sum += read((i * channels + c) * width);
    mono[i] = sum / channels;
  }
  return { samples: mono, rate: format.rate };
}

function main() {
  const [wavPath, beatsPath] = process.argv.slice(2);
  if (!wavPath || !beatsPath) {
    console.error("usage: essentia_chords.js SONG.wav BEATS.txt");
    process.exit(2);
  }
  const { samples, rate } = readWav(wavPath);
  const beats = fs.readFileSync(beatsPath, "utf8").split(/\s+/).filter((s) => s !== "").map(Number);
  const essentia = new Essentia(EssentiaWASM);
  const frameSize = 4096, hopSize = 2048;

  // The peaks of every frame, kept to tune the HPCP before it is computed.
  const peaks = [], tunings = [];
  for (let start = 0; start + frameSize <= samples.length; start += hopSize) {
    const slice = samples.subarray(start, start + frameSize);
    // SpectralPeaks refuses a spectrum of digital silence.
    if (!slice.some((v) => Math.abs(v) > 1e-7)) {
      peaks.push({ frequencies: new Float32Array(0), magnitudes: new Float32Array(0) });
      continue;
    }
    const frame = essentia.arrayToVector(slice);
    const windowed = essentia.Windowing(frame, true, frameSize, "blackmanharris62").frame;
    const spectrum = essentia.Spectrum(windowed, frameSize).spectrum;
    const p = essentia.SpectralPeaks(spectrum, 0.00001, 5000, 100, 40, "magnitude", rate);
    // vectorToArray refuses an empty vector: a frame of noise may have no peak.
    const empty = p.frequencies.size() === 0;
    const frequencies = empty ? new Float32Array(0) : essentia.vectorToArray(p.frequencies);
    const magnitudes = empty ? new Float32Array(0) : essentia.vectorToArray(p.magnitudes);
    peaks.push({ frequencies, magnitudes });
    if (frequencies.length > 0) {
      const t = essentia.TuningFrequency(p.frequencies, p.magnitudes);
      if (t.tuningFrequency > 0) tunings.push(t.tuningFrequency);
    }
    for (const v of [frame, windowed, spectrum, p.frequencies, p.magnitudes]) v.delete();
  }
  // The frames' estimates wrap at a semitone (-35 cents comes out as +65 too): their
  // mean is taken on the circle of one semitone.
  let sin = 0, cos = 0;
  for (const t of tunings) {
    const angle = (2 * Math.PI * 12 * Math.log2(t / 440));
    sin += Math.sin(angle);
    cos += Math.cos(angle);
  }
  const reference = tunings.length > 0 ? 440 * Math.pow(2, Math.atan2(sin, cos) / (2 * Math.PI) / 12) : 440;

  const hpcps = new EssentiaWASM.VectorVectorFloat();
  const silence = essentia.arrayToVector(new Float32Array(36));
  for (const { frequencies, magnitudes } of peaks) {
    // HPCP refuses a frame without peaks: silence has no pitch class.
    if (frequencies.length === 0) {
      hpcps.push_back(silence);
      continue;
    }
    const f = essentia.arrayToVector(frequencies), m = essentia.arrayToVector(magnitudes);
    const h = essentia.HPCP(f, m, true, 500, 8, 5000, false, 40, true, "unitMax", reference, rate, 36, "cosine", 0.5).hpcp;
    hpcps.push_back(h);
    for (const v of [f, m, h]) v.delete();
  }

  const ticks = essentia.arrayToVector(Float32Array.from(beats));
  const found = essentia.ChordsDetectionBeats(hpcps, ticks, "interbeat_median", hopSize, rate);
  const labels = [];
  // A segment without any pitch class comes back with strength -1: Essentia's "N".
  for (let i = 0; i < found.chords.size(); ++i) labels.push(found.strength.get(i) < 0 ? "N" : found.chords.get(i));
  process.stdout.write(labels.map((label, i) => `${beats[i].toFixed(6)} ${label}`).join("\n") + (labels.length ? "\n" : ""));
}

try {
  main();
} catch (error) {
  // The WASM build throws bare strings; keep the message short and the exit code honest.
  console.error(`essentia_chords.js: ${String(error && error.message ? error.message : error).slice(0, 500)}`);
  process.exit(1);
}
