/*
 * The test switch of the client libraries: makes chosen calls fail, so that
 * the failure paths of their callers run against the real libraries.
 *
 * For tests only; a program never includes it. Plain C. Arming costs
 * nothing to calls while no fault is armed. Safe to use from any thread.
 */
#ifndef CTLIB_OPENCLIENTTESTING_H
#define CTLIB_OPENCLIENTTESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the n-th next call (n >= 1) of the exported call named `routine`
 * ("ct_init", "cs_locale", "blk_rowxfer", ...) return CS_FAIL at once, with
 * no other effect and no message; later calls work again. Arming a routine
 * again replaces its count. Returns 1 when armed, 0 for an unknown name,
 * n < 1, or libraries built without the switch. */
int oc_fail_call(const char *routine, int n);

/* Disarms every armed fault. */
void oc_fail_reset(void);

#ifdef __cplusplus
}
#endif

#endif /* CTLIB_OPENCLIENTTESTING_H */
