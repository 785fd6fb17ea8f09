// ocserver: creates and administers an embedded server's data directory.
//
//   ocserver create <data-dir> [--password-file F]
//   ocserver add-login <data-dir> <name> [--password-file F]
//   ocserver create-database <data-dir> <name>
//   ocserver list <data-dir>
//   ocserver query-line <data-dir>
//   ocserver run-sql <data-dir> <database> <sql-file>
//   ocserver --help
//
// Passwords come from the file named by --password-file (its first line, a
// regular file) or else from one line of standard input; on a terminal the
// password is typed twice without echo. A line longer than the longest
// password is refused as soon as it is. No password is ever given on the
// command line, printed or kept after use. A signal that ends the command
// restores the terminal and removes a server it was creating. Exit codes: 0 done, 1 the operation failed, 2 wrong usage;
// errors go to standard error.
//
// run-sql needs no password: like every command here it opens the data
// directory only when the caller owns it and no other user can reach it, and
// whoever owns the files may change them anyway.
//
// For tests, OCSERVER_FAULT=interrupt-create raises SIGINT in the command
// while it creates a server, after master.db is written.
//
// Relies on the server's storage library and its engine.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "executor/Engine.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace {

using server::storage::Server;
using server::storage::StorageError;

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* HelpText = R"(Usage: ocserver <command> <data-dir> [arguments] [options]

Creates and administers the data directory of an embedded server, which the
client libraries open when a connection names it.

Commands:
  create <data-dir>               create a server: the directory (mode 0700,
                                  new or empty), its master database and the
                                  login sa, whose password is read as below
  add-login <data-dir> <name>     add a login; its password is read as below
  create-database <data-dir> <name>
                                  add a database (one file in the directory)
  list <data-dir>                 list the databases and the logins
  query-line <data-dir>           print the line to put under the server's
                                  section of the interfaces file
  run-sql <data-dir> <database> <sql-file>
                                  run the batches of a SQL file (separated by
                                  lines that hold only "go") on a database as
                                  the login sa; stops at the first batch that
                                  gives an error; rows are read, not shown;
                                  asks no password, as the directory must be
                                  the caller's own (as for every command)
  --help                          show this text

Options:
  --password-file F               read the password from the first line of F
                                  instead of standard input

A password is read from one line of standard input; on a terminal it is
typed twice, without echo. An empty password, or one longer than 511
bytes, is refused; a password file must be a regular file. Names are 1 to 30 letters,
digits or '_', not starting with a digit.

The interfaces file ($SYBASE/INI/SQL.INI) gives each server a section; a
client finds an embedded server by its query line, the protocol word
EMBEDDED followed by a comma and the data directory:

  [PUBS]
  query=EMBEDDED,/home/me/servers/pubs

Exit status: 0 done, 1 the operation failed, 2 wrong usage.
)";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A password held only as long as needed, wiped when it goes.
class Secret {
 public:
  Secret() = default;
  ~Secret() { Wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  String& Text() { return FText; }
  void Wipe() {
    if (!FText.empty()) explicit_bzero(FText.data(), FText.size());
    FText.clear();
  }

 private:
  String FText;
};

// ---------------------------------------------------------------------------
// Signals

// The terminal state to restore if a signal ends the program mid-prompt.
struct termios SavedTerminal;
volatile sig_atomic_t TerminalChanged = 0;

// A signal that ends the program gives the terminal its echo back and takes
// away a server half created, then ends the program as the signal would.
void CleanUpAndDie(int signal) {
  if (TerminalChanged) tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);
  server::storage::RemoveUnfinishedCreations();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallSignalCleanUp() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, CleanUpAndDie);
}

// ---------------------------------------------------------------------------
// Reading passwords

// The longest password the server takes; a longer line is refused before
// more of it is read.
constexpr std::size_t MaxPasswordBytes = server::storage::MaxPasswordLength;

enum class LineRead { Line, Nothing, TooLong };

// Reads one line, without its end (LF or CR LF), of at most `limit` bytes
// from `fd`. Reads a byte at a time, so that nothing after the line is
// taken from a terminal or pipe; stops as soon as the line is too long, so
// that an endless input (/dev/zero) costs nothing. Nothing: the input ended
// before its first byte.
LineRead ReadBoundedLine(int fd, String& line, std::size_t limit) {
  line.clear();
  // Room for the whole line at once: a buffer left behind by a growing
  // string would keep part of the password in freed memory.
  line.reserve(limit + 2);
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(String("cannot read the password: ") + std::strerror(errno));
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    // The limit leaves room for the CR of a CR LF line end.
    if (line.size() > limit) return LineRead::TooLong;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > limit) return LineRead::TooLong;
  return any ? LineRead::Line : LineRead::Nothing;
}

String TooLongText(const String& source) {
  return "the password " + source + " is longer than " + std::to_string(MaxPasswordBytes) + " bytes";
}

// The first line of a password file, which must be a regular file: a
// device or a pipe could give no end, or block the command.
void ReadPasswordFile(const String& fileName, Secret& password) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw Failure("cannot read the password file '" + fileName + "': " + std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  LineRead read = LineRead::Nothing;
  if (regular) {
    try {
      read = ReadBoundedLine(fd, password.Text(), MaxPasswordBytes);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  if (!regular) throw Failure("the password file '" + fileName + "' is not a regular file");
  if (read == LineRead::TooLong) throw Failure(TooLongText("in '" + fileName + "'"));
}

void ReadStandardInput(Secret& password) {
  const LineRead read = ReadBoundedLine(STDIN_FILENO, password.Text(), MaxPasswordBytes);
  if (read == LineRead::Nothing) throw Failure("no password was given on standard input");
  if (read == LineRead::TooLong) throw Failure(TooLongText("on standard input"));
}

// Echo stays off while the object lives; a signal in between restores it
// through CleanUpAndDie.
class QuietTerminal {
 public:
  QuietTerminal() {
    if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) throw Failure("cannot read the terminal settings");
    struct termios quiet = SavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    TerminalChanged = 1;
    // What was typed before the prompt is dropped: it was typed with echo.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~QuietTerminal() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);
    TerminalChanged = 0;
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// One typed line after its prompt; false when the terminal gave no line.
bool ReadTyped(const String& prompt, Secret& typed) {
  std::cerr << prompt << std::flush;
  const LineRead read = ReadBoundedLine(STDIN_FILENO, typed.Text(), MaxPasswordBytes);
  std::cerr << "\n";
  if (read == LineRead::TooLong) throw Failure(TooLongText("typed"));
  return read == LineRead::Line;
}

// Times a new password may be typed twice before the command gives up.
constexpr int TerminalAttempts = 3;

// A new password, typed twice without echo: a typing error would otherwise
// become the password. When the two differ, both are asked again.
void ReadNewPasswordFromTerminal(const String& login, Secret& password) {
  QuietTerminal quiet;
  for (int attempt = 1; attempt <= TerminalAttempts; ++attempt) {
    if (!ReadTyped("Password for " + login + ": ", password)) throw Failure("no password was given");
    if (password.Text().empty()) return;  // refused by the caller
    Secret again;
    if (!ReadTyped("Retype the password for " + login + ": ", again)) throw Failure("no password was given");
    if (again.Text() == password.Text()) return;
    password.Wipe();
    std::cerr << "The two passwords differ." << (attempt < TerminalAttempts ? " Type it again.\n" : "\n");
  }
  throw Failure("no password was chosen in " + std::to_string(TerminalAttempts) + " tries; nothing was done");
}

// The password of a login being made: from the file, else from a terminal
// (typed twice), else one line of standard input.
void ReadPassword(const std::optional<String>& passwordFile, const String& login, Secret& password) {
  if (passwordFile)
    ReadPasswordFile(*passwordFile, password);
  else if (isatty(STDIN_FILENO))
    ReadNewPasswordFromTerminal(login, password);
  else
    ReadStandardInput(password);
  if (password.Text().empty()) throw Failure("the password is empty");
}

// ---------------------------------------------------------------------------
// Commands

struct Arguments {
  String Command;
  std::vector<String> Positional;
  std::optional<String> PasswordFile;
};

Arguments Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const String arg = argv[i];
    if (arg == "--password-file") {
      if (i + 1 >= argc) throw UsageError("--password-file needs a file name");
      args.PasswordFile = argv[++i];
    } else if (arg.rfind("--password-file=", 0) == 0) {
      args.PasswordFile = arg.substr(std::strlen("--password-file="));
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg == "--help" || arg == "-h")) {
      throw UsageError("unknown option '" + arg + "'");
    } else if (args.Command.empty()) {
      args.Command = arg;
    } else {
      args.Positional.push_back(arg);
    }
  }
  return args;
}

void Expect(const Arguments& args, std::size_t count, const char* form) {
  if (args.Positional.size() != count) throw UsageError(String("usage: ocserver ") + form);
}

void NoPasswordFile(const Arguments& args) {
  if (args.PasswordFile) throw UsageError("'" + args.Command + "' takes no password");
}

// The interfaces file reads every backslash as a separator and trims the
// value, and a line end would cut the line: such a path cannot be named.
void CheckNameable(const String& path) {
  if (path.find_first_of("\\\r\n") != String::npos || path.back() == ' ' || path.back() == '\t')
    throw Failure("the path '" + path + "' cannot be written in an interfaces file (backslash, line end or "
                  "trailing blank); choose another directory");
}

int Create(const Arguments& args) {
  Expect(args, 1, "create <data-dir> [--password-file F]");
  Secret password;
  ReadPassword(args.PasswordFile, "sa", password);
  Server::Create(args.Positional[0], password.Text());
  password.Wipe();
  const auto server = Server::Open(args.Positional[0]);
  std::cout << "Created server in " << server->DataDirectory() << ".\n";
  return 0;
}

int AddLogin(const Arguments& args) {
  Expect(args, 2, "add-login <data-dir> <name> [--password-file F]");
  const auto server = Server::Open(args.Positional[0]);
  const String& name = args.Positional[1];
  if (!server::storage::IsValidName(name)) throw Failure("'" + name + "' is not a valid login name");
  Secret password;
  ReadPassword(args.PasswordFile, name, password);
  const auto login = server->AddLogin(name, password.Text());
  std::cout << "Added login '" << login.Name << "' (suid " << login.Suid << ").\n";
  return 0;
}

int CreateDatabase(const Arguments& args) {
  Expect(args, 2, "create-database <data-dir> <name>");
  NoPasswordFile(args);
  const auto database = Server::Open(args.Positional[0])->CreateDatabase(args.Positional[1]);
  std::cout << "Created database '" << database.Name << "' (dbid " << database.DbId << ").\n";
  return 0;
}

int List(const Arguments& args) {
  Expect(args, 1, "list <data-dir>");
  NoPasswordFile(args);
  const auto server = Server::Open(args.Positional[0]);
  std::printf("Databases:\n  %-6s %-30s %s\n", "dbid", "name", "created");
  for (const auto& db : server->Databases())
    std::printf("  %-6d %-30s %s\n", db.DbId, db.Name.c_str(), db.CreationDate.c_str());
  std::printf("Logins:\n  %-6s %-30s %s\n", "suid", "name", "default database");
  for (const auto& login : server->Logins())
    std::printf("  %-6d %-30s %s\n", login.Suid, login.Name.c_str(), login.DefaultDatabase.c_str());
  return 0;
}

int QueryLine(const Arguments& args) {
  Expect(args, 1, "query-line <data-dir>");
  NoPasswordFile(args);
  const auto server = Server::Open(args.Positional[0]);
  CheckNameable(server->DataDirectory());
  std::cout << server::storage::EmbeddedQueryLine(server->DataDirectory()) << "\n";
  return 0;
}

// ---------------------------------------------------------------------------
// Running a SQL file

// A SQL file is outside input: it is read whole only when it is a regular
// file of sensible size and holds text, never a zero byte.
constexpr std::uintmax_t MaxSqlFileSize = std::uintmax_t(64) << 20;

String ReadSqlFile(const String& fileName) {
  std::error_code ec;
  const auto status = std::filesystem::status(fileName, ec);
  if (ec || !std::filesystem::exists(status))
    throw Failure("cannot read the SQL file '" + fileName + "': no such file");
  if (!std::filesystem::is_regular_file(status)) throw Failure("the SQL file '" + fileName + "' is not a regular file");
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec) throw Failure("cannot read the SQL file '" + fileName + "'");
  if (size > MaxSqlFileSize) throw Failure("the SQL file '" + fileName + "' is larger than 64 MiB");
  std::ifstream in(fileName, std::ios::binary);
  String text;
  text.resize(static_cast<std::size_t>(size));
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
    throw Failure("cannot read the SQL file '" + fileName + "'");
  if (text.find('\0') != String::npos)
    throw Failure("the SQL file '" + fileName + "' holds a zero byte: it is not SQL text");
  return text;
}

struct SqlBatch {
  String Text;
  int FirstLine = 1;  // the file's line where the batch starts
};

bool IsGoLine(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return false;
  const auto last = line.find_last_not_of(" \t\r");
  const std::string_view word = line.substr(first, last - first + 1);
  return word.size() == 2 && (word[0] == 'g' || word[0] == 'G') && (word[1] == 'o' || word[1] == 'O');
}

// The batches of a script: the lines between go lines, blank batches left out.
std::vector<SqlBatch> SplitBatches(const String& text) {
  std::vector<SqlBatch> batches;
  SqlBatch current;
  int lineNo = 0;
  auto flush = [&](int nextLine) {
    if (current.Text.find_first_not_of(" \t\r\n") != String::npos) batches.push_back(current);
    current = SqlBatch{String(), nextLine};
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == String::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    ++lineNo;
    if (IsGoLine(line))
      flush(lineNo + 1);
    else
      current.Text.append(line).append("\n");
    start = end + 1;
  }
  flush(lineNo + 1);
  return batches;
}

// Runs one batch, reporting its messages by the file's lines; false when a
// statement of it failed.
bool RunBatch(server::executor::Connection& connection, const SqlBatch& batch, const String& fileName) {
  using server::executor::Result;
  auto run = connection.Execute(batch.Text);
  bool failed = false;
  for (Result r; (r = run->Next()) != Result::End;) {
    if (r == Result::Row) {
      while (run->Fetch()) {
      }
    } else if (r == Result::CmdFail) {
      failed = true;
    } else if (r == Result::Message) {
      const auto& m = run->Message();
      const int line = batch.FirstLine + std::max(m.line, 1) - 1;
      const String where = fileName + ", line " + std::to_string(line) + ": ";
      if (m.severity > 10) {
        failed = true;
        std::cerr << "ocserver: " << where << "Msg " << m.number << ", Level " << m.severity << ": " << m.text << "\n";
      } else {
        std::cout << where << m.text << "\n";
      }
    }
  }
  return !failed;
}

int RunSql(const Arguments& args) {
  Expect(args, 3, "run-sql <data-dir> <database> <sql-file>");
  NoPasswordFile(args);
  const String& database = args.Positional[1];
  const String& fileName = args.Positional[2];
  if (!server::storage::IsValidName(database)) throw Failure("'" + database + "' is not a valid database name");
  const auto server = Server::Open(args.Positional[0]);
  if (!server->FindDatabase(database)) throw Failure("the server has no database '" + database + "'");
  const auto batches = SplitBatches(ReadSqlFile(fileName));
  const auto session = server->OpenSession(database);
  server::executor::Connection connection(server, *session, "sa");
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (!RunBatch(connection, batches[i], fileName)) {
      std::cerr << "ocserver: stopped at the batch that starts on line " << batches[i].FirstLine << " of " << fileName
                << "; the " << i << " batches before it were run\n";
      return ExitFailed;
    }
  }
  std::cout << "Ran " << batches.size() << " batches of " << fileName << " on database '" << database << "'.\n";
  return 0;
}

int Run(int argc, char** argv) {
  const Arguments args = Parse(argc, argv);
  if (args.Command == "--help" || args.Command == "-h") {
    std::cout << HelpText;
    return 0;
  }
  if (args.Command.empty()) throw UsageError("no command given (see ocserver --help)");
  if (args.Command == "create") return Create(args);
  if (args.Command == "add-login") return AddLogin(args);
  if (args.Command == "create-database") return CreateDatabase(args);
  if (args.Command == "list") return List(args);
  if (args.Command == "query-line") return QueryLine(args);
  if (args.Command == "run-sql") return RunSql(args);
  throw UsageError("unknown command '" + args.Command + "' (see ocserver --help)");
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalCleanUp();
  // Test switch: a signal arrives while the server is being created.
  if (const char* fault = std::getenv("OCSERVER_FAULT"); fault && String(fault) == "interrupt-create")
    server::storage::InterruptNextCreate(SIGINT);
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "ocserver: " << e.what() << "\n";
    return ExitUsage;
  } catch (const StorageError& e) {
    std::cerr << "ocserver: " << e.Message() << "\n";
    return ExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "ocserver: " << e.what() << "\n";
    return ExitFailed;
  }
}
