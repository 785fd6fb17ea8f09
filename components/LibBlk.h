/*
 * Bulk-Library: copying rows into a table (CS_BLK_IN) or out of it
 * (CS_BLK_OUT) over an open connection, through one descriptor per copy.
 * Implemented by libblk, which builds on libct and libcs.
 *
 * Plain C. Usage errors make a call return CS_FAIL and are reported as
 * client messages on the descriptor's connection, as Client-Library does.
 *
 * A copy holds its connection from blk_init until blk_done ends it with
 * CS_BLK_ALL or CS_BLK_CANCEL. A copy in needs a login with CS_BULK_LOGIN;
 * each value is converted to its column's datatype, a row the server
 * refuses fails its blk_rowxfer with the server's message, and each
 * CS_BLK_BATCH commits the rows sent since the last one.
 */
#ifndef CTLIB_LIBBLK_H
#define CTLIB_LIBBLK_H

#include "libct.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A descriptor on an open connection with nothing pending
 * (BLK_VERSION_100). */
CS_RETCODE blk_alloc(CS_CONNECTION *connection, CS_INT version,
                     CS_BLKDESC **blkdesc);
CS_RETCODE blk_drop(CS_BLKDESC *blkdesc);

/* Starts a copy of `tablename` (length or CS_NULLTERM) in `direction`. */
CS_RETCODE blk_init(CS_BLKDESC *blkdesc, CS_INT direction,
                    const CS_CHAR *tablename, CS_INT tnamelen);

/* Column `colnum` (from 1) of the table: name, datatype, lengths, status. */
CS_RETCODE blk_describe(CS_BLKDESC *blkdesc, CS_INT colnum,
                        CS_DATAFMT *datafmt);

/* Binds a program variable to a column; later transfers read or write
 * buf, *datalen and *indicator at these addresses. */
CS_RETCODE blk_bind(CS_BLKDESC *blkdesc, CS_INT colnum, CS_DATAFMT *datafmt,
                    CS_VOID *buf, CS_INT *datalen, CS_SMALLINT *indicator);

/* Moves one row: sends the bound values (copy-in) or fills the bound
 * variables (copy-out; CS_END_DATA when no row is left). */
CS_RETCODE blk_rowxfer(CS_BLKDESC *blkdesc);

/* Copy out: the values of the text and image columns bound with a null
 * buf, which blk_rowxfer does not place (it returns CS_BLK_HAS_TEXT, and
 * sets such a column's length variable to the value's whole length and
 * its indicator to -1 for NULL, 0 otherwise). Each call copies the next at
 * most `buflen` bytes of the current such column, in column order, into
 * `buffer` and their count into *outlen: CS_SUCCEED while the column has
 * more, CS_END_DATA with its last bytes (the next call goes on with the
 * next such column). Values go whole, whatever the connection's text size. */
CS_RETCODE blk_textxfer(CS_BLKDESC *blkdesc, CS_BYTE *buffer, CS_INT buflen,
                        CS_INT *outlen);

/* CS_BLK_BATCH commits the rows sent since the last commit, CS_BLK_ALL ends
 * the copy, CS_BLK_CANCEL abandons it; *outrow receives the rows handled. */
CS_RETCODE blk_done(CS_BLKDESC *blkdesc, CS_INT type, CS_INT *outrow);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_LIBBLK_H */
