// ShowMessage: a message box with the application's title and an OK button.
#include "Dialogs.h"

#include "Forms.h"
#include "WinApi.h"

void ShowMessage(const String& text) {
  MessageBoxA(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
}
