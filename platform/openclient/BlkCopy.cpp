// Bulk-Library copies. Not available yet: every call fails as
// OpenClientInt.h describes.
#include "LibBlk.h"
#include "OpenClientInt.h"

extern "C" {

CS_RETCODE blk_alloc(CS_CONNECTION*, CS_INT, CS_BLKDESC** blkdesc) {
  if (blkdesc) *blkdesc = nullptr;
  OC_FAULT_POINT("blk_alloc");
  return CS_FAIL;
}

CS_RETCODE blk_drop(CS_BLKDESC*) {
  OC_FAULT_POINT("blk_drop");
  return CS_FAIL;
}

CS_RETCODE blk_init(CS_BLKDESC*, CS_INT, const CS_CHAR*, CS_INT) {
  OC_FAULT_POINT("blk_init");
  return CS_FAIL;
}

CS_RETCODE blk_describe(CS_BLKDESC*, CS_INT, CS_DATAFMT*) {
  OC_FAULT_POINT("blk_describe");
  return CS_FAIL;
}

CS_RETCODE blk_bind(CS_BLKDESC*, CS_INT, CS_DATAFMT*, CS_VOID*, CS_INT*,
                    CS_SMALLINT*) {
  OC_FAULT_POINT("blk_bind");
  return CS_FAIL;
}

CS_RETCODE blk_rowxfer(CS_BLKDESC*) {
  OC_FAULT_POINT("blk_rowxfer");
  return CS_FAIL;
}

CS_RETCODE blk_done(CS_BLKDESC*, CS_INT, CS_INT* outrow) {
  if (outrow) *outrow = 0;
  OC_FAULT_POINT("blk_done");
  return CS_FAIL;
}

}  // extern "C"
