// The interfaces file: where a client finds the server it names.
//
// The file has the Windows initialisation form, one section per server:
//
//   [PUBS]
//   query=EMBEDDED,/home/me/servers/pubs
//   master=EMBEDDED,/home/me/servers/pubs
//
// A client reads only the `query` line. Its first comma-separated field names
// the protocol. The protocol word EMBEDDED (any case) means the embedded
// server of this build; everything after the first comma is the path of the
// server's data directory, taken as written except for surrounding spaces.
// Any other protocol word (NLWNSCK host,port; NLMSNMP pipe; ...) is a network
// server, which this build does not reach.
//
// Section and key names match without regard to case, as on the platform the
// file comes from. Blank lines, comment lines starting with ';' or '#',
// spaces around names and values and CR LF line ends are accepted; lines that
// read as nothing are skipped. When a section or key appears twice, the first
// one counts. Paths, the file name included, may be written with backslashes:
// each backslash is read as a path separator.
//
// Relies on the runtime's String and its LocalPath for backslash paths.
#pragma once

#include <vector>

#include "SysUtils.h"

namespace server::storage {

// The protocol word of the embedded server's `query` line.
inline constexpr const char* EmbeddedProtocol = "EMBEDDED";

enum class InterfacesLookup {
  Embedded,     // DataDirectory names the server's data directory
  Network,      // Protocol and Address describe a network server
  NoQueryLine,  // the section exists but carries no usable `query` line
  NotFound,     // no section carries the name
  FileMissing,  // the file cannot be opened
};

struct InterfacesEntry {
  InterfacesLookup Kind = InterfacesLookup::NotFound;
  String ServerName;     // the section name as the file writes it
  String DataDirectory;  // Embedded: the path, backslashes already separators
  String Protocol;       // Network: the protocol word as written
  String Address;        // Network: the rest of the line, as written
};

// A parsed interfaces file. Parsing never fails: a file that cannot be read,
// is not a regular file (a FIFO, a device) or is larger than MaxFileSize
// gives an object whose Loaded() is false. A UTF-8 byte order mark before
// the first line is skipped.
class InterfacesFile {
 public:
  static constexpr std::size_t MaxFileSize = std::size_t(16) << 20;

  // Reads the file; `fileName` may use backslashes.
  static InterfacesFile Load(const String& fileName);
  // Parses text already read.
  static InterfacesFile Parse(std::string_view text);

  bool Loaded() const { return FLoaded; }
  // The section names in file order, each once.
  std::vector<String> SectionNames() const;
  // Resolves a server name to the entry its section describes.
  InterfacesEntry Resolve(const String& serverName) const;

 private:
  struct Section {
    String Name;
    std::vector<std::pair<String, String>> Keys;
  };
  const Section* FindSection(const String& name) const;

  bool FLoaded = false;
  std::vector<Section> FSections;
};

// Reads the file and resolves the name in one step: FileMissing when the
// file cannot be opened.
InterfacesEntry ResolveServer(const String& interfacesFileName, const String& serverName);

// The interfaces file a client uses when none was configured: the value of
// SYBASE (empty when unset) followed by "\INI\SQL.INI".
String DefaultInterfacesFileName();

// The `query` line that names an embedded server's data directory.
String EmbeddedQueryLine(const String& dataDirectory);

}  // namespace server::storage
