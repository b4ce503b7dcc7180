#include "QuillaneEditor.h"

void QuillaneEditor::setUpToolbar() {}
void QuillaneEditor::layOutToolbar() {}
void QuillaneEditor::toggleMode() {}
