/*
 * The embedded server's own reading of names, for clients that build SQL:
 * whether a name can be sent as it stands or must go in as a delimited
 * identifier. Part of the client library's surface beside the standard
 * calls, so that clients need not keep a copy of the server's rules.
 *
 * Plain C. Safe to use from any thread.
 */
#ifndef CTLIB_OPENCLIENTNAMES_H
#define CTLIB_OPENCLIENTNAMES_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the zero-terminated `name` reads as exactly one plain identifier
 * of the server (its name characters, no reserved word in any letter case),
 * 0 otherwise and for a null pointer. */
int oc_plain_name(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_OPENCLIENTNAMES_H */
