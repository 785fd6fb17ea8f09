// CheckDbName: the check a component makes of its DbName before it uses
// the connection of that name, so that a missing or unknown name fails with
// a clear EDatabaseError rather than a null connection. Relies on
// FindDatabase, which looks the name up in DatabaseList.
#include "CTLib_DbCheck.h"

#include "CTLibDatabase.h"

void CheckDbName(const CTObjectname& DbName) {
  if (Trim(DbName.str()).empty()) DatabaseError("DBName not specified");
  if (!FindDatabase(DbName)) DatabaseError("Could not find CTLibDatabase component named " + DbName);
}
