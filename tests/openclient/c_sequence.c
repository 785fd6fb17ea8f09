/*
 * A C client of the published interface: it includes the four headers and
 * the test switch's, runs the start-up sequence of a context (context,
 * Client-Library, locale, callbacks, configuration) and names every
 * declared call, so that compiling and linking it as C proves the headers
 * are C and every declared call exists.
 */
#include <string.h>

#include "SybType.h"
#include "Libcs.h"
#include "libct.h"
#include "LibBlk.h"
#include "OpenClientTesting.h"

static int g_client_messages = 0;

static CS_RETCODE CS_PUBLIC cslib_handler(CS_CONTEXT *context, CS_CLIENTMSG *msg) {
  (void)context;
  (void)msg;
  ++g_client_messages;
  return CS_SUCCEED;
}

static CS_RETCODE CS_PUBLIC client_handler(CS_CONTEXT *context, CS_CONNECTION *con,
                                           CS_CLIENTMSG *msg) {
  (void)context;
  (void)con;
  g_client_messages += CS_NUMBER(msg->msgnumber) > 0 ? 1 : 0;
  return CS_SUCCEED;
}

static CS_RETCODE CS_PUBLIC server_handler(CS_CONTEXT *context, CS_CONNECTION *con,
                                           CS_SERVERMSG *msg) {
  (void)context;
  (void)con;
  (void)msg;
  return CS_SUCCEED;
}

static CS_RETCODE CS_PUBLIC completion_handler(CS_CONNECTION *con, CS_COMMAND *cmd,
                                               CS_INT function, CS_RETCODE status) {
  (void)con;
  (void)cmd;
  (void)function;
  (void)status;
  return CS_SUCCEED;
}

/* Every declared call, by address; a missing definition fails the link. */
typedef void (*any_call)(void);
extern const any_call oc_every_call[];
const any_call oc_every_call[] = {
    (any_call)cs_ctx_alloc, (any_call)cs_ctx_drop,  (any_call)cs_config,
    (any_call)cs_loc_alloc, (any_call)cs_loc_drop,  (any_call)cs_locale,
    (any_call)cs_convert,   (any_call)ct_init,      (any_call)ct_exit,
    (any_call)ct_callback,  (any_call)ct_config,    (any_call)ct_debug,
    (any_call)ct_con_alloc, (any_call)ct_con_drop,  (any_call)ct_con_props,
    (any_call)ct_connect,   (any_call)ct_close,     (any_call)ct_diag,
    (any_call)ct_options,   (any_call)ct_cancel,    (any_call)ct_cmd_alloc,
    (any_call)ct_cmd_drop,  (any_call)ct_cmd_props, (any_call)ct_command,
    (any_call)ct_cursor,    (any_call)ct_dynamic,   (any_call)ct_param,
    (any_call)ct_setparam,  (any_call)ct_send,      (any_call)ct_results,
    (any_call)ct_res_info,  (any_call)ct_describe,  (any_call)ct_bind,
    (any_call)ct_fetch,     (any_call)ct_get_data,  (any_call)blk_alloc,
    (any_call)blk_drop,     (any_call)blk_init,     (any_call)blk_describe,
    (any_call)blk_bind,     (any_call)blk_rowxfer,  (any_call)blk_done,
    (any_call)oc_fail_call, (any_call)oc_fail_reset};

/* Runs the start-up sequence; 0 when every step did what it should, else
 * the number of the first step that did not. The character set read is
 * copied to charset (room for 32 bytes). */
int oc_c_sequence(char *charset) {
  CS_CONTEXT *context = NULL;
  CS_LOCALE *locale = NULL;
  CS_CHAR buffer[1025];
  CS_INT outlen = 0;
  CS_INT timeout = 60;
  CS_DATAFMT fmt;
  CS_SERVERMSG smsg;
  int step = 0;

  memset(&fmt, 0, sizeof fmt);
  memset(&smsg, 0, sizeof smsg);
  fmt.datatype = CS_CHAR_TYPE;
  fmt.format = CS_FMT_NULLTERM;
  fmt.maxlength = (CS_INT)sizeof buffer;
  fmt.locale = NULL;
  g_client_messages = 0;

  if (++step, cs_ctx_alloc(CS_VERSION_100, &context) != CS_SUCCEED) return step;
  if (++step, ct_init(context, CS_VERSION_100) != CS_SUCCEED) return step;
  if (++step, cs_loc_alloc(context, &locale) != CS_SUCCEED) return step;
  if (++step, cs_locale(context, CS_GET, locale, CS_SYB_CHARSET, buffer, 32, &outlen) !=
                  CS_SUCCEED)
    return step;
  memcpy(charset, buffer, (size_t)outlen + 1);
  if (++step, cs_locale(context, CS_SET, locale, CS_SYB_LANG, "us_english", CS_NULLTERM,
                        NULL) != CS_SUCCEED)
    return step;
  if (++step, ct_callback(context, NULL, CS_SET, CS_SERVERMSG_CB, (CS_VOID *)server_handler) !=
                  CS_SUCCEED)
    return step;
  if (++step, ct_callback(context, NULL, CS_SET, CS_CLIENTMSG_CB, (CS_VOID *)client_handler) !=
                  CS_SUCCEED)
    return step;
  if (++step, ct_callback(context, NULL, CS_SET, CS_COMPLETION_CB,
                          (CS_VOID *)completion_handler) != CS_SUCCEED)
    return step;
  if (++step, cs_config(context, CS_SET, CS_MESSAGE_CB, (CS_VOID *)cslib_handler, CS_UNUSED,
                        NULL) != CS_SUCCEED)
    return step;
  if (++step, ct_config(context, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, NULL) != CS_SUCCEED)
    return step;
  if (++step, ct_config(context, CS_GET, CS_VER_STRING, buffer, sizeof buffer, &outlen) !=
                      CS_SUCCEED ||
                  outlen <= 0)
    return step;
  /* A usage error reaches the C handler. */
  timeout = 0;
  if (++step, ct_config(context, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, NULL) != CS_FAIL ||
                  g_client_messages != 1)
    return step;
  if (++step, cs_loc_drop(context, locale) != CS_SUCCEED) return step;
  if (++step, ct_exit(context, CS_UNUSED) != CS_SUCCEED) return step;
  if (++step, cs_ctx_drop(context) != CS_SUCCEED) return step;
  return 0;
}
