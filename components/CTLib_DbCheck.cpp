// CheckDbName.
#include "CTLib_DbCheck.h"

#include "CTLibDatabase.h"

void CheckDbName(const CTObjectname& DbName) {
  if (Trim(DbName.str()).empty()) DatabaseError("DBName not specified");
  if (!FindDatabase(DbName)) DatabaseError("Could not find CTLibDatabase component named " + DbName);
}
