// Client-Library connections and the context's debugging. Not available
// yet: every call fails as OpenClientInt.h describes.
#include "OpenClientInt.h"
#include "libct.h"

extern "C" {

CS_RETCODE ct_debug(CS_CONTEXT*, CS_CONNECTION*, CS_INT, CS_INT,
                    const CS_CHAR*, CS_INT) {
  OC_FAULT_POINT("ct_debug");
  return CS_FAIL;
}

CS_RETCODE ct_con_alloc(CS_CONTEXT*, CS_CONNECTION** connection) {
  if (connection) *connection = nullptr;
  OC_FAULT_POINT("ct_con_alloc");
  return CS_FAIL;
}

CS_RETCODE ct_con_drop(CS_CONNECTION*) {
  OC_FAULT_POINT("ct_con_drop");
  return CS_FAIL;
}

CS_RETCODE ct_con_props(CS_CONNECTION*, CS_INT, CS_INT, CS_VOID*, CS_INT,
                        CS_INT*) {
  OC_FAULT_POINT("ct_con_props");
  return CS_FAIL;
}

CS_RETCODE ct_connect(CS_CONNECTION*, const CS_CHAR*, CS_INT) {
  OC_FAULT_POINT("ct_connect");
  return CS_FAIL;
}

CS_RETCODE ct_close(CS_CONNECTION*, CS_INT) {
  OC_FAULT_POINT("ct_close");
  return CS_FAIL;
}

CS_RETCODE ct_diag(CS_CONNECTION*, CS_INT, CS_INT, CS_INT, CS_VOID*) {
  OC_FAULT_POINT("ct_diag");
  return CS_FAIL;
}

CS_RETCODE ct_options(CS_CONNECTION*, CS_INT, CS_INT, CS_VOID*, CS_INT,
                      CS_INT*) {
  OC_FAULT_POINT("ct_options");
  return CS_FAIL;
}

CS_RETCODE ct_cancel(CS_CONNECTION*, CS_COMMAND*, CS_INT) {
  OC_FAULT_POINT("ct_cancel");
  return CS_FAIL;
}

}  // extern "C"
