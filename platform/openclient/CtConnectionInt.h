// The private structures of Client-Library's connections and commands: what
// a CS_CONNECTION and a CS_COMMAND hold, how their messages reach the caller
// (the inline queue of ct_diag, else the connection's handlers, else the
// context's), the options ct_options keeps, and the debug trace of ct_debug.
// The command layer (CtResults.cpp) builds on this.
//
// Relies on OpenClientInt.h and ClientMessages.h, and on the embedded
// server's storage and engine for the session and connection a login
// opens. Locking follows OpenClientInt.h: a structure's mutex guards its
// fields, only a command's or a bulk descriptor's mutex is ever held while
// another (its connection's, its context's) is taken, neither is held
// while the connection is waited for (CS_TIMEOUT, Synchronize steps served
// meanwhile), and no handler is called with one held. A connection's close
// takes its commands' and descriptors' mutexes with none held. A statement
// on the connection's own session that waits for a lock serves
// Synchronize steps with its command's mutex held: such a step must not
// use that command.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "OpenClientInt.h"

namespace server::storage {
class Server;
class Session;
}  // namespace server::storage
namespace server::executor {
class Connection;
}  // namespace server::executor
struct oc_command;
struct oc_results;

// The packet size a connection asks for until CS_PACKETSIZE is set, and
// the range a login settles it into.
inline constexpr CS_INT kDefaultPacketSize = 512;
inline constexpr CS_INT kMaxPacketSize = 65535;
// The longest text a login property takes.
inline constexpr CS_INT kMaxPropertyText = 255;

// A value kept by ct_options: a number, or a table name for
// CS_OPT_IDENTITYON and CS_OPT_IDENTITYOFF.
struct oc_option_value {
  CS_INT number = 0;
  std::string text;
};

struct oc_connection {
  std::mutex mutex;
  CS_CONTEXT* const context_handle;
  const std::shared_ptr<oc_context> context;

  // Login properties, fixed while the connection is open.
  std::string username;
  std::string password;  // never traced, never read back; wiped at drop
  std::string appname;
  std::optional<std::string> hostname;  // none: this host's name
  CS_INT packetsize = kDefaultPacketSize;
  CS_BOOL bulk_login = CS_FALSE;
  CS_BOOL async_notifs = CS_FALSE;
  CS_BOOL diag_timeout = CS_FALSE;
  CS_BOOL extra_inf = CS_FALSE;
  CS_BOOL hidden_keys = CS_FALSE;
  CS_BOOL expose_fmts = CS_FALSE;
  CS_BOOL sec_encryption = CS_FALSE;
  CS_BOOL sec_negotiate = CS_FALSE;
  CS_INT textlimit = CS_NO_LIMIT;

  // Open state: the server's interfaces-file name, the storage session of
  // the login and the engine connection that runs batches on it; `busy` is
  // set by the command layer while a command holds the connection (from its
  // send until its results end, or a bulk copy from its start to its end),
  // `holder` names that command or bulk descriptor and `holder_thread` the
  // thread that took it. `held` mirrors `busy` for
  // waiters that may not take the mutex.
  bool open = false;
  bool busy = false;
  std::atomic<bool> held{false};
  const void* holder = nullptr;
  std::thread::id holder_thread;
  std::string server_name;
  // Counts the logins of this structure: a copy or cursor that started on
  // one login knows by it that the connection was closed (and perhaps
  // opened again) under it; a new session may reuse the old one's address.
  std::uint64_t generation = 0;
  CS_INT negotiated_packetsize = 0;
  std::shared_ptr<server::storage::Server> server;
  std::unique_ptr<server::storage::Session> session;
  std::unique_ptr<server::executor::Connection> engine;
  // The @@spid the login was given; a cursor's own engine connection
  // answers with it too.
  int spid = 0;
  // Statements prepared with ct_dynamic(CS_PREPARE), by identifier: they
  // belong to the connection, so any of its commands may execute them.
  std::map<std::string, std::string> prepared;
  // The ct_options values last given to the engine, by option.
  std::map<CS_INT, oc_option_value> engine_options;

  // Server options set with ct_options since the login; an option not in
  // the map has its default (oc::DefaultOption).
  std::map<CS_INT, oc_option_value> options;

  // Connection-level handlers; null ones defer to the context's.
  CS_SERVERMSG_FUNC servermsg_cb = nullptr;
  CS_CLIENTMSG_FUNC clientmsg_cb = nullptr;
  CS_COMPLETION_FUNC completion_cb = nullptr;

  // Inline diagnostics (ct_diag CS_INIT): messages wait here in arrival
  // order, each kind in its own queue, until CS_CLEAR.
  bool inline_diag = false;
  std::deque<CS_CLIENTMSG> client_queue;
  std::deque<CS_SERVERMSG> server_queue;
  CS_INT client_limit = CS_NO_LIMIT;
  CS_INT server_limit = CS_NO_LIMIT;
  CS_INT total_limit = CS_NO_LIMIT;

  // Debug flags set with ct_debug on this connection.
  CS_INT debug_flags = 0;

  oc_connection(CS_CONTEXT* handle, std::shared_ptr<oc_context> owner);
  ~oc_connection();
};

struct oc_command {
  std::mutex mutex;
  CS_CONNECTION* const connection_handle;
  const std::shared_ptr<oc_connection> connection;
  // The command's text, batch and results (CtResults.cpp), under `mutex`.
  std::unique_ptr<oc_results> results;
  // Raised by ct_cancel(CS_CANCEL_ATTN), which may come from a signal
  // handler or another thread while a call of the command runs; the next
  // read answers CS_CANCELED. The flag is the command's slot of the
  // attention table, or `own_attention` when the table had none free.
  std::atomic<bool> own_attention{false};
  std::atomic<bool>* const attention;

  oc_command(CS_CONNECTION* handle, std::shared_ptr<oc_connection> owner);
  ~oc_command();
};

// The table behind the commands' attention flags (CtAttention.cpp): a
// raise takes no lock and allocates nothing, so a signal handler may call
// ct_cancel(NULL, cmd, CS_CANCEL_ATTN).
namespace oc::attention {
// The flag of a new command, found later by its handle; null when every
// slot is taken.
std::atomic<bool>* Claim(const void* handle);
// Gives the slot back when the command's structure is freed.
void Release(const void* handle);
// Raises the flag of the command with this handle; false when no claimed
// slot holds it. Async-signal-safe.
bool Raise(const void* handle);
}  // namespace oc::attention

namespace oc {

std::shared_ptr<oc_connection> AcquireConnection(CS_CONNECTION* handle);
std::shared_ptr<oc_command> AcquireCommand(CS_COMMAND* handle);
// The live commands of a connection.
std::vector<std::shared_ptr<oc_command>> CommandsOf(CS_CONNECTION* handle);
// True while the command's results hold its connection (ct_cmd_drop
// refuses then).
bool CommandPending(const std::shared_ptr<oc_command>& command);
// Lets go of the connection a command holds, if it still holds it, and
// wakes the threads that wait for it.
void ReleaseHold(const std::shared_ptr<oc_connection>& connection,
                 const void* holder);

// Closes the command's cursor, if it has one open, with its session (the
// connection closes); a later fetch finds no rows.
void ShutCursor(const std::shared_ptr<oc_command>& command);

// Closes every open connection of a context at once (ct_exit with
// CS_FORCE_EXIT), as ct_close with CS_FORCE_CLOSE does.
void ForceCloseConnections(CS_CONTEXT* context);

// Gives the context's new CS_TIMEOUT to the sessions of its open
// connections that no command holds; a command applies it when it starts.
void ApplyTimeout(CS_CONTEXT* context, CS_INT timeout_seconds);

// ct_callback with a connection: its own handlers.
CS_RETCODE ConnectionCallback(CS_CONTEXT* context, CS_CONNECTION* connection,
                              CS_INT action, CS_INT type, CS_VOID* func);

// Reports a client message raised on a connection: queued in inline mode,
// else to the connection's CS_CLIENTMSG_CB, else to the context's.
void ReportConnection(const std::shared_ptr<oc_connection>& connection,
                      Msg msg, std::string_view routine,
                      std::string_view detail, Layer layer = Layer::ClientApi);

// A message of the server on a connection. `svrname` is the connection's
// server; `line` 0 when the message belongs to no batch line.
struct ServerMessage {
  CS_INT number = 0;
  CS_INT severity = 0;
  CS_INT state = 1;
  CS_INT line = 0;
  std::string text;
  std::string procedure;
};

// Delivers a server message: queued in inline mode, else to the
// connection's CS_SERVERMSG_CB, else to the context's.
void QueueServerMessage(const std::shared_ptr<oc_connection>& connection,
                        const ServerMessage& message);

// The value of a server option on a connection: the one set since the
// login, else its default.
oc_option_value OptionValue(const std::shared_ptr<oc_connection>& connection,
                            CS_INT option);
oc_option_value DefaultOption(CS_INT option);

// The busy time-out of a storage session for the context's CS_TIMEOUT.
std::chrono::milliseconds SessionTimeout(CS_INT timeout_seconds);

// Debug trace. TraceCall writes one line "routine(args): result" when a
// flag is set on the connection or its context and a trace file is named;
// TraceState and TraceMessage write their lines only for the flags that ask
// for states (CS_DBG_API_STATES, CS_DBG_ALL) or messages (CS_DBG_DIAG,
// CS_DBG_ERROR, CS_DBG_ALL). Arguments must never hold a password.
// True when a call trace would be written, so that a call that is made
// very often builds its trace arguments only then.
bool TraceWanted(const std::shared_ptr<oc_context>& context,
                 const std::shared_ptr<oc_connection>& connection);
void TraceCall(const std::shared_ptr<oc_context>& context,
               const std::shared_ptr<oc_connection>& connection,
               std::string_view routine, std::string_view arguments,
               CS_RETCODE result);
void TraceState(const std::shared_ptr<oc_connection>& connection,
                std::string_view state);
void TraceMessage(const std::shared_ptr<oc_connection>& connection,
                  std::string_view message);

// Readable forms for trace lines.
std::string HandleText(const void* handle);
std::string ReturnCodeText(CS_RETCODE code);
std::string ConstantText(CS_INT value);
// A text argument as a trace shows it: quoted, cut after 64 bytes.
std::string QuotedText(const CS_CHAR* buffer, CS_INT len);

}  // namespace oc
