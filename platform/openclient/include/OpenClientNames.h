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

/* The parts of the zero-terminated qualified object name `name` (`t`,
 * `owner.t`, `db..t`, `db.owner.t`) as the server reads them: a part written
 * delimited, in brackets or double quotes with the closing character
 * doubled inside, stands for the name it holds, a dot in it kept. The parts
 * go into `buffer` one after another, each followed by a zero byte;
 * 2 * strlen(name) + 2 bytes always hold them. Returns the number of parts;
 * 0 for a delimited part left open or followed by more than a dot, for a
 * null pointer, and when `buflen` is smaller than the parts need. */
int oc_name_parts(const char *name, char *buffer, int buflen);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_OPENCLIENTNAMES_H */
