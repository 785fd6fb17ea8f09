// Client-Library connections: allocation and release, the login properties
// (ct_con_props), the login to the embedded server (ct_connect), the close,
// connection-level handlers, the routing of every message raised on a
// connection to the inline queue or the handlers, and the command handles
// (ct_cmd_alloc, ct_cmd_drop) that the command layer fills. Inline
// diagnostics are in CtDiag.cpp, server options in CtOptions.cpp.
//
// A login finds its server as a section of the interfaces file (CS_IFILE of
// the context, else the value of SYBASE followed by "\INI\SQL.INI"), opens
// the server's data directory through the storage layer, checks the login
// name and password there and opens a session on the login's default
// database. Refusals of the server come back as server message 4002; every
// other failure is a client message. The password is kept only for the
// login, never shown, traced or read back, and wiped when the connection is
// dropped.
//
// Relies on CtConnectionInt.h and the storage layer (Storage.h,
// Interfaces.h) of the embedded server.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "BulkInt.h"
#include "CtCommandInt.h"
#include "CtConnectionInt.h"
#include "libct.h"
#include "Thread.h"
#include "executor/Engine.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace storage = server::storage;

oc_connection::oc_connection(CS_CONTEXT* handle, std::shared_ptr<oc_context> owner)
    : context_handle(handle), context(std::move(owner)) {}

oc_connection::~oc_connection() {
  // Plain assignment may leave the old bytes in freed memory: overwrite.
  std::fill(password.begin(), password.end(), '\0');
}

namespace oc {
namespace {

// Never destroyed: threads that still call in while the program ends (its
// static destructors run at exit) find the registries as they were.
Registry<CS_CONNECTION, oc_connection>& Connections() {
  static auto* registry = new Registry<CS_CONNECTION, oc_connection>;
  return *registry;
}

Registry<CS_COMMAND, oc_command>& Commands() {
  static auto* registry = new Registry<CS_COMMAND, oc_command>;
  return *registry;
}

void CopyField(std::string_view text, CS_CHAR* field, size_t size, CS_INT& length) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
  length = static_cast<CS_INT>(n);
}

// Appends to a queue unless its own limit or the limit on both is reached.
template <typename Record>
void Enqueue(oc_connection& c, std::deque<Record>& queue, CS_INT limit,
             const Record& record) {
  const size_t total = c.client_queue.size() + c.server_queue.size();
  if (limit != CS_NO_LIMIT && queue.size() >= static_cast<size_t>(limit)) return;
  if (c.total_limit != CS_NO_LIMIT && total >= static_cast<size_t>(c.total_limit)) return;
  queue.push_back(record);
}

void DeliverClient(const std::shared_ptr<oc_connection>& connection,
                   CS_CONNECTION* handle, CS_CLIENTMSG record) {
  TraceMessage(connection, std::string_view(record.msgstring,
                                            static_cast<size_t>(record.msgstringlen)));
  CS_CLIENTMSG_FUNC handler = nullptr;
  {
    std::lock_guard lock(connection->mutex);
    if (connection->inline_diag) {
      Enqueue(*connection, connection->client_queue, connection->client_limit, record);
      return;
    }
    handler = connection->clientmsg_cb;
  }
  if (!handler) {
    std::lock_guard lock(connection->context->mutex);
    handler = connection->context->clientmsg_cb;
  }
  if (handler) handler(connection->context_handle, handle, &record);
}

}  // namespace

std::shared_ptr<oc_connection> AcquireConnection(CS_CONNECTION* handle) {
  return Connections().Find(handle);
}

std::shared_ptr<oc_command> AcquireCommand(CS_COMMAND* handle) {
  return Commands().Find(handle);
}

std::vector<std::shared_ptr<oc_command>> CommandsOf(CS_CONNECTION* handle) {
  return Commands().Select(
      [handle](const oc_command& cmd) { return cmd.connection_handle == handle; });
}

void ReleaseHold(const std::shared_ptr<oc_connection>& connection,
                 const void* holder) {
  {
    std::lock_guard lock(connection->mutex);
    if (!connection->busy || connection->holder != holder) return;
    connection->busy = false;
    connection->holder = nullptr;
    connection->holder_thread = std::thread::id();
    connection->held = false;
  }
  ReleaseSynchronizeWaiters();
}

void ReportConnection(const std::shared_ptr<oc_connection>& connection,
                      Msg msg, std::string_view routine,
                      std::string_view detail, Layer layer) {
  if (!connection) return;
  DeliverClient(connection, connection.get(),
                MakeClientMessage(layer, msg, routine, detail));
}

void QueueServerMessage(const std::shared_ptr<oc_connection>& connection,
                        const ServerMessage& message) {
  if (!connection) return;
  CS_SERVERMSG record{};
  record.msgnumber = message.number;
  record.state = message.state;
  record.severity = message.severity;
  record.line = message.line;
  CopyField(message.text, record.text, sizeof record.text, record.textlen);
  CopyField(message.procedure, record.proc, sizeof record.proc, record.proclen);
  CS_SERVERMSG_FUNC handler = nullptr;
  {
    std::lock_guard lock(connection->mutex);
    CopyField(connection->server_name, record.svrname, sizeof record.svrname,
              record.svrnlen);
  }
  TraceMessage(connection, "server message " + std::to_string(message.number) +
                               ", severity " + std::to_string(message.severity) +
                               ": " + message.text);
  {
    std::lock_guard lock(connection->mutex);
    if (connection->inline_diag) {
      Enqueue(*connection, connection->server_queue, connection->server_limit, record);
      return;
    }
    handler = connection->servermsg_cb;
  }
  if (!handler) {
    std::lock_guard lock(connection->context->mutex);
    handler = connection->context->servermsg_cb;
  }
  if (handler) handler(connection->context_handle, connection.get(), &record);
}

std::chrono::milliseconds SessionTimeout(CS_INT timeout_seconds) {
  if (timeout_seconds <= 0) return storage::Session::NoTimeLimit;
  return std::chrono::milliseconds(static_cast<long long>(timeout_seconds) * 1000);
}

namespace {

// Ends what a command of a closing connection has under way. Raising its
// attention first stops a statement of a call in progress at the engine's
// next check (a wait for a lock among them); taking its mutex then waits
// for that call to return. Results that read the connection's engine go
// while the engine still exists, so a later call finds none; those of an
// open cursor stay for ShutCursor, which marks its rows lost.
void EndCommandOfClosingConnection(const std::shared_ptr<oc_command>& command) {
  command->attention->store(true);
  std::lock_guard lock(command->mutex);
  oc_results& r = *command->results;
  const bool readsCursor =
      !r.batch && r.cursor && r.cursor->state == oc_cursor::State::Open;
  if (!readsCursor) {
    if (r.batch) r.batch->Cancel();
    r.Reset();
  }
  command->attention->store(false);
}

}  // namespace

// Closes the connection's session; the caller has checked that it may.
//
// Another thread may be inside a call on the connection (a send, a read of
// results, a fetch) while a forced close comes. The connection is marked
// closed first, so that no call takes it from then on; then every call in
// progress is stopped and waited for, and only then do the engine and the
// session go. A call holds its command's mutex while it uses the engine,
// and takes the connection only while the connection is open, so once the
// close has had each command's mutex no call can reach the engine again.
void CloseConnection(const std::shared_ptr<oc_connection>& connection) {
  {
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return;
    connection->open = false;
  }
  // Waiters for the connection wake and find it closed.
  ReleaseSynchronizeWaiters();
  // A bulk copy holds a statement and perhaps a write transaction on the
  // session: both end here, while the session still exists, or the
  // database would stay locked for every writer.
  bulk::EndCopiesOf(connection.get());
  const auto commands =
      Commands().Select([&connection](const oc_command& c) { return c.connection == connection; });
  for (const auto& cmd : commands) EndCommandOfClosingConnection(cmd);
  // The cursors of its commands read on sessions of their own: they end
  // with the connection, and leave no database file open behind it.
  for (const auto& cmd : commands) ShutCursor(cmd);
  std::unique_ptr<server::executor::Connection> engine;
  std::unique_ptr<storage::Session> session;
  std::shared_ptr<storage::Server> server;
  {
    std::lock_guard lock(connection->mutex);
    connection->busy = false;
    connection->holder = nullptr;
    connection->holder_thread = std::thread::id();
    connection->held = false;
    connection->negotiated_packetsize = 0;
    connection->options.clear();
    connection->engine_options.clear();
    connection->prepared.clear();
    engine = std::move(connection->engine);
    session = std::move(connection->session);
    server = std::move(connection->server);
  }
  ReleaseSynchronizeWaiters();
  // Outside the lock, the engine before the session it runs on: closing
  // SQLite may take a moment.
  engine.reset();
  session.reset();
  server.reset();
  {
    std::lock_guard lock(connection->context->mutex);
    if (connection->context->open_connections > 0)
      --connection->context->open_connections;
  }
  TraceState(connection, "open -> closed");
}

void ForceCloseConnections(CS_CONTEXT* context) {
  auto open = Connections().Select([context](const oc_connection& c) {
    return c.context_handle == context;
  });
  for (auto& connection : open) CloseConnection(connection);
}

void ApplyTimeout(CS_CONTEXT* context, CS_INT timeout_seconds) {
  auto connections = Connections().Select([context](const oc_connection& c) {
    return c.context_handle == context;
  });
  for (auto& connection : connections) {
    std::lock_guard lock(connection->mutex);
    if (connection->open && !connection->busy && connection->session)
      connection->session->SetBusyTimeout(SessionTimeout(timeout_seconds));
  }
}

CS_RETCODE ConnectionCallback(CS_CONTEXT* context_handle,
                              CS_CONNECTION* handle, CS_INT action,
                              CS_INT type, CS_VOID* func) {
  auto connection = AcquireConnection(handle);
  if (!connection) return CS_FAIL;
  const char* routine = "ct_callback";
  if (action != CS_SET && action != CS_GET) {
    ReportConnection(connection, Msg::IllegalValue, routine,
                     IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  if (type != CS_SERVERMSG_CB && type != CS_CLIENTMSG_CB &&
      type != CS_COMPLETION_CB) {
    ReportConnection(connection, Msg::IllegalValue, routine,
                     IllegalValueText(type, "type"));
    return CS_FAIL;
  }
  if (action == CS_GET && func == nullptr) {
    ReportConnection(connection, Msg::NullParameter, routine,
                     NullParameterText("func"));
    return CS_FAIL;
  }
  bool refused = false;
  {
    std::lock_guard lock(connection->mutex);
    // Inline diagnostics and message handlers exclude each other.
    refused = action == CS_SET && type != CS_COMPLETION_CB && connection->inline_diag;
    if (!refused) {
      switch (type) {
        case CS_SERVERMSG_CB:
          if (action == CS_SET)
            connection->servermsg_cb = reinterpret_cast<CS_SERVERMSG_FUNC>(func);
          else
            *static_cast<CS_SERVERMSG_FUNC*>(func) = connection->servermsg_cb;
          break;
        case CS_CLIENTMSG_CB:
          if (action == CS_SET)
            connection->clientmsg_cb = reinterpret_cast<CS_CLIENTMSG_FUNC>(func);
          else
            *static_cast<CS_CLIENTMSG_FUNC*>(func) = connection->clientmsg_cb;
          break;
        default:
          if (action == CS_SET)
            connection->completion_cb = reinterpret_cast<CS_COMPLETION_FUNC>(func);
          else
            *static_cast<CS_COMPLETION_FUNC*>(func) = connection->completion_cb;
          break;
      }
    }
  }
  if (refused) {
    ReportConnection(connection, Msg::OutOfSequence, routine,
                     "Message handlers cannot be installed on a connection "
                     "that uses inline diagnostics (ct_diag CS_INIT).");
    return CS_FAIL;
  }
  (void)context_handle;
  return CS_SUCCEED;
}

}  // namespace oc

namespace {

using oc::Msg;
using oc::ReportConnection;

std::string ThisHostName() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
  return buffer;
}

// ---- ct_con_props --------------------------------------------------------

enum class PropKind { Text, Boolean, Integer };

struct Property {
  CS_INT id;
  PropKind kind;
  bool login;      // fixed while the connection is open
  bool readonly;   // CS_GET only
  bool writeonly;  // CS_SET and CS_CLEAR only
};

constexpr Property kProperties[] = {
    {CS_USERNAME, PropKind::Text, true, false, false},
    {CS_PASSWORD, PropKind::Text, true, false, true},
    {CS_APPNAME, PropKind::Text, true, false, false},
    {CS_HOSTNAME, PropKind::Text, true, false, false},
    {CS_SERVERNAME, PropKind::Text, false, true, false},
    {CS_PACKETSIZE, PropKind::Integer, true, false, false},
    {CS_TEXTLIMIT, PropKind::Integer, false, false, false},
    {CS_LOGIN_STATUS, PropKind::Boolean, false, true, false},
    {CS_BULK_LOGIN, PropKind::Boolean, true, false, false},
    {CS_ASYNC_NOTIFS, PropKind::Boolean, false, false, false},
    {CS_DIAG_TIMEOUT, PropKind::Boolean, false, false, false},
    {CS_EXTRA_INF, PropKind::Boolean, false, false, false},
    {CS_HIDDEN_KEYS, PropKind::Boolean, false, false, false},
    {CS_EXPOSE_FMTS, PropKind::Boolean, false, false, false},
    {CS_SEC_ENCRYPTION, PropKind::Boolean, true, false, false},
    {CS_SEC_NEGOTIATE, PropKind::Boolean, true, false, false},
};

const Property* FindProperty(CS_INT id) {
  for (const Property& p : kProperties)
    if (p.id == id) return &p;
  return nullptr;
}

CS_BOOL* BooleanField(oc_connection& c, CS_INT id) {
  switch (id) {
    case CS_BULK_LOGIN: return &c.bulk_login;
    case CS_ASYNC_NOTIFS: return &c.async_notifs;
    case CS_DIAG_TIMEOUT: return &c.diag_timeout;
    case CS_EXTRA_INF: return &c.extra_inf;
    case CS_HIDDEN_KEYS: return &c.hidden_keys;
    case CS_EXPOSE_FMTS: return &c.expose_fmts;
    case CS_SEC_ENCRYPTION: return &c.sec_encryption;
    case CS_SEC_NEGOTIATE: return &c.sec_negotiate;
  }
  return nullptr;
}

std::string PropertyName(CS_INT id) { return oc::ConstantText(id); }

CS_RETCODE SetText(const std::shared_ptr<oc_connection>& c, CS_INT id,
                   const CS_VOID* buffer, CS_INT buflen) {
  std::string text;
  if (!oc::ReadTextArgument(static_cast<const CS_CHAR*>(buffer), buflen, text)) {
    ReportConnection(c, buffer ? Msg::IllegalValue : Msg::NullParameter,
                     "ct_con_props",
                     buffer ? oc::IllegalValueText(buflen, "buflen")
                            : oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (text.size() > static_cast<size_t>(kMaxPropertyText)) {
    ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                     "The value of " + PropertyName(id) + " is longer than " +
                         std::to_string(kMaxPropertyText) + " bytes.");
    return CS_FAIL;
  }
  std::lock_guard lock(c->mutex);
  switch (id) {
    case CS_USERNAME: c->username = std::move(text); break;
    case CS_PASSWORD:
      // Copied, not moved, so that the working copy can be wiped as well.
      std::fill(c->password.begin(), c->password.end(), '\0');
      c->password.assign(text);
      std::fill(text.begin(), text.end(), '\0');
      break;
    case CS_APPNAME: c->appname = std::move(text); break;
    case CS_HOSTNAME: c->hostname = std::move(text); break;
  }
  return CS_SUCCEED;
}

std::string GetText(oc_connection& c, CS_INT id) {
  switch (id) {
    case CS_USERNAME: return c.username;
    case CS_APPNAME: return c.appname;
    case CS_HOSTNAME: return c.hostname ? *c.hostname : ThisHostName();
    case CS_SERVERNAME: return c.server_name;
  }
  return {};
}

void ClearProperty(oc_connection& c, CS_INT id) {
  switch (id) {
    case CS_USERNAME: c.username.clear(); break;
    case CS_PASSWORD:
      std::fill(c.password.begin(), c.password.end(), '\0');
      c.password.clear();
      break;
    case CS_APPNAME: c.appname.clear(); break;
    case CS_HOSTNAME: c.hostname.reset(); break;
    case CS_PACKETSIZE: c.packetsize = kDefaultPacketSize; break;
    case CS_TEXTLIMIT: c.textlimit = CS_NO_LIMIT; break;
    default:
      if (CS_BOOL* field = BooleanField(c, id)) *field = CS_FALSE;
  }
}

CS_RETCODE GetProperty(const std::shared_ptr<oc_connection>& c,
                       const Property& p, CS_VOID* buffer, CS_INT buflen,
                       CS_INT* outlen) {
  if (buffer == nullptr) {
    ReportConnection(c, Msg::NullParameter, "ct_con_props",
                     oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (p.kind == PropKind::Text) {
    std::string text;
    {
      std::lock_guard lock(c->mutex);
      text = GetText(*c, p.id);
    }
    CS_INT length = 0;
    switch (oc::CopyTextOut(text, static_cast<CS_CHAR*>(buffer), buflen, &length)) {
      case oc::CopyResult::Copied:
        if (outlen) *outlen = length;
        return CS_SUCCEED;
      case oc::CopyResult::TooSmall:
        if (outlen) *outlen = length;
        ReportConnection(c, Msg::BufferTooSmall, "ct_con_props",
                         oc::BufferTooSmallText(buflen, length));
        return CS_FAIL;
      case oc::CopyResult::BadBuffer:
        ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                         oc::IllegalValueText(buflen, "buflen"));
        return CS_FAIL;
    }
  }
  CS_INT value = 0;
  {
    std::lock_guard lock(c->mutex);
    if (p.id == CS_LOGIN_STATUS) value = c->open ? CS_TRUE : CS_FALSE;
    else if (p.id == CS_PACKETSIZE)
      value = c->open ? c->negotiated_packetsize : c->packetsize;
    else if (p.id == CS_TEXTLIMIT) value = c->textlimit;
    else value = *BooleanField(*c, p.id);
  }
  *static_cast<CS_INT*>(buffer) = value;
  if (outlen) *outlen = static_cast<CS_INT>(sizeof(CS_INT));
  return CS_SUCCEED;
}

CS_RETCODE SetProperty(const std::shared_ptr<oc_connection>& c,
                       const Property& p, CS_VOID* buffer, CS_INT buflen) {
  if (p.kind == PropKind::Text) return SetText(c, p.id, buffer, buflen);
  if (buffer == nullptr) {
    ReportConnection(c, Msg::NullParameter, "ct_con_props",
                     oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  const CS_INT value = *static_cast<const CS_INT*>(buffer);
  bool valid;
  switch (p.id) {
    case CS_PACKETSIZE: valid = value > 0; break;
    case CS_TEXTLIMIT: valid = value > 0 || value == CS_NO_LIMIT; break;
    default: valid = value == CS_TRUE || value == CS_FALSE; break;
  }
  if (!valid) {
    ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                     oc::IllegalValueText(value, PropertyName(p.id)));
    return CS_FAIL;
  }
  std::lock_guard lock(c->mutex);
  if (p.id == CS_PACKETSIZE) c->packetsize = value;
  else if (p.id == CS_TEXTLIMIT) c->textlimit = value;
  else *BooleanField(*c, p.id) = value;
  return CS_SUCCEED;
}

CS_RETCODE ConProps(const std::shared_ptr<oc_connection>& c, CS_INT action,
                    CS_INT property, CS_VOID* buffer, CS_INT buflen,
                    CS_INT* outlen) {
  if (action != CS_SET && action != CS_GET && action != CS_CLEAR) {
    ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                     oc::IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  const Property* p = FindProperty(property);
  if (p == nullptr) {
    ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                     oc::IllegalValueText(property, "property"));
    return CS_FAIL;
  }
  if (action == CS_GET) {
    if (p->writeonly) {
      ReportConnection(c, Msg::IllegalValue, "ct_con_props",
                       "The property " + PropertyName(property) + " cannot be read.");
      return CS_FAIL;
    }
    return GetProperty(c, *p, buffer, buflen, outlen);
  }
  if (p->readonly) {
    ReportConnection(c, Msg::ReadOnly, "ct_con_props",
                     "The property " + PropertyName(property) + " is read only.");
    return CS_FAIL;
  }
  bool open;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
  }
  if (p->login && open) {
    ReportConnection(c, Msg::OutOfSequence, "ct_con_props",
                     "The login property " + PropertyName(property) +
                         " cannot change while the connection is open.");
    return CS_FAIL;
  }
  if (action == CS_CLEAR) {
    std::lock_guard lock(c->mutex);
    ClearProperty(*c, property);
    return CS_SUCCEED;
  }
  return SetProperty(c, *p, buffer, buflen);
}

// The value shown by a trace line: a password never appears.
std::string PropertyValueText(CS_INT action, CS_INT property,
                              const CS_VOID* buffer, CS_INT buflen) {
  if (action != CS_SET || buffer == nullptr) return oc::HandleText(buffer);
  if (property == CS_PASSWORD) return "\"********\"";
  const Property* p = FindProperty(property);
  if (p && p->kind == PropKind::Text)
    return oc::QuotedText(static_cast<const CS_CHAR*>(buffer), buflen);
  const CS_INT value = *static_cast<const CS_INT*>(buffer);
  if (p && p->kind == PropKind::Boolean && (value == CS_TRUE || value == CS_FALSE))
    return value == CS_TRUE ? "CS_TRUE" : "CS_FALSE";
  return oc::ConstantText(value);
}

// ---- ct_connect ----------------------------------------------------------

std::string ServerNameArgument(const CS_CHAR* name, CS_INT len, bool& valid) {
  valid = true;
  std::string text;
  if (name != nullptr && !oc::ReadTextArgument(name, len, text)) {
    valid = false;
    return {};
  }
  if (!text.empty()) return text;
  // No name: DSQUERY names the server, else one called SYBASE.
  const char* dsquery = std::getenv("DSQUERY");
  return dsquery && *dsquery ? dsquery : "SYBASE";
}

// Reserves a connection of the context's limit; false when it is reached.
bool ReserveConnection(oc_context& context, CS_INT& limit) {
  std::lock_guard lock(context.mutex);
  limit = context.max_connect;
  if (context.open_connections >= context.max_connect) return false;
  ++context.open_connections;
  return true;
}

void ReleaseConnection(oc_context& context) {
  std::lock_guard lock(context.mutex);
  if (context.open_connections > 0) --context.open_connections;
}

struct LoginTarget {
  std::string interfaces_file;
  CS_INT timeout = CS_NO_LIMIT;
};

LoginTarget TargetOf(oc_context& context) {
  LoginTarget target;
  std::lock_guard lock(context.mutex);
  target.interfaces_file = context.ifile ? *context.ifile
                                         : storage::DefaultInterfacesFileName();
  target.timeout = context.timeout;
  return target;
}

// Finds the server's data directory; reports and gives an empty text when
// the interfaces file does not lead to an embedded server.
std::string FindDataDirectory(const std::shared_ptr<oc_connection>& c,
                              const std::string& file, const std::string& name,
                              std::string& section) {
  const storage::InterfacesEntry entry = storage::ResolveServer(file, name);
  section = entry.ServerName.empty() ? name : entry.ServerName;
  switch (entry.Kind) {
    case storage::InterfacesLookup::Embedded:
      return entry.DataDirectory;
    case storage::InterfacesLookup::FileMissing:
      ReportConnection(c, Msg::InterfacesMissing, "ct_connect",
                       "The interfaces file '" + file + "' could not be opened.",
                       oc::Layer::Directory);
      break;
    case storage::InterfacesLookup::NotFound:
      ReportConnection(c, Msg::ServerNotFound, "ct_connect",
                       "Requested server name '" + name + "' not found.",
                       oc::Layer::Directory);
      break;
    case storage::InterfacesLookup::NoQueryLine:
      ReportConnection(c, Msg::ServerNotFound, "ct_connect",
                       "The entry of server '" + section +
                           "' has no usable query line.",
                       oc::Layer::Directory);
      break;
    case storage::InterfacesLookup::Network:
      ReportConnection(c, Msg::NetworkServer, "ct_connect",
                       "The server '" + section + "' is a network server (" +
                           entry.Protocol +
                           "); this library reaches only embedded servers.",
                       oc::Layer::Directory);
      break;
  }
  return {};
}

void ReportLoginFailure(const std::shared_ptr<oc_connection>& c, const std::string& why) {
  ReportConnection(c, Msg::ConnectFailed, "ct_connect",
                   "The attempt to connect to the server failed" +
                       (why.empty() ? std::string(".") : ": " + why),
                   oc::Layer::Protocol);
}

// The @@spid of a new login: one more than the last, within the process.
int NextSpid() {
  static std::atomic<int> last{0};
  return ++last;
}

// The login itself, with a reserved connection of the context's limit.
CS_RETCODE Login(const std::shared_ptr<oc_connection>& c, const std::string& name) {
  const LoginTarget target = TargetOf(*c->context);
  std::string section;
  const std::string directory =
      FindDataDirectory(c, target.interfaces_file, name, section);
  if (directory.empty()) return CS_FAIL;
  std::string username, password, hostname;
  CS_INT packetsize;
  {
    std::lock_guard lock(c->mutex);
    c->server_name = section;  // the messages of the login carry it
    username = c->username;
    password = c->password;
    hostname = c->hostname ? *c->hostname : ThisHostName();
    packetsize = c->packetsize;
  }
  std::shared_ptr<storage::Server> server;
  std::unique_ptr<storage::Session> session;
  std::unique_ptr<server::executor::Connection> engine;
  std::optional<storage::LoginInfo> login;
  int spid = 0;
  try {
    server = storage::Server::Open(directory);
    login = server->CheckLogin(username, password);
    std::fill(password.begin(), password.end(), '\0');
    if (login) {
      session = server->OpenSession(login->DefaultDatabase);
      session->SetBusyTimeout(oc::SessionTimeout(target.timeout));
      // A statement waiting for another connection's lock on the
      // user-interface thread keeps serving Synchronize steps, so that a
      // worker holding the lock and waiting for that thread gets on.
      session->SetBusyWait([] {
        if (IsMainThread()) CheckSynchronize(0);
      });
      spid = NextSpid();
      engine = std::make_unique<server::executor::Connection>(server, *session, username,
                                                              spid, section);
    }
  } catch (const storage::StorageError& e) {
    std::fill(password.begin(), password.end(), '\0');
    ReportLoginFailure(c, e.Message());
    return CS_FAIL;
  } catch (const std::exception& e) {
    std::fill(password.begin(), password.end(), '\0');
    ReportLoginFailure(c, e.what());
    return CS_FAIL;
  }
  if (!login) {
    oc::QueueServerMessage(c, {4002, 14, 1, 0, "Login failed.", ""});
    ReportLoginFailure(c, "");
    return CS_FAIL;
  }
  const std::string database = session->CurrentDatabase();
  {
    std::lock_guard lock(c->mutex);
    c->server = std::move(server);
    c->session = std::move(session);
    c->engine = std::move(engine);
    c->spid = spid;
    c->prepared.clear();
    c->engine_options.clear();
    c->open = true;
    ++c->generation;
    c->busy = false;
    c->holder = nullptr;
    c->held = false;
    c->options.clear();
    c->negotiated_packetsize = std::clamp(packetsize, kDefaultPacketSize, kMaxPacketSize);
    if (!c->hostname) c->hostname = hostname;
  }
  oc::TraceState(c, "closed -> open");
  oc::QueueServerMessage(
      c, {5701, 10, 1, 0, "Changed database context to '" + database + "'.", ""});
  return CS_SUCCEED;
}

CS_RETCODE Connect(const std::shared_ptr<oc_connection>& c,
                   const CS_CHAR* server_name, CS_INT snamelen) {
  bool valid;
  const std::string name = ServerNameArgument(server_name, snamelen, valid);
  if (!valid) {
    ReportConnection(c, Msg::IllegalValue, "ct_connect",
                     oc::IllegalValueText(snamelen, "snamelen"));
    return CS_FAIL;
  }
  bool open, has_user, initialised;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
    has_user = !c->username.empty();
  }
  {
    std::lock_guard lock(c->context->mutex);
    initialised = c->context->ct_initialised;
  }
  if (!initialised) {
    ReportConnection(c, Msg::OutOfSequence, "ct_connect",
                     "Client-Library is no longer initialised on the connection's context.");
    return CS_FAIL;
  }
  if (open) {
    ReportConnection(c, Msg::OutOfSequence, "ct_connect",
                     "The connection is already open.");
    return CS_FAIL;
  }
  if (!has_user) {
    ReportConnection(c, Msg::OutOfSequence, "ct_connect",
                     "CS_USERNAME must be set before ct_connect().");
    return CS_FAIL;
  }
  CS_INT limit = 0;
  if (!ReserveConnection(*c->context, limit)) {
    ReportConnection(c, Msg::TooManyConnections, "ct_connect",
                     "The context's limit of " + std::to_string(limit) +
                         " open connections (CS_MAX_CONNECT) is reached.");
    return CS_FAIL;
  }
  const CS_RETCODE result = Login(c, name);
  if (result != CS_SUCCEED) ReleaseConnection(*c->context);
  return result;
}

CS_RETCODE Close(const std::shared_ptr<oc_connection>& c, CS_INT option) {
  if (option != CS_UNUSED && option != CS_FORCE_CLOSE) {
    ReportConnection(c, Msg::IllegalValue, "ct_close",
                     oc::IllegalValueText(option, "option"));
    return CS_FAIL;
  }
  bool open, busy;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
    busy = c->busy;
  }
  if (!open) {
    ReportConnection(c, Msg::OutOfSequence, "ct_close", "The connection is not open.");
    return CS_FAIL;
  }
  if (busy && option != CS_FORCE_CLOSE) {
    ReportConnection(c, Msg::ResultsPending, "ct_close",
                     "Results are pending on the connection; cancel them or "
                     "pass CS_FORCE_CLOSE.");
    return CS_FAIL;
  }
  oc::CloseConnection(c);
  return CS_SUCCEED;
}

CS_RETCODE Drop(CS_CONNECTION* handle, const std::shared_ptr<oc_connection>& c) {
  bool open;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
  }
  if (open) {
    ReportConnection(c, Msg::InUse, "ct_con_drop",
                     "The connection is open; call ct_close() first.");
    return CS_FAIL;
  }
  // The connection's commands go with it.
  for (auto& command : oc::Commands().Select([handle](const oc_command& cmd) {
         return cmd.connection_handle == handle;
       }))
    oc::Commands().Remove(command.get());
  oc::TraceState(c, "dropped");
  return oc::Connections().Remove(handle) ? CS_SUCCEED : CS_FAIL;
}

}  // namespace

// ---- The exported calls --------------------------------------------------

extern "C" {

CS_RETCODE ct_con_alloc(CS_CONTEXT* context_handle, CS_CONNECTION** connection) {
  if (connection) *connection = nullptr;
  OC_FAULT_POINT("ct_con_alloc");
  auto context = oc::AcquireContext(context_handle);
  if (!context) return CS_FAIL;
  bool initialised;
  {
    std::lock_guard lock(context->mutex);
    initialised = context->ct_initialised;
  }
  CS_RETCODE result = CS_FAIL;
  std::shared_ptr<oc_connection> made;
  if (!initialised) {
    oc::ReportCt(context, nullptr, Msg::OutOfSequence, "ct_con_alloc",
                 "ct_init() has not been called on this context.");
  } else if (connection == nullptr) {
    oc::ReportCt(context, nullptr, Msg::NullParameter, "ct_con_alloc",
                 oc::NullParameterText("connection"));
  } else {
    made.reset(new (std::nothrow) oc_connection(context_handle, context));
    if (!made) {
      oc::ReportCt(context, nullptr, Msg::NoMemory, "ct_con_alloc",
                   "No memory for a connection.");
    } else {
      *connection = oc::Connections().Add(made);
      result = CS_SUCCEED;
    }
  }
  oc::TraceCall(context, made, "ct_con_alloc",
                oc::HandleText(context.get()) + ", " +
                    oc::HandleText(connection ? *connection : nullptr),
                result);
  return result;
}

CS_RETCODE ct_con_drop(CS_CONNECTION* handle) {
  OC_FAULT_POINT("ct_con_drop");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = Drop(handle, c);
  oc::TraceCall(c->context, c, "ct_con_drop", oc::HandleText(c.get()), result);
  return result;
}

CS_RETCODE ct_con_props(CS_CONNECTION* handle, CS_INT action, CS_INT property,
                        CS_VOID* buffer, CS_INT buflen, CS_INT* outlen) {
  OC_FAULT_POINT("ct_con_props");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = ConProps(c, action, property, buffer, buflen, outlen);
  oc::TraceCall(c->context, c, "ct_con_props",
                oc::HandleText(c.get()) + ", " + oc::ConstantText(action) + ", " +
                    oc::ConstantText(property) + ", " +
                    PropertyValueText(action, property, buffer, buflen) + ", " +
                    oc::ConstantText(buflen),
                result);
  return result;
}

CS_RETCODE ct_connect(CS_CONNECTION* handle, const CS_CHAR* server_name,
                      CS_INT snamelen) {
  OC_FAULT_POINT("ct_connect");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = Connect(c, server_name, snamelen);
  oc::TraceCall(c->context, c, "ct_connect",
                oc::HandleText(c.get()) + ", " + oc::QuotedText(server_name, snamelen) +
                    ", " + oc::ConstantText(snamelen),
                result);
  return result;
}

CS_RETCODE ct_close(CS_CONNECTION* handle, CS_INT option) {
  OC_FAULT_POINT("ct_close");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = Close(c, option);
  oc::TraceCall(c->context, c, "ct_close",
                oc::HandleText(c.get()) + ", " + oc::ConstantText(option), result);
  return result;
}

}  // extern "C"

// ---- Commands (handles only) ---------------------------------------------

extern "C" CS_RETCODE ct_cmd_alloc(CS_CONNECTION* handle, CS_COMMAND** cmdptr) {
  if (cmdptr) *cmdptr = nullptr;
  OC_FAULT_POINT("ct_cmd_alloc");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  CS_RETCODE result = CS_FAIL;
  if (cmdptr == nullptr) {
    ReportConnection(c, Msg::NullParameter, "ct_cmd_alloc", oc::NullParameterText("cmdptr"));
  } else {
    std::shared_ptr<oc_command> cmd(new (std::nothrow) oc_command(handle, c));
    if (!cmd) {
      ReportConnection(c, Msg::NoMemory, "ct_cmd_alloc", "No memory for a command.");
    } else {
      *cmdptr = oc::Commands().Add(std::move(cmd));
      result = CS_SUCCEED;
    }
  }
  oc::TraceCall(c->context, c, "ct_cmd_alloc",
                oc::HandleText(c.get()) + ", " + oc::HandleText(cmdptr ? *cmdptr : nullptr),
                result);
  return result;
}

extern "C" CS_RETCODE ct_cmd_drop(CS_COMMAND* handle) {
  OC_FAULT_POINT("ct_cmd_drop");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  CS_RETCODE result = CS_FAIL;
  if (oc::CommandPending(cmd))
    ReportConnection(cmd->connection, Msg::ResultsPending, "ct_cmd_drop",
                     "The command has results pending; cancel them first.");
  else
    result = oc::Commands().Remove(handle) ? CS_SUCCEED : CS_FAIL;
  oc::TraceCall(cmd->connection->context, cmd->connection, "ct_cmd_drop",
                oc::HandleText(handle), result);
  return result;
}
