// The test server in a temporary directory: making the directory, the
// server, its logins and databases and the interfaces file, and undoing it.
#include "EmbeddedServer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace testsupport {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TempDirectory::TempDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place. If it fails, FPath stays empty, and EmbeddedServer
  // refuses to go on.
  if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // The error_code overload of remove_all keeps a failed removal from throwing in the destructor.
  if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
}

EmbeddedServer::EmbeddedServer(EmbeddedServerOptions options)
    : FOptions(std::move(options)), FDir(FOptions.DirectoryPrefix) {
  if (Directory().empty()) throw std::runtime_error("no temporary directory for the test server");
  FDataDir = Directory() + "/pubs";
  server::storage::Server::Create(FDataDir, FOptions.SaPassword);
  // The server is reopened only when extra logins or databases are asked for, since Create alone
  // already sets up sa.
  if (!FOptions.Logins.empty() || !FOptions.Databases.empty()) {
    auto server = server::storage::Server::Open(FDataDir);
    for (const auto& [name, password] : FOptions.Logins) server->AddLogin(name, password);
    for (const std::string& name : FOptions.Databases) server->CreateDatabase(name);
  }
  FInterfacesFile = Directory() + "/" + FOptions.InterfacesName;
  WriteInterfacesFile();
  if (FOptions.SetSybase) {
    const char* old = std::getenv("SYBASE");
    // The outer optional marks that SYBASE was changed. The inner one holds its old value, or
    // nullopt if it was unset, so the destructor knows whether to restore it or unset it.
    FOldSybase.emplace(old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv("SYBASE", Directory().c_str(), 1);
  }
}

EmbeddedServer::~EmbeddedServer() {
  if (!FOldSybase) return;
  if (*FOldSybase)
    ::setenv("SYBASE", FOldSybase->value().c_str(), 1);
  else
    ::unsetenv("SYBASE");
}

void EmbeddedServer::WriteInterfacesFile() const {
  const std::filesystem::path file(FInterfacesFile);
  std::filesystem::create_directories(file.parent_path());
  std::string text;
  for (const InterfacesSection& section : FOptions.Sections) {
    // Puts a blank line between sections.
    if (!text.empty()) text += "\n";
    const std::string lines =
        section.Lines.empty() ? server::storage::EmbeddedQueryLine(FDataDir) : section.Lines;
    text += "[" + section.Name + "]\n" + lines + "\n";
  }
  WriteWholeFile(FInterfacesFile, text);
}

}  // namespace testsupport
