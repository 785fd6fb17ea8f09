// The system tables of both dialects: sysobjects, syscolumns, sysindexes,
// syscomments, sysusers, systypes, syssegments and (in master)
// sysdatabases, and the other dialect's SYSTABLE, SYSCOLUMN, SYSINDEX and
// SYSIXCOL.
//
// Each is a SELECT over the catalogue tables of its database (Catalog.h),
// written here once, which the binder reads as a derived table. They are
// views in the SQL sense rather than tables of their own: the catalogue
// tables stay the one record of what exists, so no statement that creates,
// alters or drops an object has two records to keep in step, and a database
// file written before these tables existed shows them at once. A change
// through one is refused by the executor (message 259).
//
// Relies on the catalogue and SQLite's SQL dialect.
#pragma once

#include <optional>

#include "catalog/Catalog.h"

namespace server::catalog {

// The system table called `name` in the database whose catalogue is in
// `schema`, with its columns and the SQL of its rows; `masterSchema` is
// where master's database list is attached, or empty when `schema` is not
// master's (sysdatabases exists in master only). Names of the server's own
// tables match exactly, those of the other dialect without regard to case.
std::optional<TableInfo> SystemTable(const String& name, const String& schema, const String& masterSchema);
// The same by object id.
std::optional<TableInfo> SystemTableById(int id, const String& schema, const String& masterSchema);
// True for the name of a system table of either dialect.
bool IsSystemTableName(const String& name);

}  // namespace server::catalog
