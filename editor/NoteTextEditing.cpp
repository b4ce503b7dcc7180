#include "QuillaneEditor.h"

void QuillaneEditor::addNoteAt (double) {}
void QuillaneEditor::beginEditingNote (int, bool) {}
void QuillaneEditor::finishEditing (bool) {}
void QuillaneEditor::placeNoteTextEditor() {}
