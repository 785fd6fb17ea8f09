// TCTLibDatabase: login, database switch, options and disconnect.
#include "CTLibDatabase.h"

#include "CTLibExceptions.h"

const std::array<const char*, RdbmsCount> RdbmsNames = {"Sybase SQL Server", "SQLAnywhere"};

namespace {
[[noreturn]] void NotYet(const char* what) {
  throw ECTLibException(String(what) + " is not available in this build");
}
}  // namespace

TCTLibDatabase::TCTLibDatabase(TComponent* AOwner)
    : TComponent(AOwner),
      FServerList(std::make_unique<TStringList>()),
      FServerNames(std::make_unique<TStringList>()) {
  FDBName = "master";
  FContextName = "default";
  FRdbms = RdbmsNames[0];
}

TCTLibDatabase::~TCTLibDatabase() { DatabaseList().Leave(this); }

void TCTLibDatabase::Loaded() { TComponent::Loaded(); }
void TCTLibDatabase::SetName(const String& NewName) { TComponent::SetName(NewName); }
void TCTLibDatabase::SetDBName(const CTObjectname&) { NotYet("SetDBName"); }
int TCTLibDatabase::GetPacketSize() { return FPacketSize; }
void TCTLibDatabase::SetConnected(bool) { NotYet("SetConnected"); }
void TCTLibDatabase::SetTextSize(int) { NotYet("SetTextSize"); }
void TCTLibDatabase::SetRowCount(int) { NotYet("SetRowCount"); }
void TCTLibDatabase::SetTransLevel(TTransLevel) { NotYet("SetTransLevel"); }
void TCTLibDatabase::SetProcOptions(TProcOptions) { NotYet("SetProcOptions"); }
void TCTLibDatabase::SetDebugOptions(TDebugOptions) { NotYet("SetDebugOptions"); }
String TCTLibDatabase::GetDbVersion() { NotYet("GetDbVersion"); }
int TCTLibDatabase::TimeOut() const { NotYet("TimeOut"); }
void TCTLibDatabase::SetTimeOut(int) { NotYet("SetTimeOut"); }
int TCTLibDatabase::MaxConnect() const { NotYet("MaxConnect"); }
void TCTLibDatabase::SetMaxConnect(int) { NotYet("SetMaxConnect"); }
String TCTLibDatabase::CTLibVersion() const { NotYet("CTLibVersion"); }
CTObjectname TCTLibDatabase::SortOrder() const { NotYet("SortOrder"); }
void TCTLibDatabase::SetSortOrder(const CTObjectname&) { NotYet("SetSortOrder"); }
CTObjectname TCTLibDatabase::Language() const { NotYet("Language"); }
void TCTLibDatabase::SetLanguage(const CTObjectname&) { NotYet("SetLanguage"); }
String TCTLibDatabase::CharSet() const { NotYet("CharSet"); }
void TCTLibDatabase::SetCharSet(const String&) { NotYet("SetCharSet"); }
void TCTLibDatabase::Connect() { NotYet("Connect"); }
void TCTLibDatabase::DisConnect() { NotYet("DisConnect"); }
void TCTLibDatabase::PostConnect(CS_CONNECTION*) { NotYet("PostConnect"); }
void TCTLibDatabase::CancelAll() { NotYet("CancelAll"); }
void TCTLibDatabase::LoadServerList() { NotYet("LoadServerList"); }
String TCTLibDatabase::DefaultIniFile() { NotYet("DefaultIniFile"); }
void TCTLibDatabase::MonitorTrace(const String&) {}

TCTLibDatabase* FindDatabase(const CTObjectname& Name) {
  return dynamic_cast<TCTLibDatabase*>(
      DatabaseList().FindFirst([&](const TComponent& db) { return db.Name() == Name.str(); }));
}
