// Reads chord symbols with the npm registry's chord-symbol parser and prints, as a
// JSON array in the same order, what it finds in each: the pitch classes of its
// tones, its root and its bass (C = 0), or the parser's error. The symbols come as
// a JSON array in a file.
//
//   node chord_tones.js SYMBOLS.json
const path = require('path');
const fs = require('fs');
const modules = process.env.QUILLANE_NODE_MODULES
  || path.join(process.env.HOME || '', '.cache', 'quillane', 'npm', 'node_modules');
const { chordParserFactory } = require(path.join(modules, 'chord-symbol', 'lib', 'chord-symbol.js'));

const letters = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };
const pitchClass = (name) => {
  let pc = letters[name[0]];
  for (const accidental of name.slice(1)) pc += accidental === '#' ? 1 : accidental === 'b' ? -1 : 0;
  return ((pc % 12) + 12) % 12;
};

const parse = chordParserFactory();
const result = [];

for (const symbol of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) {
  const chord = parse(symbol);

  if (chord.error) {
    result.push({ symbol, error: chord.error.map((e) => e.type).join(', ') });
    continue;
  }

  const root = pitchClass(chord.normalized.rootNote);
  const tones = [...new Set(chord.normalized.semitones.map((s) => (root + s) % 12))].sort((a, b) => a - b);
  const bass = chord.normalized.bassNote ? pitchClass(chord.normalized.bassNote) : root;
  result.push({ symbol, root, bass, tones });
}

console.log(JSON.stringify(result));
