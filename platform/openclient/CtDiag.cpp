// Inline diagnostics of a connection (ct_diag): after CS_INIT the
// connection's client and server messages wait in two queues, each in
// arrival order, until CS_CLEAR; CS_STATUS counts them, CS_GET copies one
// out by its 1-based index and CS_MSGLIMIT bounds how many are kept.
//
// Relies on CtConnectionInt.h, which fills the queues.
#include "CtConnectionInt.h"
#include "libct.h"

namespace {

using oc::Msg;
using oc::ReportConnection;

// CS_ALLMSG_TYPE passes here; DiagGet refuses it separately.
bool ValidType(CS_INT type) {
  return type == CS_CLIENTMSG_TYPE || type == CS_SERVERMSG_TYPE ||
         type == CS_ALLMSG_TYPE;
}

CS_RETCODE DiagRefuse(const std::shared_ptr<oc_connection>& c, Msg msg,
                      const std::string& detail) {
  ReportConnection(c, msg, "ct_diag", detail);
  return CS_FAIL;
}

CS_RETCODE DiagGet(const std::shared_ptr<oc_connection>& c, CS_INT type,
                   CS_INT index, CS_VOID* buffer) {
  if (type == CS_ALLMSG_TYPE)
    return DiagRefuse(c, Msg::IllegalValue,
                      "CS_GET needs CS_CLIENTMSG_TYPE or CS_SERVERMSG_TYPE.");
  if (buffer == nullptr) return DiagRefuse(c, Msg::NullParameter, oc::NullParameterText("buffer"));
  if (index < 1) return DiagRefuse(c, Msg::IllegalValue, oc::IllegalValueText(index, "index"));
  std::lock_guard lock(c->mutex);
  // The index is 1-based: index 1 reads element 0. With two client messages queued, index 3
  // returns CS_NOMSG without a report.
  const size_t i = static_cast<size_t>(index) - 1;
  if (type == CS_CLIENTMSG_TYPE) {
    if (i >= c->client_queue.size()) return CS_NOMSG;
    *static_cast<CS_CLIENTMSG*>(buffer) = c->client_queue[i];
  } else {
    if (i >= c->server_queue.size()) return CS_NOMSG;
    *static_cast<CS_SERVERMSG*>(buffer) = c->server_queue[i];
  }
  return CS_SUCCEED;
}

CS_RETCODE Diag(const std::shared_ptr<oc_connection>& c, CS_INT operation,
                CS_INT type, CS_INT index, CS_VOID* buffer) {
  // CS_INIT needs no type or buffer and may be repeated; it only turns on inline mode.
  if (operation == CS_INIT) {
    std::lock_guard lock(c->mutex);
    c->inline_diag = true;
    return CS_SUCCEED;
  }
  // Unknown operations are refused before inline mode is checked.
  if (operation != CS_GET && operation != CS_STATUS && operation != CS_CLEAR &&
      operation != CS_MSGLIMIT)
    return DiagRefuse(c, Msg::IllegalValue, oc::IllegalValueText(operation, "operation"));
  bool inline_mode;
  {
    std::lock_guard lock(c->mutex);
    inline_mode = c->inline_diag;
  }
  if (!inline_mode)
    return DiagRefuse(c, Msg::OutOfSequence,
                      "ct_diag(CS_INIT) has not been called on this connection.");
  if (!ValidType(type)) return DiagRefuse(c, Msg::IllegalValue, oc::IllegalValueText(type, "type"));
  if (operation == CS_GET) return DiagGet(c, type, index, buffer);
  if (operation == CS_CLEAR) {
    std::lock_guard lock(c->mutex);
    // CS_ALLMSG_TYPE clears both queues, while each single type clears only its own.
    if (type != CS_SERVERMSG_TYPE) c->client_queue.clear();
    if (type != CS_CLIENTMSG_TYPE) c->server_queue.clear();
    return CS_SUCCEED;
  }
  if (buffer == nullptr) return DiagRefuse(c, Msg::NullParameter, oc::NullParameterText("buffer"));
  CS_INT* value = static_cast<CS_INT*>(buffer);
  // Zero is accepted as a limit. A negative value is taken only when it is CS_NO_LIMIT.
  if (operation == CS_MSGLIMIT && *value < 0 && *value != CS_NO_LIMIT)
    return DiagRefuse(c, Msg::IllegalValue, oc::IllegalValueText(*value, "limit"));
  std::lock_guard lock(c->mutex);
  if (operation == CS_STATUS) {
    size_t n = 0;
    // For CS_ALLMSG_TYPE the count is the sum of both queues; for example, 2 client and 3 server
    // messages give 5.
    if (type != CS_SERVERMSG_TYPE) n += c->client_queue.size();
    if (type != CS_CLIENTMSG_TYPE) n += c->server_queue.size();
    *value = static_cast<CS_INT>(n);
    return CS_SUCCEED;
  }
  // CS_ALLMSG_TYPE sets a separate total limit, not the two per-type ones. The limit is only
  // stored here.
  CS_INT& limit = type == CS_CLIENTMSG_TYPE   ? c->client_limit
                  : type == CS_SERVERMSG_TYPE ? c->server_limit
                                              : c->total_limit;
  limit = *value;
  return CS_SUCCEED;
}

std::string DiagArguments(const std::shared_ptr<oc_connection>& c, CS_INT operation,
                          CS_INT type, CS_INT index) {
  return oc::HandleText(c.get()) + ", " + oc::ConstantText(operation) + ", " +
         oc::ConstantText(type) + ", " + oc::ConstantText(index);
}
}  // namespace

extern "C" CS_RETCODE ct_diag(CS_CONNECTION* handle, CS_INT operation,
                              CS_INT type, CS_INT index, CS_VOID* buffer) {
  OC_FAULT_POINT("ct_diag");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = Diag(c, operation, type, index, buffer);
  // Called after every step of a program: the line is built only when one is wanted.
  if (oc::TraceWanted(c->context, c))
    oc::TraceCall(c->context, c, "ct_diag", DiagArguments(c, operation, type, index), result);
  return result;
}
