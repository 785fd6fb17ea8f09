// The check that callers make before they use the connection FindDatabase
// (CTLibDatabase.h) finds by name.
#pragma once

#include "CTlib_Components.h"

// Raises EDatabaseError "DBName not specified" for an empty or blank name,
// else "Could not find CTLibDatabase component named " followed by the name
// when FindDatabase finds none.
void CheckDbName(const CTObjectname& DbName);
