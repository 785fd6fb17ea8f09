// TCTLibContext: the component that owns one CS-Library context and one
// locale, initialises Client-Library on that context, installs the
// context-level message handlers, and holds the library settings that apply
// to every connection made on it (time-out, connection limit, interfaces
// file, locale names). Connections find their context by ContextName.
//
// Destroying a context releases only its locale: Client-Library and the
// CS-Library context stay initialised to the end of the process.
#pragma once

#include "Component.h"
#include "CTlib_Components.h"
#include "Libcs.h"
#include "libct.h"

class TCTLibContext : public TComponent {
 public:
  // Initialises the context (InitContext); raises ECTLibException with the
  // failed call's text, and the half-made context is freed.
  explicit TCTLibContext(TComponent* AOwner);
  ~TCTLibContext() override;

  // Enters ContextList, then resets ContextName: "default" while the list
  // holds one context, else "context" followed by the number registered.
  void SetName(const String& NewName) override;

  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }

  // The Client-Library version text, or empty when the library gives none.
  String CTLibVersion() const;

  const String& IniFile() const { return FIniFile; }
  void SetIniFile(const String& value);

  const String& CharSet() const { return FCharSet; }
  void SetCharSet(const String& value);

  // Read from the locale at every call; remembered for a later failed read.
  CTObjectname Language() const;
  void SetLanguage(const CTObjectname& value);
  CTObjectname SortOrder() const;
  void SetSortOrder(const CTObjectname& value);

  int MaxConnect() const;
  void SetMaxConnect(int value);
  int TimeOut() const;
  void SetTimeOut(int value);

  const CTObjectname& ContextName() const { return FContextName; }
  void SetContextName(const CTObjectname& value) { FContextName = value; }

  CS_CONTEXT* Handle() const { return FContext; }

  // The handlers installed in the library; each returns CS_SUCCEED.
  static CS_RETCODE ServerMessageCallback(CS_CONTEXT* context, CS_CONNECTION* connection,
                                          CS_SERVERMSG* message);
  static CS_RETCODE ClientMessageCallback(CS_CONTEXT* context, CS_CONNECTION* connection,
                                          CS_CLIENTMSG* message);
  static CS_RETCODE CompletionCallback(CS_CONNECTION* connection, CS_COMMAND* command,
                                       CS_INT function, CS_RETCODE status);
  static CS_RETCODE CSLibMessageCallback(CS_CONTEXT* context, CS_CLIENTMSG* message);

 private:
  void InitContext();
  // Reads one locale name; on failure the remembered value becomes empty.
  CTObjectname ReadLocaleName(CS_INT item, CTObjectname& remembered) const;
  void WriteLocaleName(CS_INT item, const String& value, const char* failure);

  CS_CONTEXT* FContext = nullptr;
  CS_LOCALE* FLocale = nullptr;
  AboutString FAbout;
  bool FMonitor = false;
  String FIniFile;
  String FCharSet;
  mutable CTObjectname FLanguage;
  mutable CTObjectname FSortOrder;
  int FMaxConnect = 25;
  int FTimeOut = 60;
  CTObjectname FContextName;
};

// The first context of ContextList whose ContextName equals Name exactly, or
// null.
TCTLibContext* FindContext(const CTObjectname& Name);
// That context's CS_CONTEXT handle, or null.
CS_CONTEXT* FindContextHandle(const CTObjectname& Name);

// The texts the message handlers show. A message that is not shown gives no
// text. Exposed so that the message filter reads as a table in one place.
struct TContextMessageBox {
  String Text;
  String Caption;
};
bool ServerMessageShown(CS_INT number, CS_INT severity);
TContextMessageBox FormatServerMessage(const CS_SERVERMSG& message);
bool ClientMessageShown(const CS_CLIENTMSG& message);
TContextMessageBox FormatClientMessage(const CS_CLIENTMSG& message);
