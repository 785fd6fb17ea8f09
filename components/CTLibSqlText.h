// How the components put text into the SQL they send.
//
// The rule every component follows: SQL text is built only from the
// component's own fixed words and from
//  - names (databases, tables, columns, procedures) that pass IsServerName,
//    or that go in as DelimitedName;
//  - values as command parameters, or as QuotedLiteral (single quotes
//    doubled).
// A property or a user's entry is never pasted into SQL as it stands: a
// name that is neither checked nor delimited could carry a second statement.
// A check that fails sends nothing and fails as the component's send does.
#pragma once

#include "SysUtils.h"

// True when Name is a regular server identifier of at most 30 bytes: a
// letter (or a byte of a multi-byte character) or "_" first, then letters,
// digits, "_", "$", "#" and "@". Such a name can be sent as it stands.
bool IsServerName(const String& Name);

// Name between square brackets with each "]" doubled: read by the server
// as one identifier whatever it holds.
String DelimitedName(const String& Name);

// Value between single quotes with each single quote doubled.
String QuotedLiteral(const String& Value);

// Name as it stands when the server reads it as one plain identifier (its
// own name characters, no reserved word), else as DelimitedName: the form
// of every name a generated statement carries.
String SqlIdentifier(const String& Name);
