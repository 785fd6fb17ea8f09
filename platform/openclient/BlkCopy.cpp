// Bulk-Library's published calls. Each passes its fault point and hands
// the call to the bulk copy that Client-Library carries out (BulkInt.h).
#include "BulkInt.h"
#include "LibBlk.h"
#include "OpenClientInt.h"

extern "C" {

// The output pointer is cleared before the fault point, so any path that does not go on to set a
// descriptor leaves the caller holding null rather than a stale value.
CS_RETCODE blk_alloc(CS_CONNECTION* connection, CS_INT version, CS_BLKDESC** blkdesc) {
  if (blkdesc) *blkdesc = nullptr;
  OC_FAULT_POINT("blk_alloc");
  return oc::bulk::Alloc(connection, version, blkdesc);
}

CS_RETCODE blk_drop(CS_BLKDESC* blkdesc) {
  OC_FAULT_POINT("blk_drop");
  return oc::bulk::Drop(blkdesc);
}

// The name and its length are passed on unchanged; reading the text and checking its length is
// left to oc::bulk::Init.
CS_RETCODE blk_init(CS_BLKDESC* blkdesc, CS_INT direction, const CS_CHAR* tablename,
                    CS_INT tnamelen) {
  OC_FAULT_POINT("blk_init");
  return oc::bulk::Init(blkdesc, direction, tablename, tnamelen);
}

CS_RETCODE blk_describe(CS_BLKDESC* blkdesc, CS_INT colnum, CS_DATAFMT* datafmt) {
  OC_FAULT_POINT("blk_describe");
  return oc::bulk::Describe(blkdesc, colnum, datafmt);
}

CS_RETCODE blk_bind(CS_BLKDESC* blkdesc, CS_INT colnum, CS_DATAFMT* datafmt, CS_VOID* buf,
                    CS_INT* datalen, CS_SMALLINT* indicator) {
  OC_FAULT_POINT("blk_bind");
  return oc::bulk::Bind(blkdesc, colnum, datafmt, buf, datalen, indicator);
}

CS_RETCODE blk_rowxfer(CS_BLKDESC* blkdesc) {
  OC_FAULT_POINT("blk_rowxfer");
  return oc::bulk::RowXfer(blkdesc);
}

// *outlen starts at zero ahead of the fault point, so a call that stops early reports no bytes
// moved.
CS_RETCODE blk_textxfer(CS_BLKDESC* blkdesc, CS_BYTE* buffer, CS_INT buflen, CS_INT* outlen) {
  if (outlen) *outlen = 0;
  OC_FAULT_POINT("blk_textxfer");
  return oc::bulk::TextXfer(blkdesc, buffer, buflen, outlen);
}

// *outrow starts at zero for the same reason: a call that stops before the copy ends counts no
// rows.
CS_RETCODE blk_done(CS_BLKDESC* blkdesc, CS_INT type, CS_INT* outrow) {
  if (outrow) *outrow = 0;
  OC_FAULT_POINT("blk_done");
  return oc::bulk::Done(blkdesc, type, outrow);
}

}  // extern "C"
