// TCTLibContext: initialisation, property accessors, the context lookups and
// the context-level message handlers.
//
// The handlers may be called on any thread that made a failing library call
// (a grid or bulk-copy worker among them); their boxes are shown on the
// user-interface thread through Synchronize while that thread waits.
#include "CTLibContext.h"

#include <cstring>

#include "CTLibExceptions.h"
#include "Dialogs.h"
#include "Published.h"
#include "Thread.h"
#include "WinApi.h"

namespace {

// Shows the box on the user-interface thread. Nothing may leave a handler
// that the library called, so a failure to show is swallowed.
void ShowStopBox(const TContextMessageBox& box) {
  try {
    TThread::Synchronize(nullptr, [&box] {
      MessageBoxA(GetActiveWindow(), box.Text.c_str(), box.Caption.c_str(), MB_OK | MB_ICONSTOP);
    });
  } catch (...) {
  }
}

// Runs once, while this file's statics are initialised, so TCTLibContext is registered before any
// form can name it. Each Default call applies to the Prop just before it, so only Monitor is given
// a default of false.
[[maybe_unused]] const bool registered = [] {
  RegisterClass<TCTLibContext, TComponent>("TCTLibContext")
      .Prop("About", &TCTLibContext::About, &TCTLibContext::SetAbout)
      .Prop("Monitor", &TCTLibContext::Monitor, &TCTLibContext::SetMonitor)
      .Default(false)
      .Prop("IniFile", &TCTLibContext::IniFile, &TCTLibContext::SetIniFile)
      .Prop("CharSet", &TCTLibContext::CharSet, &TCTLibContext::SetCharSet)
      .Prop("Language", &TCTLibContext::Language, &TCTLibContext::SetLanguage)
      .Prop("SortOrder", &TCTLibContext::SortOrder, &TCTLibContext::SetSortOrder)
      .Prop("MaxConnect", &TCTLibContext::MaxConnect, &TCTLibContext::SetMaxConnect)
      .Prop("ContextName", &TCTLibContext::ContextName, &TCTLibContext::SetContextName)
      .Prop("TimeOut", &TCTLibContext::TimeOut, &TCTLibContext::SetTimeOut);
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TCTLibContext::TCTLibContext(TComponent* AOwner) : TComponent(AOwner) {
  // At most 300 characters of the environment value are used.
  FIniFile = GetEnvironmentVariable("SYBASE").substr(0, 300) + "\\INI\\SQL.INI";
  // This is only the starting name. SetName replaces it with "default" or "contextN" once the
  // component is named.
  FContextName = "default";
  try {
    // Any failure inside InitContext arrives here as an ECTLibException carrying the text of the
    // call that failed.
    InitContext();
  } catch (...) {
    // The destructor does not run for a constructor that raises; the locale
    // is the one resource a failed initialisation can leave allocated.
    if (FLocale) cs_loc_drop(FContext, FLocale);
    throw;
  }
}

TCTLibContext::~TCTLibContext() {
  // The context leaves the list before its locale is dropped, so FindContext can no longer return
  // it once teardown has begun.
  ContextList().Leave(this);
  if (FLocale) cs_loc_drop(FContext, FLocale);
}

void TCTLibContext::InitContext() {
  ContextList();  // made on first use
  if (cs_ctx_alloc(CS_VERSION_100, &FContext) != CS_SUCCEED) throw ECTLibException("ctx_alloc Failed");
  if (ct_init(FContext, CS_VERSION_100) != CS_SUCCEED) throw ECTLibException("ct_init Failed");
  if (cs_loc_alloc(FContext, &FLocale) != CS_SUCCEED) {
    // Resetting the handle keeps the constructor's catch from dropping a locale that was never
    // allocated.
    FLocale = nullptr;
    throw ECTLibException("cs_loc_alloc Failed");
  }

  // The buffer is zero-filled, so a character-set name shorter than 32 bytes is followed by zeros.
  char charset[32] = {};
  CS_INT length = 0;
  if (cs_locale(FContext, CS_GET, FLocale, CS_SYB_CHARSET, charset, sizeof charset, &length) !=
      CS_SUCCEED)
    throw ECTLibException("cs_locale Failed");
  FCharSet = BufferText(charset, sizeof charset);

  struct Handler {
    CS_INT kind;
    CS_VOID* function;
    const char* failure;
  };
  // Handlers are installed in table order. The first one the library refuses raises, and the
  // handlers after it are never installed.
  const Handler handlers[] = {
      {CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(&ServerMessageCallback),
       "ct_callback Failed for CS_SERVERMSG_CB"},
      {CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(&ClientMessageCallback),
       "ct_callback Failed for CS_CLIENTMSG_CB"},
      {CS_COMPLETION_CB, reinterpret_cast<CS_VOID*>(&CompletionCallback),
       "ct_callback Failed for CS_COMPLETION_CB"},
  };
  for (const Handler& h : handlers)
    if (ct_callback(FContext, nullptr, CS_SET, h.kind, h.function) != CS_SUCCEED)
      throw ECTLibException(h.failure);

  // CS-Library messages reach CSLibMessageCallback. That function passes them on to the client
  // handler with no connection, so they go through the same filter and box as client messages.
  cs_config(FContext, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(&CSLibMessageCallback),
            CS_UNUSED, nullptr);
  // FTimeOut still holds its initial 60 here, because nothing has called SetTimeOut yet. It is
  // copied into a CS_INT because ct_config takes a pointer to the library's own integer type.
  CS_INT timeout = FTimeOut;
  ct_config(FContext, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr);
}

void TCTLibContext::SetName(const String& NewName) {
  TComponent::SetName(NewName);
  // Count is read after Enter, so it includes this context. Naming the first context gives
  // "default", and naming a second gives "context2". Any ContextName set before naming is
  // overwritten.
  ContextList().Enter(this);
  int count = ContextList().Count();
  FContextName = count == 1 ? String("default") : "context" + IntToStr(count);
}

// ---------------------------------------------------------------------------
// Properties

String TCTLibContext::CTLibVersion() const {
  char version[1025] = {};
  CS_INT length = 0;
  // If the library will not report a version, the result is an empty string rather than an
  // exception.
  if (ct_config(FContext, CS_GET, CS_VER_STRING, version, sizeof version, &length) != CS_SUCCEED)
    return String();
  return BufferText(version, sizeof version);
}

void TCTLibContext::SetIniFile(const String& value) {
  // A blank or all-space name is ignored, and both the library setting and FIniFile keep their
  // previous value.
  if (Trim(value).empty()) return;
  // The library takes the name in a buffer of 1024 characters; a longer one
  // is cut to 1023 and its end.
  char buffer[1024] = {};
  std::memcpy(buffer, value.data(), std::min(value.size(), sizeof buffer - 1));
  ct_config(FContext, CS_SET, CS_IFILE, buffer, sizeof buffer, nullptr);
  // FIniFile keeps the full text even when the library was given a shortened copy.
  FIniFile = value;
}

void TCTLibContext::WriteLocaleName(CS_INT item, const String& value, const char* failure) {
  String text = value;  // the library reads a zero-terminated copy
  // Each setter calls this before storing the value, so a name the library refuses raises and
  // leaves the remembered field unchanged.
  if (cs_locale(FContext, CS_SET, FLocale, item, text.data(), CS_NULLTERM, nullptr) != CS_SUCCEED)
    throw ECTLibException(failure);
}

// This is const but writes to remembered, which is why FLanguage and FSortOrder are mutable. If
// the locale read fails, the remembered value is cleared and an empty name is returned.
CTObjectname TCTLibContext::ReadLocaleName(CS_INT item, CTObjectname& remembered) const {
  char buffer[31] = {};
  CS_INT length = 0;
  if (cs_locale(FContext, CS_GET, FLocale, item, buffer, sizeof buffer, &length) != CS_SUCCEED)
    remembered = CTObjectname();
  else
    remembered = BufferText(buffer, sizeof buffer);
  return remembered;
}

void TCTLibContext::SetCharSet(const String& value) {
  WriteLocaleName(CS_SYB_CHARSET, value, "cs_locale Failed. Invalid CS_SYB_CHARSET");
  FCharSet = value;
}

CTObjectname TCTLibContext::Language() const { return ReadLocaleName(CS_SYB_LANG, FLanguage); }

void TCTLibContext::SetLanguage(const CTObjectname& value) {
  WriteLocaleName(CS_SYB_LANG, value, "cs_locale Failed. Invalid CS_SYB_LANG");
  FLanguage = value;
}

CTObjectname TCTLibContext::SortOrder() const {
  return ReadLocaleName(CS_SYB_SORTORDER, FSortOrder);
}

void TCTLibContext::SetSortOrder(const CTObjectname& value) {
  WriteLocaleName(CS_SYB_SORTORDER, value, "cs_locale Failed. Invalid CS_SYB_SORTORDER");
  FSortOrder = value;
}

int TCTLibContext::MaxConnect() const {
  CS_INT value = 0;
  // The library's current value is preferred. If the query fails, the last value set here is
  // returned, which is 25 if nothing has been set.
  if (ct_config(FContext, CS_GET, CS_MAX_CONNECT, &value, CS_UNUSED, nullptr) != CS_SUCCEED)
    return FMaxConnect;
  return value;
}

void TCTLibContext::SetMaxConnect(int value) {
  // Zero or a negative value raises before anything is stored. For example, SetMaxConnect(0)
  // leaves both the field and the library unchanged.
  if (value < 1) throw ECTLibException("Invalid MaxConnect value");
  FMaxConnect = value;
  CS_INT limit = value;
  ct_config(FContext, CS_SET, CS_MAX_CONNECT, &limit, CS_UNUSED, nullptr);
}

int TCTLibContext::TimeOut() const {
  CS_INT value = 0;
  if (ct_config(FContext, CS_GET, CS_TIMEOUT, &value, CS_UNUSED, nullptr) != CS_SUCCEED)
    return FTimeOut;
  return value;
}

void TCTLibContext::SetTimeOut(int value) {
  // Validated like MaxConnect. The field is updated before the library call, and the library
  // call's result is not checked.
  if (value < 1) throw ECTLibException("Invalid TimeOut value");
  FTimeOut = value;
  CS_INT seconds = value;
  ct_config(FContext, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr);
}

// ---------------------------------------------------------------------------
// Lookups

TCTLibContext* FindContext(const CTObjectname& Name) {
  // Names are compared exactly, and when several contexts share a name, the first one in list
  // order wins.
  return ContextList().FindFirst(
      [&](const TCTLibContext& context) { return context.ContextName() == Name; });
}

CS_CONTEXT* FindContextHandle(const CTObjectname& Name) {
  TCTLibContext* context = FindContext(Name);
  return context ? context->Handle() : nullptr;
}

// ---------------------------------------------------------------------------
// Message handlers

bool ServerMessageShown(CS_INT number, CS_INT severity) {
  // These two numbers are checked first, so they are hidden at any severity. For example, 5701
  // with severity 10 is not shown. Anything with severity above 3, or number 0, is then always
  // shown.
  if (number == 2409 || number == 5701) return false;
  if (severity > 3 || number == 0) return true;
  static const CS_INT listed[] = {3612, 3613, 3614, 3615, 6201, 6203, 6215, 6217, 6219, 6223,
                                  6225, 6227, 6272, 6273, 6276, 6278, 6282, 6286, 6289};
  for (CS_INT n : listed)
    if (number == n) return true;
  // Low-severity messages are shown only when their number is listed or falls in a range. For
  // example, 7310 at severity 2 is shown, while 7330 at severity 2 is not.
  return (number >= 7309 && number <= 7326) || (number >= 7337 && number <= 7341) ||
         (number >= 7349 && number <= 7362);
}

TContextMessageBox FormatServerMessage(const CS_SERVERMSG& message) {
  String text = "Message: " + IntToStr(message.msgnumber) + ",  " + "Severity: " +
                IntToStr(message.severity) + "\r\r";
  // Message 4002 is shown without the "Line:" row, and the text follows the header directly.
  if (message.msgnumber != 4002) text += "Line: " + IntToStr(message.line) + "\r";
  text += BufferText(message.text, CS_MAX_MSG);
  return {text, "SQL Server Message - " + IntToStr(message.msgnumber)};
}

bool ClientMessageShown(const CS_CLIENTMSG& message) {
  // A message is shown only when its severity is between 1 and 99999 and its number part is not
  // 44. A severity-0 message is never shown.
  return message.severity >= 1 && message.severity < 100000 && CS_NUMBER(message.msgnumber) != 44;
}

TContextMessageBox FormatClientMessage(const CS_CLIENTMSG& message) {
  String text = "Message: " + IntToStr(CS_NUMBER(message.msgnumber)) + ",  " + "Severity: " +
                IntToStr(message.severity) + ",  " + "Origin: " +
                IntToStr(CS_ORIGIN(message.msgnumber)) + "\r\r" +
                BufferText(message.msgstring, CS_MAX_MSG);
  String os = BufferText(message.osstring, CS_MAX_MSG);
  // The "OS:" row is added only when the library supplied operating-system text.
  if (!os.empty()) text += "\rOS: " + os;
  return {text, "CT-Library error"};
}

CS_RETCODE TCTLibContext::ServerMessageCallback(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* message) {
  // A null message is ignored. The handler returns CS_SUCCEED whether or not a box was shown.
  if (message && ServerMessageShown(message->msgnumber, message->severity))
    ShowStopBox(FormatServerMessage(*message));
  return CS_SUCCEED;
}

CS_RETCODE TCTLibContext::ClientMessageCallback(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* message) {
  if (message && ClientMessageShown(*message)) ShowStopBox(FormatClientMessage(*message));
  return CS_SUCCEED;
}

CS_RETCODE TCTLibContext::CSLibMessageCallback(CS_CONTEXT* context, CS_CLIENTMSG* message) {
  return ClientMessageCallback(context, nullptr, message);
}

CS_RETCODE TCTLibContext::CompletionCallback(CS_CONNECTION*, CS_COMMAND*, CS_INT, CS_RETCODE) {
  try {
    // A box with this fixed text is shown each time the library reports a completion. Any failure
    // to show it is swallowed for the same reason as in ShowStopBox.
    TThread::Synchronize(nullptr,
                         [] { ShowMessage("cl_completion_handler called. NOT CURRENTLY USED"); });
  } catch (...) {
  }
  return CS_SUCCEED;
}
