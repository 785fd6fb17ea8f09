// The server's reading of names, offered to clients (OpenClientNames.h):
// the parser's own identifier rule, so that a name the client sends as it
// stands is read by the server as the same single name.
#include "OpenClientNames.h"

#include "parser/Lexer.h"

extern "C" int oc_plain_name(const char* name) { return name && tsql::IsPlainIdentifier(name) ? 1 : 0; }
