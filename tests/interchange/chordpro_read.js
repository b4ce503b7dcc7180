// Reads a ChordPro file with the npm registry's chordsheetjs and prints what a
// song-sheet program sees, one line each: "meta <name> <value>" for the title,
// key, tempo and time, then "section <type> <label>" for each paragraph with
// chords and "chords <chord> <chord> ..." for its chords in order.
//
//   node chordpro_read.js FILE
const path = require('path');
const fs = require('fs');
const modules = process.env.QUILLANE_NODE_MODULES
  || path.join(process.env.HOME || '', '.cache', 'quillane', 'npm', 'node_modules');
const { ChordProParser } = require(path.join(modules, 'chordsheetjs'));

const song = new ChordProParser().parse(fs.readFileSync(process.argv[2], 'utf8'));

for (const name of ['title', 'key', 'tempo', 'time']) {
  const value = song.metadata.get(name);
  if (value !== undefined && value !== null) console.log(`meta ${name} ${value}`);
}

for (const paragraph of song.paragraphs) {
  const chords = [];
  let comment = null;
  for (const line of paragraph.lines) {
    for (const item of line.items) {
      if (item.chords) chords.push(item.chords);
      else if (item.name === 'comment') comment = item.value;
    }
  }
  if (chords.length === 0) continue;
  // A paragraph outside any environment takes its name from the comment before its bars.
  const label = paragraph.label !== null && paragraph.label !== undefined ? paragraph.label : (comment || '');
  console.log(`section ${paragraph.type} ${label}`);
  console.log(`chords ${chords.join(' ')}`);
}
for (const warning of song.warnings || []) console.log(`warning ${warning.message || warning}`);
