// The platform's simple message dialogs, shown through the message-box seam
// of the win layer. Relies on Forms.h for the application's title.
#pragma once

#include "SysUtils.h"

// Shows `text` with an OK button under the application's title and waits
// until it is closed.
void ShowMessage(const String& text);
