// The binder's private helpers, shared by its units: the failure of a
// statement's binding with the server's message, and the test for a bound
// parameter.
//
// Relies on the binder's public declarations.
#pragma once

#include "binder/Binder.h"

namespace server::binder {

// Throws the BindError with the server's message `number` at `line`.
[[noreturn]] void Fail(int number, int line, String text, bool unknownObject = false, int severity = 16);

// True when `sql` is just one bound parameter, "?n".
bool IsParamRef(const String& sql);

}  // namespace server::binder
