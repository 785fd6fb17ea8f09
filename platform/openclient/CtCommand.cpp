// Client-Library's command calls that are not available yet: command
// properties, cursors, dynamic statements and parameters. Each fails as
// OpenClientInt.h describes. The command handles (ct_cmd_alloc,
// ct_cmd_drop) live with the connections, in CtConnection.cpp; language
// commands and their results in CtResults.cpp.
#include "OpenClientInt.h"
#include "libct.h"

extern "C" {

CS_RETCODE ct_cmd_props(CS_COMMAND*, CS_INT, CS_INT, CS_VOID*, CS_INT,
                        CS_INT*) {
  OC_FAULT_POINT("ct_cmd_props");
  return CS_FAIL;
}

CS_RETCODE ct_cursor(CS_COMMAND*, CS_INT, const CS_CHAR*, CS_INT,
                     const CS_CHAR*, CS_INT, CS_INT) {
  OC_FAULT_POINT("ct_cursor");
  return CS_FAIL;
}

CS_RETCODE ct_dynamic(CS_COMMAND*, CS_INT, const CS_CHAR*, CS_INT,
                      const CS_CHAR*, CS_INT) {
  OC_FAULT_POINT("ct_dynamic");
  return CS_FAIL;
}

CS_RETCODE ct_param(CS_COMMAND*, const CS_DATAFMT*, const CS_VOID*, CS_INT,
                    CS_SMALLINT) {
  OC_FAULT_POINT("ct_param");
  return CS_FAIL;
}

CS_RETCODE ct_setparam(CS_COMMAND*, const CS_DATAFMT*, CS_VOID*, CS_INT*,
                       CS_SMALLINT*) {
  OC_FAULT_POINT("ct_setparam");
  return CS_FAIL;
}

}  // extern "C"
