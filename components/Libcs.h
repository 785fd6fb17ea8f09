/*
 * CS-Library: the context every other library call works in, its locales,
 * its CS-Library message handler and the conversion of values between the
 * server datatypes. Implemented by libcs.
 *
 * Plain C, like SybType.h which it includes. Text arguments are 8-bit text
 * with an explicit length or CS_NULLTERM; arguments that are only read are
 * const, which every caller of the published interface can pass. A call returns CS_SUCCEED or
 * CS_FAIL; a failure caused by the caller (a bad argument, an unknown
 * property or name, a buffer too small) is also reported as a client
 * message to the context's CS_MESSAGE_CB handler when one is installed.
 */
#ifndef CTLIB_LIBCS_H
#define CTLIB_LIBCS_H

#include "SybType.h"

/* The four parts of a client-message number: bits 24-31 the layer that
 * reports, 16-23 the origin of the fault, 8-15 the severity, 0-7 the number
 * of the message within its layer. */
#define CS_LAYER(msgnumber) ((CS_INT)((((CS_UINT)(msgnumber)) >> 24) & 0xff))
#define CS_ORIGIN(msgnumber) ((CS_INT)((((CS_UINT)(msgnumber)) >> 16) & 0xff))
#define CS_SEVERITY(msgnumber) ((CS_INT)((((CS_UINT)(msgnumber)) >> 8) & 0xff))
#define CS_NUMBER(msgnumber) ((CS_INT)(((CS_UINT)(msgnumber)) & 0xff))

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates a context for behaviour level `version` (CS_VERSION_100). */
CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT **outptr);

/* Frees a context. Fails while Client-Library is still initialised on it
 * (ct_exit first) or while locales allocated on it remain. */
CS_RETCODE cs_ctx_drop(CS_CONTEXT *context);

/* Context properties: CS_MESSAGE_CB (CS_SET passes the handler, a
 * CS_CSLIBMSG_FUNC, as the buffer; CS_GET stores it where the buffer
 * points). */
CS_RETCODE cs_config(CS_CONTEXT *context, CS_INT action, CS_INT property,
                     CS_VOID *buffer, CS_INT buflen, CS_INT *outlen);

/* A locale, filled with the process's defaults. */
CS_RETCODE cs_loc_alloc(CS_CONTEXT *context, CS_LOCALE **locptr);
CS_RETCODE cs_loc_drop(CS_CONTEXT *context, CS_LOCALE *locale);

/* Reads (CS_GET) or changes (CS_SET) one item of a locale: CS_SYB_CHARSET,
 * CS_SYB_LANG or CS_SYB_SORTORDER.
 * CS_SET: buffer holds the name, buflen its length or CS_NULLTERM; a name
 *   the library does not know is refused and the locale keeps its value.
 * CS_GET: buffer has room for buflen bytes; the name is copied with a
 *   terminating zero and *outlen (when given) is its length. A buffer too
 *   small fails with *outlen = the size it would need, terminator included. */
CS_RETCODE cs_locale(CS_CONTEXT *context, CS_INT action, CS_LOCALE *locale,
                     CS_INT type, CS_CHAR *buffer, CS_INT buflen,
                     CS_INT *outlen);

/* Converts srcdata, described by srcfmt, into destdata as destfmt
 * describes; *outlen (when given) receives the length written. */
CS_RETCODE cs_convert(CS_CONTEXT *context, const CS_DATAFMT *srcfmt,
                      const CS_VOID *srcdata, CS_DATAFMT *destfmt,
                      CS_VOID *destdata, CS_INT *outlen);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_LIBCS_H */
