// FindDatabase and CheckDbName.
#include "CTLib_DbCheck.h"

#include "Component.h"

TComponent* FindDatabase(const CTObjectname& Name) {
  return DatabaseList().FindFirst([&](const TComponent& db) { return db.Name() == Name.str(); });
}

void CheckDbName(const CTObjectname& DbName) {
  if (Trim(DbName.str()).empty()) DatabaseError("DBName not specified");
  if (!FindDatabase(DbName)) DatabaseError("Could not find CTLibDatabase component named " + DbName);
}
