#!/usr/bin/env python3
"""Checks the notes that Quillane saved in an Ardour session file against the
texts that the graphical check typed.

  gui_notes.py <file.ardour> TEXT...   fail unless the saved notes are exactly
                                       these text notes, in this order along the song
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_state  # noqa: E402


def main(path, texts):
    notes = sorted(session_state.notes_of(session_state.component_xml(path)))
    got = [(text, chord) for _, text, chord in notes]
    want = [(text, "0") for text in texts]
    if got != want:
        session_state.fail("%s: notes differ\n  want %r\n  got  %r" % (path, want, got))
    print("%s: %s" % (path, ", ".join("%r at %g" % (text, ppq) for ppq, text, _ in notes)))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2:])
