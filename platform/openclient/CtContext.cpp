// Client-Library at context level: initialisation and exit, the context's
// callbacks, and its settings (time-out, connection limit, interfaces file,
// version text).
#include <cstdlib>

#include "ClientMessages.h"
#include "CtConnectionInt.h"
#include "OpenClientInt.h"
#include "libct.h"

namespace {

// Returned by ct_config for CS_VER_STRING. ConfigVersionText refuses CS_SET on it, so it cannot
// change at run time.
constexpr const char* kVersionText =
    "Client-Library/1.0.0/Linux 64-bit/embedded server on SQLite";

// The context behind `handle` when Client-Library is initialised on it;
// reports the call as out of order otherwise.
std::shared_ptr<oc_context> InitialisedContext(CS_CONTEXT* handle,
                                               const char* routine) {
  // An unknown handle gives nullptr here with no report from this function, and the calling
  // routine then returns CS_FAIL.
  auto context = oc::AcquireContext(handle);
  if (!context) return nullptr;
  bool initialised;
  {
    // The flag is copied under the lock, and the lock is released before ReportCt runs, so the
    // report is made without holding the context's mutex.
    std::lock_guard lock(context->mutex);
    initialised = context->ct_initialised;
  }
  if (!initialised) {
    oc::ReportCt(context, nullptr, oc::Msg::OutOfSequence, routine,
                 "ct_init() has not been called on this context.");
    return nullptr;
  }
  return context;
}

// Where the interfaces file is looked for while none is set: the value of
// SYBASE (empty when unset) followed by the Windows-style "\INI\SQL.INI",
// which the file layer reads with each backslash as a separator.
std::string DefaultInterfacesFile() {
  // This runs at each CS_GET while no file is set, so a change of SYBASE in the environment shows
  // in the next read. The default is never stored in the context.
  const char* sybase = std::getenv("SYBASE");
  return std::string(sybase ? sybase : "") + "\\INI\\SQL.INI";
}

CS_RETCODE ReportIllegal(const std::shared_ptr<oc_context>& context,
                         CS_INT value, const char* parameter) {
  oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_config",
               oc::IllegalValueText(value, parameter));
  return CS_FAIL;
}

CS_RETCODE ConfigInteger(const std::shared_ptr<oc_context>& context,
                         CS_INT action, CS_INT property, CS_VOID* buffer,
                         CS_INT* outlen) {
  const char* name = property == CS_TIMEOUT ? "CS_TIMEOUT" : "CS_MAX_CONNECT";
  // The buffer is checked for both actions: CS_GET writes through it, and CS_SET reads the new
  // value from it.
  if (buffer == nullptr) {
    oc::ReportCt(context, nullptr, oc::Msg::NullParameter, "ct_config",
                 oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  CS_INT* value = static_cast<CS_INT*>(buffer);
  if (action == CS_GET) {
    std::lock_guard lock(context->mutex);
    *value = property == CS_TIMEOUT ? context->timeout : context->max_connect;
    // outlen is optional. When given, it receives the size of one CS_INT; buflen is not consulted
    // for these properties.
    if (outlen) *outlen = static_cast<CS_INT>(sizeof(CS_INT));
    return CS_SUCCEED;
  }
  // Zero and negative values are refused for both properties. For example, a time-out of 0 or a
  // limit of -1 gives IllegalValue and leaves the stored value as it was.
  if (*value <= 0) return ReportIllegal(context, *value, name);
  if (property == CS_TIMEOUT) {
    {
      // The value is stored under the lock, and the lock is released before the open connections
      // are updated.
      std::lock_guard lock(context->mutex);
      context->timeout = *value;
    }
    // The time-out applies at once to the open connections.
    oc::ApplyTimeout(context.get(), *value);
    return CS_SUCCEED;
  }
  {
    std::lock_guard lock(context->mutex);
    // The new limit must reach the number of connections open now. With 3 open, a limit of 3 is
    // taken and a limit of 2 is refused. The check and the store happen under one hold of the
    // lock.
    if (*value >= context->open_connections) {
      context->max_connect = *value;
      return CS_SUCCEED;
    }
  }
  // This is reached only when the limit is below the open count, and the report is made after the
  // lock has been released.
  oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_config",
               "The connection limit " + std::to_string(*value) +
                   " is below the number of open connections.");
  return CS_FAIL;
}

// CS_IFILE and CS_VER_STRING reads share this. CopyTextOut decides from buffer and buflen whether
// the text fits, and this maps its three outcomes onto return codes and reports.
CS_RETCODE CopyTextProperty(const std::shared_ptr<oc_context>& context,
                            const std::string& text, CS_VOID* buffer,
                            CS_INT buflen, CS_INT* outlen) {
  CS_INT length = 0;
  switch (oc::CopyTextOut(text, static_cast<CS_CHAR*>(buffer), buflen,
                          &length)) {
    case oc::CopyResult::Copied:
      if (outlen) *outlen = length;
      return CS_SUCCEED;
    case oc::CopyResult::TooSmall:
      // On a short buffer, outlen still receives the length the text needs, so a caller can size a
      // buffer and call again.
      if (outlen) *outlen = length;
      oc::ReportCt(context, nullptr, oc::Msg::BufferTooSmall, "ct_config",
                   oc::BufferTooSmallText(buflen, length));
      return CS_FAIL;
    case oc::CopyResult::BadBuffer:
      break;
  }
  // BadBuffer covers both a null buffer and an unusable buflen. The null case is reported as a
  // missing parameter, and anything else as an illegal buflen.
  if (buffer == nullptr) {
    oc::ReportCt(context, nullptr, oc::Msg::NullParameter, "ct_config",
                 oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  return ReportIllegal(context, buflen, "buflen");
}

CS_RETCODE ConfigInterfacesFile(const std::shared_ptr<oc_context>& context,
                                CS_INT action, CS_VOID* buffer, CS_INT buflen,
                                CS_INT* outlen) {
  if (action == CS_GET) {
    std::string name;
    {
      std::lock_guard lock(context->mutex);
      if (context->ifile) name = *context->ifile;
    }
    if (name.empty()) name = DefaultInterfacesFile();
    return CopyTextProperty(context, name, buffer, buflen, outlen);
  }
  if (buffer == nullptr) {
    oc::ReportCt(context, nullptr, oc::Msg::NullParameter, "ct_config",
                 oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  std::string name;
  // ReadTextArgument decides how buflen measures the text. A length it rejects is reported as an
  // illegal buflen.
  if (!oc::ReadTextArgument(static_cast<const CS_CHAR*>(buffer), buflen, name))
    return ReportIllegal(context, buflen, "buflen");
  // An empty name is refused, so once a file is set it cannot be returned to the SYBASE default
  // through this call.
  if (name.empty()) {
    oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_config",
                 "The interfaces file name CS_IFILE cannot be empty.");
    return CS_FAIL;
  }
  std::lock_guard lock(context->mutex);
  context->ifile = std::move(name);
  return CS_SUCCEED;
}

CS_RETCODE ConfigVersionText(const std::shared_ptr<oc_context>& context,
                             CS_INT action, CS_VOID* buffer, CS_INT buflen,
                             CS_INT* outlen) {
  if (action == CS_SET) {
    oc::ReportCt(context, nullptr, oc::Msg::ReadOnly, "ct_config",
                 "The property CS_VER_STRING is read only.");
    return CS_FAIL;
  }
  return CopyTextProperty(context, kVersionText, buffer, buflen, outlen);
}

}  // namespace

extern "C" CS_RETCODE ct_init(CS_CONTEXT* handle, CS_INT version) {
  OC_FAULT_POINT("ct_init");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  // Only CS_VERSION_100 is taken. The version is checked before the lock is taken and before any
  // state changes.
  if (version != CS_VERSION_100) {
    // Before the first ct_init no handler can be installed, and the report
    // reaches no one: the return code carries the refusal.
    oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_init",
                 oc::IllegalValueText(version, "version"));
    return CS_FAIL;
  }
  std::lock_guard lock(context->mutex);
  // A repeated ct_init on an initialised context succeeds without resetting, so callbacks and
  // settings made since the first call are kept.
  if (context->ct_initialised) return CS_SUCCEED;
  // The reset runs before the flag is set, so the flag ends true whatever the reset leaves in it.
  context->ResetClientLibrary();
  context->ct_initialised = true;
  context->ct_version = version;
  return CS_SUCCEED;
}

extern "C" CS_RETCODE ct_exit(CS_CONTEXT* handle, CS_INT option) {
  OC_FAULT_POINT("ct_exit");
  // This returns CS_FAIL when ct_init has not been called, before the option is looked at.
  auto context = InitialisedContext(handle, "ct_exit");
  if (!context) return CS_FAIL;
  if (option != CS_UNUSED && option != CS_FORCE_EXIT) {
    oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_exit",
                 oc::IllegalValueText(option, "option"));
    return CS_FAIL;
  }
  // Closing runs before the count is read and without the context lock held. The count check below
  // decides the result in both cases.
  if (option == CS_FORCE_EXIT) oc::ForceCloseConnections(handle);
  {
    std::lock_guard lock(context->mutex);
    // Without CS_FORCE_EXIT, any open connection makes ct_exit fail with InUse and leaves the
    // context initialised and unchanged.
    if (context->open_connections == 0) {
      context->ResetClientLibrary();
      return CS_SUCCEED;
    }
  }
  oc::ReportCt(context, nullptr, oc::Msg::InUse, "ct_exit",
               "Connections are still open on this context; close them or "
               "pass CS_FORCE_EXIT.");
  return CS_FAIL;
}

extern "C" CS_RETCODE ct_callback(CS_CONTEXT* handle, CS_CONNECTION* connection,
                                  CS_INT action, CS_INT type, CS_VOID* func) {
  OC_FAULT_POINT("ct_callback");
  // A call for a connection is handed on whole, before this context's initialisation is checked.
  if (connection != nullptr)
    return oc::ConnectionCallback(handle, connection, action, type, func);
  auto context = InitialisedContext(handle, "ct_callback");
  if (!context) return CS_FAIL;
  if (action != CS_SET && action != CS_GET) {
    oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_callback",
                 oc::IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  if (type != CS_SERVERMSG_CB && type != CS_CLIENTMSG_CB &&
      type != CS_COMPLETION_CB) {
    oc::ReportCt(context, nullptr, oc::Msg::IllegalValue, "ct_callback",
                 oc::IllegalValueText(type, "type"));
    return CS_FAIL;
  }
  // CS_GET writes the current handler through func, so func must point to storage of the matching
  // function-pointer type. CS_SET takes func itself as the handler, and a null func stores a null
  // handler.
  if (action == CS_GET && func == nullptr) {
    oc::ReportCt(context, nullptr, oc::Msg::NullParameter, "ct_callback",
                 oc::NullParameterText("func"));
    return CS_FAIL;
  }
  std::lock_guard lock(context->mutex);
  switch (type) {
    case CS_SERVERMSG_CB:
      if (action == CS_SET)
        context->servermsg_cb = reinterpret_cast<CS_SERVERMSG_FUNC>(func);
      else
        *static_cast<CS_SERVERMSG_FUNC*>(func) = context->servermsg_cb;
      break;
    case CS_CLIENTMSG_CB:
      if (action == CS_SET)
        context->clientmsg_cb = reinterpret_cast<CS_CLIENTMSG_FUNC>(func);
      else
        *static_cast<CS_CLIENTMSG_FUNC*>(func) = context->clientmsg_cb;
      break;
    // Only CS_COMPLETION_CB reaches here, since the type was checked above.
    default:
      if (action == CS_SET)
        context->completion_cb = reinterpret_cast<CS_COMPLETION_FUNC>(func);
      else
        *static_cast<CS_COMPLETION_FUNC*>(func) = context->completion_cb;
      break;
  }
  return CS_SUCCEED;
}

extern "C" CS_RETCODE ct_config(CS_CONTEXT* handle, CS_INT action,
                                CS_INT property, CS_VOID* buffer, CS_INT buflen,
                                CS_INT* outlen) {
  OC_FAULT_POINT("ct_config");
  auto context = InitialisedContext(handle, "ct_config");
  if (!context) return CS_FAIL;
  // The action is checked before the property, so a call wrong in both reports the action.
  if (action != CS_SET && action != CS_GET)
    return ReportIllegal(context, action, "action");
  // buflen is passed only to the text properties; the integer ones always move one CS_INT.
  switch (property) {
    case CS_TIMEOUT:
    case CS_MAX_CONNECT:
      return ConfigInteger(context, action, property, buffer, outlen);
    case CS_IFILE:
      return ConfigInterfacesFile(context, action, buffer, buflen, outlen);
    case CS_VER_STRING:
      return ConfigVersionText(context, action, buffer, buflen, outlen);
    default:
      return ReportIllegal(context, property, "property");
  }
}
