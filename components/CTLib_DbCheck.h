// Looking a connection up by its component name, and the check that callers
// make before they use what the lookup found.
#pragma once

#include "CTlib_Components.h"

// The first entry of DatabaseList, in registry order, whose component name
// equals Name exactly (case counts), or null. Name is cut to 30 characters
// first. Callers look the connection up at every use and keep no reference.
TComponent* FindDatabase(const CTObjectname& Name);

// Raises EDatabaseError "DBName not specified" for an empty or blank name,
// else "Could not find CTLibDatabase component named " followed by the name
// when FindDatabase finds none.
void CheckDbName(const CTObjectname& DbName);
