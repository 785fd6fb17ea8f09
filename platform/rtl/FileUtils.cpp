// Files and paths: the backslash mapping, the platform's input/output error
// messages, and the buffered text-file reader and writer on C stdio.
#include "FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

String LocalPath(std::string_view platformPath) {
  String path(platformPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

EInOutError InOutErrorFromErrno(int err) {
  // The platform's numbers and texts for the failures a file operation meets.
  switch (err) {
    case ENOENT: return EInOutError("File not found", 2);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return EInOutError("Invalid filename", 3);
    case EMFILE:
    case ENFILE: return EInOutError("Too many open files", 4);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return EInOutError("File access denied", 5);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return EInOutError("Disk full", 101);
    default: return EInOutError("I/O error " + std::to_string(err), err);
  }
}

namespace {

std::FILE* OpenOrRaise(std::string_view platformPath, const char* mode) {
  String path = LocalPath(platformPath);
  // An empty name or one holding a zero byte names no file.
  if (path.empty() || path.find('\0') != String::npos) throw InOutErrorFromErrno(ENOENT);
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) throw InOutErrorFromErrno(errno);
  return file;
}

}  // namespace

String ReadRegularFile(std::string_view platformPath, std::size_t maxBytes) {
  const String path = LocalPath(platformPath);
  if (path.empty() || path.find('\0') != String::npos) throw InOutErrorFromErrno(ENOENT);
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw InOutErrorFromErrno(errno);
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw InOutErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) throw InOutErrorFromErrno(EACCES);
  if (static_cast<std::size_t>(st.st_size) > maxBytes) throw EInOutError("File too large", 7);
  String text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InOutErrorFromErrno(errno);
    if (n == 0) return text;
    // The file may grow after the size was read.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) throw EInOutError("File too large", 7);
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// ---------------------------------------------------------------------------
// TTextFileReader

TTextFileReader::TTextFileReader(std::string_view platformPath) : FFile(OpenOrRaise(platformPath, "rb")) {}

TTextFileReader::~TTextFileReader() {
  if (FFile) std::fclose(FFile);
}

int TTextFileReader::NextByte() {
  if (FPending != EOF - 1) {
    int byte = FPending;
    FPending = EOF - 1;
    return byte;
  }
  int byte = std::getc(FFile);
  // A directory opens on Linux and fails at the first read (EISDIR).
  if (byte == EOF && std::ferror(FFile)) throw InOutErrorFromErrno(errno);
  return byte;
}

int TTextFileReader::PeekByte() {
  if (FPending == EOF - 1) FPending = NextByte();
  return FPending;
}

bool TTextFileReader::ReadLine(String& line) {
  line.clear();
  int byte = NextByte();
  if (byte == EOF) return false;
  while (byte != EOF) {
    if (byte == '\n') return true;
    if (byte == '\r') {
      if (PeekByte() == '\n') NextByte();
      return true;
    }
    line += static_cast<char>(byte);
    byte = NextByte();
  }
  return true;
}

std::vector<String> ReadTextFileLines(std::string_view platformPath) {
  TTextFileReader reader(platformPath);
  std::vector<String> lines;
  String line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// TTextFileWriter

TTextFileWriter::TTextFileWriter(std::string_view platformPath) : FFile(OpenOrRaise(platformPath, "wb")) {}

TTextFileWriter::~TTextFileWriter() {
  if (FFile) std::fclose(FFile);
}

void TTextFileWriter::Write(std::string_view text) {
  if (!FFile) throw EInOutError("File not open", 103);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), FFile) != text.size())
    throw InOutErrorFromErrno(errno);
}

void TTextFileWriter::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TTextFileWriter::Close() {
  if (!FFile) return;
  std::FILE* file = FFile;
  FFile = nullptr;
  // The buffer reaches the disk here; a failure to write it is the write's failure.
  if (std::fclose(file) != 0) throw InOutErrorFromErrno(errno);
}
