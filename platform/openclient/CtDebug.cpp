// Client-Library debugging: ct_debug names a trace file and sets or clears
// debug flags on a context or a connection; while a flag is set, the calls
// on the connections of that context are written to the file as readable
// lines. The file is created with owner-only permissions and opened for
// appending at each line, so a trace survives a crash and never holds a
// descriptor the program did not ask for. Arguments are shown by the
// callers, which write "********" for a password; no password reaches here.
//
// Relies on CtConnectionInt.h and the runtime's LocalPath (a trace file
// named with backslashes is a path with separators).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "CtConnectionInt.h"
#include "FileUtils.h"
#include "libct.h"

namespace oc {
namespace {

// These are the flags ct_debug accepts on a context alone; ValidFlags refuses any other bit there.
constexpr CS_INT kContextFlags = CS_DBG_ALL | CS_DBG_API_LOGCALL |
                                 CS_DBG_API_STATES | CS_DBG_ASYNC |
                                 CS_DBG_ERROR | CS_DBG_MEM | CS_DBG_NETWORK;
// A connection accepts the context's flags plus the diagnostic and protocol ones. For example,
// CS_DBG_PROTOCOL passes for a connection and is refused for a context.
constexpr CS_INT kConnectionFlags = CS_DBG_ALL | CS_DBG_DIAG |
                                    CS_DBG_PROTOCOL | CS_DBG_PROTOCOL_STATES |
                                    kContextFlags;
// A state line is written when CS_DBG_ALL or CS_DBG_API_STATES is set on the context or the
// connection.
constexpr CS_INT kStateFlags = CS_DBG_ALL | CS_DBG_API_STATES;
// Message lines are written when CS_DBG_ALL, CS_DBG_DIAG or CS_DBG_ERROR is set.
constexpr CS_INT kMessageFlags = CS_DBG_ALL | CS_DBG_DIAG | CS_DBG_ERROR;

// Serialises the lines of all traces so that lines never interleave.
std::mutex g_trace_mutex;

// This is what one trace line is checked against. The file always comes from the context, and the
// flags are the union of the context and connection flags.
struct TraceTarget {
  std::string file;
  CS_INT flags = 0;
};

// Either pointer may be null. Each mutex is held only while its own fields are copied, never both
// at once. A connection flag whose context names no file yields flags but an empty file, so
// nothing is written.
TraceTarget TargetOf(const std::shared_ptr<oc_context>& context,
                     const std::shared_ptr<oc_connection>& connection) {
  TraceTarget target;
  if (context) {
    std::lock_guard lock(context->mutex);
    target.file = context->debug_file;
    target.flags = context->debug_flags;
  }
  if (connection) {
    std::lock_guard lock(connection->mutex);
    target.flags |= connection->debug_flags;
  }
  return target;
}

void WriteLine(const std::string& file, const std::string& line) {
  // With no file named there is no trace, even with flags set.
  if (file.empty()) return;
  // The lock is held across open, write and close, not only the write, so each line lands whole
  // and in the order callers reached this point.
  std::lock_guard lock(g_trace_mutex);
  const String path = LocalPath(file);
  // A trace names calls and their arguments: it goes only into a regular
  // file of this user, never through a symbolic link, and stays private.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;  // a trace that cannot be written is dropped
  // The line is kept only when the file is a regular file owned by the effective user. Group or
  // other permission bits on an existing file are stripped with fchmod, and if that fails the line
  // is dropped too.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)) {
    ::close(fd);
    return;
  }
  const std::string text = line + "\n";
  // write may take only part of the text. The loop resumes at the first unwritten byte and stops
  // at the first zero or negative return, which leaves the line short.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void WriteIf(const std::shared_ptr<oc_context>& context,
             const std::shared_ptr<oc_connection>& connection, CS_INT wanted,
             const std::string& line) {
  const TraceTarget target = TargetOf(context, connection);
  // A line goes out when any wanted bit is set in the union. TraceCall asks for all bits, so any
  // flag at all lets call lines through.
  if ((target.flags & wanted) == 0) return;
  WriteLine(target.file, line);
}

// This names a single flag only. A combination of several bits returns nullptr, and FlagText shows
// it in hex.
const char* FlagName(CS_INT flag) {
  switch (flag) {
    case CS_DBG_ALL: return "CS_DBG_ALL";
    case CS_DBG_ASYNC: return "CS_DBG_ASYNC";
    case CS_DBG_ERROR: return "CS_DBG_ERROR";
    case CS_DBG_MEM: return "CS_DBG_MEM";
    case CS_DBG_PROTOCOL: return "CS_DBG_PROTOCOL";
    case CS_DBG_PROTOCOL_STATES: return "CS_DBG_PROTOCOL_STATES";
    case CS_DBG_API_STATES: return "CS_DBG_API_STATES";
    case CS_DBG_DIAG: return "CS_DBG_DIAG";
    case CS_DBG_NETWORK: return "CS_DBG_NETWORK";
    case CS_DBG_API_LOGCALL: return "CS_DBG_API_LOGCALL";
  }
  return nullptr;
}

// Reports on the connection when there is one, else to the context.
void ReportDebug(const std::shared_ptr<oc_context>& context,
                 const std::shared_ptr<oc_connection>& connection, Msg msg,
                 const std::string& detail) {
  if (connection)
    ReportConnection(connection, msg, "ct_debug", detail);
  else
    ReportCt(context, nullptr, msg, "ct_debug", detail);
}

// A flag is one of the named bits, or several of them; nothing else.
bool ValidFlags(CS_INT flags, CS_INT allowed) {
  // For example, CS_DBG_PROTOCOL on a context fails, since it is only in kConnectionFlags, and a
  // flag of zero always fails.
  return flags != 0 && (flags & ~allowed) == 0;
}

CS_RETCODE SetFile(const std::shared_ptr<oc_context>& context,
                   const std::shared_ptr<oc_connection>& connection,
                   const CS_CHAR* filename, CS_INT fnamelen) {
  std::string name;
  // fnamelen is checked only when a name is given; a null filename leaves the name empty whatever
  // fnamelen holds.
  if (filename != nullptr && !ReadTextArgument(filename, fnamelen, name)) {
    ReportDebug(context, connection, Msg::IllegalValue,
                IllegalValueText(fnamelen, "fnamelen"));
    return CS_FAIL;
  }
  // No name (or an empty one) ends the trace to a file.
  std::lock_guard lock(context->mutex);
  // The file belongs to the context even when a connection was passed. The connection only decides
  // where a refusal is reported.
  context->debug_file = std::move(name);
  return CS_SUCCEED;
}

// Set once any debug flag has been set in the process: until then no call
// needs to look for a trace target.
std::atomic<bool> g_flags_ever_set{false};

CS_RETCODE SetFlags(const std::shared_ptr<oc_context>& context,
                    const std::shared_ptr<oc_connection>& connection,
                    CS_INT operation, CS_INT flag) {
  // The allowed set follows whether a connection was passed, not the operation.
  const CS_INT allowed = connection ? kConnectionFlags : kContextFlags;
  if (!ValidFlags(flag, allowed)) {
    ReportDebug(context, connection, Msg::IllegalValue,
                IllegalValueText(flag, "flag"));
    return CS_FAIL;
  }
  // The global flag is raised before the flags are stored and is never lowered. After the first
  // CS_SET_FLAG, TraceWanted always goes on to read the flags, even once all are cleared.
  if (operation == CS_SET_FLAG) g_flags_ever_set = true;
  if (connection) {
    std::lock_guard lock(connection->mutex);
    // CS_CLEAR_FLAG removes just the bits given and leaves any others set.
    if (operation == CS_SET_FLAG) connection->debug_flags |= flag;
    else connection->debug_flags &= ~flag;
  } else {
    std::lock_guard lock(context->mutex);
    if (operation == CS_SET_FLAG) context->debug_flags |= flag;
    else context->debug_flags &= ~flag;
  }
  return CS_SUCCEED;
}

std::string FlagText(CS_INT flag) {
  const char* name = FlagName(flag);
  if (name) return name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(flag));
  return buffer;
}

CS_RETCODE Debug(const std::shared_ptr<oc_context>& context,
                 const std::shared_ptr<oc_connection>& connection,
                 CS_INT operation, CS_INT flag, const CS_CHAR* filename,
                 CS_INT fnamelen) {
  // CS_SET_DBG_FILE ignores flag, and the flag operations ignore filename and fnamelen.
  switch (operation) {
    case CS_SET_DBG_FILE:
      return SetFile(context, connection, filename, fnamelen);
    case CS_SET_FLAG:
    case CS_CLEAR_FLAG:
      return SetFlags(context, connection, operation, flag);
    case CS_SET_PROTOCOL_FILE:
      // The embedded server exchanges no protocol packets to record.
      ReportDebug(context, connection, Msg::IllegalValue,
                  "CS_SET_PROTOCOL_FILE is not available: connections of "
                  "this library exchange no protocol packets.");
      return CS_FAIL;
    default:
      ReportDebug(context, connection, Msg::IllegalValue,
                  IllegalValueText(operation, "operation"));
      return CS_FAIL;
  }
}

}  // namespace

bool TraceWanted(const std::shared_ptr<oc_context>& context,
                 const std::shared_ptr<oc_connection>& connection) {
  // The relaxed atomic read lets callers skip the locks in TargetOf until some flag has been set
  // somewhere in the process.
  return g_flags_ever_set.load(std::memory_order_relaxed) &&
         TargetOf(context, connection).flags != 0;
}

void TraceCall(const std::shared_ptr<oc_context>& context,
               const std::shared_ptr<oc_connection>& connection,
               std::string_view routine, std::string_view arguments,
               CS_RETCODE result) {
  std::string line(routine);
  line.append("(").append(arguments).append("): ").append(ReturnCodeText(result));
  // All bits are wanted, so any flag on the context or the connection writes the line. The line is
  // the routine, the arguments in parentheses, a colon, and the name of the return code.
  WriteIf(context, connection, ~0, line);
}

void TraceState(const std::shared_ptr<oc_connection>& connection,
                std::string_view state) {
  // Without a connection there is no context to find, so nothing is written.
  if (!connection) return;
  std::string line = "state: connection " + HandleText(connection.get());
  line.append(" ").append(state);
  WriteIf(connection->context, connection, kStateFlags, line);
}

void TraceMessage(const std::shared_ptr<oc_connection>& connection,
                  std::string_view message) {
  if (!connection) return;
  std::string line = "message: connection " + HandleText(connection.get());
  line.append(": ").append(message);
  WriteIf(connection->context, connection, kMessageFlags, line);
}

std::string HandleText(const void* handle) {
  // A null handle prints as NULL rather than as whatever %p gives for null, which varies between C
  // libraries.
  if (handle == nullptr) return "NULL";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", handle);
  return buffer;
}

std::string ReturnCodeText(CS_RETCODE code) {
  switch (code) {
    case CS_SUCCEED: return "CS_SUCCEED";
    case CS_FAIL: return "CS_FAIL";
    case CS_NOMSG: return "CS_NOMSG";
    case CS_END_DATA: return "CS_END_DATA";
    case CS_END_RESULTS: return "CS_END_RESULTS";
    case CS_CANCELED: return "CS_CANCELED";
    case CS_PENDING: return "CS_PENDING";
    case CS_BUSY: return "CS_BUSY";
    // Any other code is shown as its decimal value.
    default: return std::to_string(code);
  }
}

std::string ConstantText(CS_INT value) {
  switch (value) {
    case CS_UNUSED: return "CS_UNUSED";
    case CS_NULLTERM: return "CS_NULLTERM";
    case CS_NO_LIMIT: return "CS_NO_LIMIT";
    case CS_GET: return "CS_GET";
    case CS_SET: return "CS_SET";
    case CS_CLEAR: return "CS_CLEAR";
    case CS_INIT: return "CS_INIT";
    case CS_STATUS: return "CS_STATUS";
    case CS_MSGLIMIT: return "CS_MSGLIMIT";
    case CS_SUPPORTED: return "CS_SUPPORTED";
    case CS_USERNAME: return "CS_USERNAME";
    case CS_PASSWORD: return "CS_PASSWORD";
    case CS_APPNAME: return "CS_APPNAME";
    case CS_HOSTNAME: return "CS_HOSTNAME";
    case CS_LOGIN_STATUS: return "CS_LOGIN_STATUS";
    case CS_PACKETSIZE: return "CS_PACKETSIZE";
    case CS_TEXTLIMIT: return "CS_TEXTLIMIT";
    case CS_HIDDEN_KEYS: return "CS_HIDDEN_KEYS";
    case CS_EXPOSE_FMTS: return "CS_EXPOSE_FMTS";
    case CS_EXTRA_INF: return "CS_EXTRA_INF";
    case CS_BULK_LOGIN: return "CS_BULK_LOGIN";
    case CS_DIAG_TIMEOUT: return "CS_DIAG_TIMEOUT";
    case CS_SEC_ENCRYPTION: return "CS_SEC_ENCRYPTION";
    case CS_SEC_NEGOTIATE: return "CS_SEC_NEGOTIATE";
    case CS_ASYNC_NOTIFS: return "CS_ASYNC_NOTIFS";
    case CS_SERVERNAME: return "CS_SERVERNAME";
    case CS_FORCE_CLOSE: return "CS_FORCE_CLOSE";
    case CS_CLIENTMSG_TYPE: return "CS_CLIENTMSG_TYPE";
    case CS_SERVERMSG_TYPE: return "CS_SERVERMSG_TYPE";
    case CS_ALLMSG_TYPE: return "CS_ALLMSG_TYPE";
    case CS_SET_FLAG: return "CS_SET_FLAG";
    case CS_CLEAR_FLAG: return "CS_CLEAR_FLAG";
    case CS_SET_DBG_FILE: return "CS_SET_DBG_FILE";
    case CS_SET_PROTOCOL_FILE: return "CS_SET_PROTOCOL_FILE";
    case CS_OPT_DATEFIRST: return "CS_OPT_DATEFIRST";
    case CS_OPT_TEXTSIZE: return "CS_OPT_TEXTSIZE";
    case CS_OPT_STATS_TIME: return "CS_OPT_STATS_TIME";
    case CS_OPT_STATS_IO: return "CS_OPT_STATS_IO";
    case CS_OPT_ROWCOUNT: return "CS_OPT_ROWCOUNT";
    case CS_OPT_DATEFORMAT: return "CS_OPT_DATEFORMAT";
    case CS_OPT_ISOLATION: return "CS_OPT_ISOLATION";
    case CS_OPT_SHOWPLAN: return "CS_OPT_SHOWPLAN";
    case CS_OPT_NOEXEC: return "CS_OPT_NOEXEC";
    case CS_OPT_ARITHIGNORE: return "CS_OPT_ARITHIGNORE";
    case CS_OPT_TRUNCIGNORE: return "CS_OPT_TRUNCIGNORE";
    case CS_OPT_ARITHABORT: return "CS_OPT_ARITHABORT";
    case CS_OPT_PARSEONLY: return "CS_OPT_PARSEONLY";
    case CS_OPT_NOCOUNT: return "CS_OPT_NOCOUNT";
    case CS_OPT_FORCEPLAN: return "CS_OPT_FORCEPLAN";
    case CS_OPT_FORMATONLY: return "CS_OPT_FORMATONLY";
    case CS_OPT_CHAINXACTS: return "CS_OPT_CHAINXACTS";
    case CS_OPT_CURCLOSEONXACT: return "CS_OPT_CURCLOSEONXACT";
    case CS_OPT_FIPSFLAG: return "CS_OPT_FIPSFLAG";
    case CS_OPT_IDENTITYON: return "CS_OPT_IDENTITYON";
    case CS_OPT_IDENTITYOFF: return "CS_OPT_IDENTITYOFF";
    case CS_OPT_ANSINULL: return "CS_OPT_ANSINULL";
    case CS_OPT_QUOTED_IDENT: return "CS_OPT_QUOTED_IDENT";
    case CS_OPT_ANSIPERM: return "CS_OPT_ANSIPERM";
    case CS_OPT_STR_RTRUNC: return "CS_OPT_STR_RTRUNC";
    // Unlisted values print in decimal. A plain number, such as an index or a length, whose value
    // equals a listed constant is shown under that constant's name.
    default: return std::to_string(value);
  }
}

std::string QuotedText(const CS_CHAR* buffer, CS_INT len) {
  std::string text;
  // A null buffer gives NULL, and a length ReadTextArgument refuses gives (bad length), so
  // building the trace never fails on this argument.
  if (buffer == nullptr) return "NULL";
  if (!ReadTextArgument(buffer, len, text)) return "(bad length)";
  constexpr size_t kShown = 64;
  const bool cut = text.size() > kShown;
  // At most 64 bytes are shown. A 70-byte name prints its first 64 bytes, the closing quote and
  // then three dots.
  if (cut) text.resize(kShown);
  std::string out = "\"";
  // Bytes below 0x20 become '?', so a name holding a newline cannot break the one-line-per-call
  // layout.
  for (unsigned char c : text) out += c < 0x20 ? '?' : static_cast<char>(c);
  out += cut ? "\"..." : "\"";
  return out;
}

}  // namespace oc

extern "C" CS_RETCODE ct_debug(CS_CONTEXT* context_handle,
                               CS_CONNECTION* connection_handle,
                               CS_INT operation, CS_INT flag,
                               const CS_CHAR* filename, CS_INT fnamelen) {
  OC_FAULT_POINT("ct_debug");
  std::shared_ptr<oc_connection> connection;
  if (connection_handle != nullptr) {
    // An unknown connection handle fails at once, with no report or trace from here.
    connection = oc::AcquireConnection(connection_handle);
    if (!connection) return CS_FAIL;
  }
  // With no context handle, the connection's own context is used, so a connection handle alone is
  // enough.
  std::shared_ptr<oc_context> context =
      context_handle ? oc::AcquireContext(context_handle)
                     : (connection ? connection->context : nullptr);
  if (!context) return CS_FAIL;
  CS_RETCODE result;
  // When both handles are given but do not belong together, nothing is changed, and the refusal is
  // still traced below.
  if (connection && connection->context != context) {
    oc::ReportCt(context, connection_handle, oc::Msg::WrongOwner, "ct_debug",
                 "The connection belongs to another context.");
    result = CS_FAIL;
  } else {
    result = oc::Debug(context, connection, operation, flag, filename, fnamelen);
  }
  // The trace is written after the operation, so a call that sets the first flag is itself traced,
  // and one that clears the last flag is not.
  std::string arguments = oc::HandleText(context.get()) + ", " +
                          oc::HandleText(connection.get()) + ", " +
                          oc::ConstantText(operation) + ", ";
  // For CS_SET_DBG_FILE the flag is shown as CS_UNUSED, since that operation ignores it.
  arguments += operation == CS_SET_DBG_FILE ? "CS_UNUSED" : oc::FlagText(flag);
  arguments += ", " + oc::QuotedText(filename, fnamelen);
  oc::TraceCall(context, connection, "ct_debug", arguments, result);
  return result;
}
