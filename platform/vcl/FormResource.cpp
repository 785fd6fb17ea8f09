// TCustomForm::ReadFormResource: the form's compiled resource read into it.
// Kept apart from Forms.cpp because the reader's EReadError and the stream
// error of the same name in Classes.h cannot meet in one file.
#include "FormReader.h"
#include "Forms.h"

void TCustomForm::ReadFormResource() {
  ReadComponentRes(ClassName(), this);
  if (OnCreate) OnCreate(this);
}
