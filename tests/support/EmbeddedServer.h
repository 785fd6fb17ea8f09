// A test server in a temporary directory: a fresh embedded server (login sa
// with the given password, further logins and databases), an interfaces file
// whose sections name it or other servers, and, when asked, the SYBASE
// variable pointed at the directory so that a client reads the file from
// SYBASE/INI/SQL.INI. Everything is undone when the object goes: the
// variable gets its old value back and the directory is removed.
//
// The object knows only the server's storage and the file system, so that
// tests of the client library and of the components can both use it; a
// test points its own context at InterfacesFile(). Relies on
// server::storage (Server, EmbeddedQueryLine).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Text of a whole file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces the file's text.
void WriteWholeFile(const std::string& path, const std::string& text);

// A fresh directory under the system's temporary folder, removed with all
// it holds when the object goes. Path() is empty when none could be made.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& prefix = "embedded-server");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// One section of the interfaces file: its name as written and its lines.
// Empty lines stand for the query line of the server being made.
struct InterfacesSection {
  std::string Name;
  std::string Lines;
};

struct EmbeddedServerOptions {
  std::string SaPassword;
  // Logins besides sa, each with its password.
  std::vector<std::pair<std::string, std::string>> Logins;
  // Databases besides master.
  std::vector<std::string> Databases;
  // The sections of the interfaces file, in order.
  std::vector<InterfacesSection> Sections{{"PUBS", ""}};
  // Where the interfaces file goes, below the directory.
  std::string InterfacesName = "sql.ini";
  // Whether SYBASE names the directory while the server lives.
  bool SetSybase = false;
  // The start of the temporary directory's name.
  std::string DirectoryPrefix = "embedded-server";
};

class EmbeddedServer {
 public:
  // Makes the directory, the server and its file; throws std::runtime_error
  // when the directory cannot be made, and what the storage throws when the
  // server cannot.
  explicit EmbeddedServer(EmbeddedServerOptions options);
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // The temporary directory that holds everything.
  const std::string& Directory() const { return FDir.Path(); }
  // The server's data directory, Directory()/pubs.
  const std::string& DataDirectory() const { return FDataDir; }
  // The path of the interfaces file.
  const std::string& InterfacesFile() const { return FInterfacesFile; }
  const std::string& SaPassword() const { return FOptions.SaPassword; }

 private:
  void WriteInterfacesFile() const;

  EmbeddedServerOptions FOptions;
  TempDirectory FDir;
  std::string FDataDir;
  std::string FInterfacesFile;
  // SYBASE as it was before, when the server set it (nullopt inside: unset).
  std::optional<std::optional<std::string>> FOldSybase;
};

}  // namespace testsupport
