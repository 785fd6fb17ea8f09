// The Bulk-Library's work as Client-Library carries it out: libblk's
// published calls (BlkCopy.cpp) hand each call to these routines in libct,
// which hold the connections, their storage sessions and the engine's
// bulk copy (server/executor/BulkCopy.h). The descriptor's structure stays
// private to libct.
//
// Relies on SybType.h for the handles and record layouts.
#pragma once

#include "SybType.h"

struct oc_connection;

namespace oc::bulk {

CS_RETCODE Alloc(CS_CONNECTION* connection, CS_INT version, CS_BLKDESC** blkdesc);
CS_RETCODE Drop(CS_BLKDESC* blkdesc);
CS_RETCODE Init(CS_BLKDESC* blkdesc, CS_INT direction, const CS_CHAR* table, CS_INT tnamelen);
CS_RETCODE Describe(CS_BLKDESC* blkdesc, CS_INT colnum, CS_DATAFMT* datafmt);
CS_RETCODE Bind(CS_BLKDESC* blkdesc, CS_INT colnum, CS_DATAFMT* datafmt, CS_VOID* buf,
                CS_INT* datalen, CS_SMALLINT* indicator);
CS_RETCODE RowXfer(CS_BLKDESC* blkdesc);
CS_RETCODE TextXfer(CS_BLKDESC* blkdesc, CS_BYTE* buffer, CS_INT buflen, CS_INT* outlen);
CS_RETCODE Done(CS_BLKDESC* blkdesc, CS_INT type, CS_INT* outrow);

// ct_cancel(CS_CANCEL_ALL) on a connection: a copy holding it ends, the
// rows of its open batch abandoned.
void CancelOnConnection(CS_CONNECTION* connection);

// The connection closes: every copy on it ends, the rows of its open batch
// rolled back and its statement finalized while the session still exists.
// A later call on the descriptor reports that the connection was closed.
// Called with no lock held.
void EndCopiesOf(const oc_connection* connection);

}  // namespace oc::bulk
