/*
 * Client-Library: initialisation on a CS-Library context, context-level
 * callbacks and settings, connections with their properties, options and
 * inline diagnostics, and commands with their results. Implemented by libct,
 * which builds on libcs.
 *
 * Plain C. Usage errors (a bad argument, an unknown property, a call out of
 * order, a buffer too small) make a call return CS_FAIL and are reported as
 * client messages: to the connection's queue in inline-diagnostic mode, else
 * to the CS_CLIENTMSG_CB handler of the connection or its context. Text
 * arguments carry a length or CS_NULLTERM; read-only ones are const.
 */
#ifndef CTLIB_LIBCT_H
#define CTLIB_LIBCT_H

#include "Libcs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Context level ---------------------------------------------------- */

/* Initialises Client-Library on a context for `version` (CS_VERSION_100).
 * Calling it again with the same version succeeds and changes nothing. */
CS_RETCODE ct_init(CS_CONTEXT *context, CS_INT version);

/* Ends Client-Library on a context (option CS_UNUSED, or CS_FORCE_EXIT to
 * close open connections first) and forgets its callbacks. */
CS_RETCODE ct_exit(CS_CONTEXT *context, CS_INT option);

/* Installs (CS_SET; func is the handler or NULL to remove it) or reads
 * (CS_GET; func points to where the handler is stored) a callback of type
 * CS_SERVERMSG_CB, CS_CLIENTMSG_CB or CS_COMPLETION_CB, on the connection
 * when one is given, else on the context. */
CS_RETCODE ct_callback(CS_CONTEXT *context, CS_CONNECTION *connection,
                       CS_INT action, CS_INT type, CS_VOID *func);

/* Context settings, with CS_SET or CS_GET:
 *   CS_TIMEOUT, CS_MAX_CONNECT: a CS_INT in *buffer, above 0; buflen unused.
 *   CS_IFILE: the interfaces file name as text (buflen its length or
 *     CS_NULLTERM); until one is set it reads as the value of SYBASE
 *     followed by "\INI\SQL.INI".
 *   CS_VER_STRING: read only; the library's version text.
 * A text read is copied with a terminating zero and *outlen is its length;
 * a buffer too small fails with *outlen = the size needed, terminator
 * included. */
CS_RETCODE ct_config(CS_CONTEXT *context, CS_INT action, CS_INT property,
                     CS_VOID *buffer, CS_INT buflen, CS_INT *outlen);

/* Debug flags and files of a context or connection. */
CS_RETCODE ct_debug(CS_CONTEXT *context, CS_CONNECTION *connection,
                    CS_INT operation, CS_INT flag, const CS_CHAR *filename,
                    CS_INT fnamelen);

/* ---- Connections ------------------------------------------------------ */

CS_RETCODE ct_con_alloc(CS_CONTEXT *context, CS_CONNECTION **connection);
CS_RETCODE ct_con_drop(CS_CONNECTION *connection);
CS_RETCODE ct_con_props(CS_CONNECTION *connection, CS_INT action,
                        CS_INT property, CS_VOID *buffer, CS_INT buflen,
                        CS_INT *outlen);
CS_RETCODE ct_connect(CS_CONNECTION *connection, const CS_CHAR *server_name,
                      CS_INT snamelen);
CS_RETCODE ct_close(CS_CONNECTION *connection, CS_INT option);
CS_RETCODE ct_diag(CS_CONNECTION *connection, CS_INT operation, CS_INT type,
                   CS_INT index, CS_VOID *buffer);
CS_RETCODE ct_options(CS_CONNECTION *connection, CS_INT action, CS_INT option,
                      CS_VOID *param, CS_INT paramlen, CS_INT *outlen);
CS_RETCODE ct_cancel(CS_CONNECTION *connection, CS_COMMAND *cmd, CS_INT type);

/* ---- Commands --------------------------------------------------------- */

CS_RETCODE ct_cmd_alloc(CS_CONNECTION *connection, CS_COMMAND **cmdptr);
CS_RETCODE ct_cmd_drop(CS_COMMAND *cmd);
/* Reads (CS_GET) a cursor property of the command: CS_CUR_STATUS (a
 * CS_INT of CS_CURSTAT_ bits, CS_CURSTAT_NONE without a cursor), CS_CUR_NAME
 * (text), CS_CUR_ID and CS_CUR_ROWCOUNT (CS_INT); the last three fail when
 * the command has no cursor. */
CS_RETCODE ct_cmd_props(CS_COMMAND *cmd, CS_INT action, CS_INT property,
                        CS_VOID *buffer, CS_INT buflen, CS_INT *outlen);
CS_RETCODE ct_command(CS_COMMAND *cmd, CS_INT type, const CS_CHAR *buffer,
                      CS_INT buflen, CS_INT option);
/* Adds a cursor request to the command, sent with the next ct_send:
 * CS_CURSOR_DECLARE (name, text; CS_READ_ONLY, CS_FOR_UPDATE or CS_UNUSED),
 * CS_CURSOR_OPTION, CS_CURSOR_ROWS (option = rows per exchange),
 * CS_CURSOR_OPEN (its rows come as a CS_CURSOR_RESULT), CS_CURSOR_CLOSE
 * (CS_UNUSED keeps it for a reopen, CS_DEALLOC frees it) and
 * CS_CURSOR_DEALLOC. A cursor belongs to its command; between its fetches
 * other commands run on the connection. */
CS_RETCODE ct_cursor(CS_COMMAND *cmd, CS_INT type, const CS_CHAR *name,
                     CS_INT namelen, const CS_CHAR *text, CS_INT tlen,
                     CS_INT option);
/* A dynamic statement under identifier `id`, sent with the next ct_send:
 * CS_PREPARE (buffer: the text, positional `?` placeholders), CS_EXECUTE
 * (values follow with ct_param), CS_CURSOR_DECLARE (buffer: the cursor
 * name) and CS_DEALLOC. Prepared statements belong to the connection. */
CS_RETCODE ct_dynamic(CS_COMMAND *cmd, CS_INT type, const CS_CHAR *id,
                      CS_INT idlen, const CS_CHAR *buffer, CS_INT buflen);
/* The next `?` value of the request just added (CS_EXECUTE, a cursor
 * declare or open): datafmt->datatype and status (CS_INPUTVALUE, CS_RETURN),
 * `datalen` bytes of `data` (CS_NULLTERM for text), indicator -1 for NULL.
 * ct_setparam takes the same through pointers, read when it is called. */
CS_RETCODE ct_param(CS_COMMAND *cmd, const CS_DATAFMT *datafmt,
                    const CS_VOID *data, CS_INT datalen,
                    CS_SMALLINT indicator);
CS_RETCODE ct_setparam(CS_COMMAND *cmd, const CS_DATAFMT *datafmt,
                       CS_VOID *data, CS_INT *datalenp, CS_SMALLINT *indp);
CS_RETCODE ct_send(CS_COMMAND *cmd);

/* ---- Results ---------------------------------------------------------- */

CS_RETCODE ct_results(CS_COMMAND *cmd, CS_INT *result_type);
CS_RETCODE ct_res_info(CS_COMMAND *cmd, CS_INT type, CS_VOID *buffer,
                       CS_INT buflen, CS_INT *outlen);
CS_RETCODE ct_describe(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *datafmt);
CS_RETCODE ct_bind(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *datafmt,
                   CS_VOID *buffer, CS_INT *copied, CS_SMALLINT *indicator);
CS_RETCODE ct_fetch(CS_COMMAND *cmd, CS_INT type, CS_INT offset,
                    CS_INT option, CS_INT *rows_read);
CS_RETCODE ct_get_data(CS_COMMAND *cmd, CS_INT item, CS_VOID *buffer,
                       CS_INT buflen, CS_INT *outlen);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_LIBCT_H */
