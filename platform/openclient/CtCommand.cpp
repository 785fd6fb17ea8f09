// Client-Library commands and their results. Not available yet: every call
// fails as OpenClientInt.h describes. The command handles themselves
// (ct_cmd_alloc, ct_cmd_drop) live with the connections, in CtConnection.cpp.
#include "OpenClientInt.h"
#include "libct.h"

extern "C" {

CS_RETCODE ct_cmd_props(CS_COMMAND*, CS_INT, CS_INT, CS_VOID*, CS_INT,
                        CS_INT*) {
  OC_FAULT_POINT("ct_cmd_props");
  return CS_FAIL;
}

CS_RETCODE ct_command(CS_COMMAND*, CS_INT, const CS_CHAR*, CS_INT, CS_INT) {
  OC_FAULT_POINT("ct_command");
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

CS_RETCODE ct_send(CS_COMMAND*) {
  OC_FAULT_POINT("ct_send");
  return CS_FAIL;
}

CS_RETCODE ct_results(CS_COMMAND*, CS_INT*) {
  OC_FAULT_POINT("ct_results");
  return CS_FAIL;
}

CS_RETCODE ct_res_info(CS_COMMAND*, CS_INT, CS_VOID*, CS_INT, CS_INT*) {
  OC_FAULT_POINT("ct_res_info");
  return CS_FAIL;
}

CS_RETCODE ct_describe(CS_COMMAND*, CS_INT, CS_DATAFMT*) {
  OC_FAULT_POINT("ct_describe");
  return CS_FAIL;
}

CS_RETCODE ct_bind(CS_COMMAND*, CS_INT, CS_DATAFMT*, CS_VOID*, CS_INT*,
                   CS_SMALLINT*) {
  OC_FAULT_POINT("ct_bind");
  return CS_FAIL;
}

CS_RETCODE ct_fetch(CS_COMMAND*, CS_INT, CS_INT, CS_INT, CS_INT* rows_read) {
  if (rows_read) *rows_read = 0;
  OC_FAULT_POINT("ct_fetch");
  return CS_FAIL;
}

CS_RETCODE ct_get_data(CS_COMMAND*, CS_INT, CS_VOID*, CS_INT, CS_INT* outlen) {
  if (outlen) *outlen = 0;
  OC_FAULT_POINT("ct_get_data");
  return CS_FAIL;
}

}  // extern "C"
