// Files and paths: the backslash mapping, the platform's input/output error
// messages, the buffered text-file reader and writer and the data-file
// reader on C stdio, and the replacing writer on a plain file descriptor.
#include "FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// Opens a file for writing as fopen's "wb" does, without ever waiting for a
// FIFO's reader, and empties it only once it is known to be one we write.
std::FILE* CreateForWriting(std::string_view platformPath, TWriteTarget target) {
  const String path = LocalPath(platformPath);
  if (path.empty() || path.find('\0') != String::npos) throw InOutErrorFromErrno(ENOENT);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  // ENXIO: a FIFO without a reader (or a device without its unit).
  if (fd < 0) throw InOutErrorFromErrno(errno == ENXIO && target == TWriteTarget::RegularFileOnly ? EACCES : errno);
  auto fail = [fd](int err) {
    ::close(fd);
    throw InOutErrorFromErrno(err);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && target == TWriteTarget::RegularFileOnly) fail(EACCES);
  if (regular && ::ftruncate(fd, 0) != 0) fail(errno);
  // Writes block as they would after a plain open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) fail(errno);
  return file;
}

}  // namespace

TTextFileWriter::TTextFileWriter(std::string_view platformPath, TWriteTarget target)
    : FFile(CreateForWriting(platformPath, target)) {}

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

void TTextFileWriter::Flush() {
  if (!FFile) throw EInOutError("File not open", 103);
  if (std::fflush(FFile) != 0) throw InOutErrorFromErrno(errno);
}

void TTextFileWriter::Close() {
  if (!FFile) return;
  std::FILE* file = FFile;
  FFile = nullptr;
  // A write that failed earlier, also in a flush of every stream made by
  // someone else, left the file without part of its text: that is told
  // here too, rather than a close that looks complete.
  const bool failedBefore = std::ferror(file) != 0;
  // The buffer reaches the disk here; a failure to write it is the write's failure.
  if (std::fclose(file) != 0) throw InOutErrorFromErrno(errno);
  if (failedBefore) throw InOutErrorFromErrno(EIO);
}

// ---------------------------------------------------------------------------
// TDataFileReader

namespace {
constexpr std::size_t DataReadChunk = 1 << 16;
constexpr char EndOfDataByte = 26;
}  // namespace

TDataFileReader::TDataFileReader(std::string_view platformPath, std::size_t MaxLine)
    : FFile(OpenOrRaise(platformPath, "rb")), FMaxLine(MaxLine), FBuffer(DataReadChunk) {
  // A directory opens on Linux; it is refused here rather than at a read.
  struct stat st {};
  if (::fstat(::fileno(FFile), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(FFile);
    FFile = nullptr;
    throw InOutErrorFromErrno(EISDIR);
  }
}

TDataFileReader::~TDataFileReader() {
  if (FFile) std::fclose(FFile);
}

bool TDataFileReader::Fill() {
  if (FAtEnd) return false;
  const std::size_t kept = FEnd - FPos;
  if (kept > 0 && FPos > 0) std::memmove(FBuffer.data(), FBuffer.data() + FPos, kept);
  FPos = 0;
  FEnd = kept;
  // A line longer than the buffer grows it; the limit was checked on the
  // bytes already held.
  if (FEnd == FBuffer.size()) FBuffer.resize(std::min(FBuffer.size() * 2, std::max(FBuffer.size(), FMaxLine) + 1));
  const std::size_t n = std::fread(FBuffer.data() + FEnd, 1, FBuffer.size() - FEnd, FFile);
  // Every find is to be made again in the new bytes.
  FNextCR = FNextEOF = std::string_view::npos;
  if (n == 0) {
    // A directory opens on Linux and fails at the first read (EISDIR).
    if (std::ferror(FFile)) throw InOutErrorFromErrno(errno);
    FAtEnd = true;
    return false;
  }
  FEnd += n;
  return true;
}

std::size_t TDataFileReader::LineEnd() {
  const char* base = FBuffer.data();
  auto next = [&](std::size_t& found, char byte) {
    if (found == std::string_view::npos || found < FPos) {
      const void* at = std::memchr(base + FPos, byte, FEnd - FPos);
      found = at ? static_cast<std::size_t>(static_cast<const char*>(at) - base) : FEnd;
    }
    return found;
  };
  return std::min(next(FNextCR, '\r'), next(FNextEOF, EndOfDataByte));
}

bool TDataFileReader::ReadLine(std::string_view& line) {
  if (FEndOfData) return false;
  for (;;) {
    if (FSkipLF) {
      if (FPos == FEnd && !Fill()) return false;
      FSkipLF = false;
      if (FBuffer[FPos] == '\n') ++FPos;
    }
    const std::size_t end = FPos == FEnd ? FEnd : LineEnd();
    if (end - FPos > FMaxLine) throw EInOutError("Data file line too long", 100);
    if (end < FEnd) {
      line = std::string_view(FBuffer.data() + FPos, end - FPos);
      const char byte = FBuffer[end];
      if (byte == EndOfDataByte) {
        FEndOfData = true;
        return !line.empty();
      }
      FPos = end + 1;
      FSkipLF = byte == '\r';
      return true;
    }
    // The buffer ends inside the line: the rest of it follows.
    if (!Fill()) {
      if (FPos == FEnd) return false;
      // A last line without a line end.
      line = std::string_view(FBuffer.data() + FPos, FEnd - FPos);
      FPos = FEnd;
      return true;
    }
  }
}

bool TDataFileReader::ReadLine(String& line) {
  std::string_view view;
  if (!ReadLine(view)) {
    line.clear();
    return false;
  }
  line.assign(view);
  return true;
}

// ---------------------------------------------------------------------------
// TReplacingFileWriter

namespace {
// Text is gathered up to this size before a write; a piece at least this
// large is written as it is.
constexpr std::size_t ReplaceWriteBuffer = std::size_t{1} << 20;
// Write-back is started after each this many bytes.
constexpr std::uint64_t WriteBackStep = std::uint64_t{8} << 20;
}  // namespace

TReplacingFileWriter::TReplacingFileWriter(std::string_view platformPath) : FTarget(LocalPath(platformPath)) {
  if (FTarget.empty() || FTarget.find('\0') != String::npos) throw InOutErrorFromErrno(ENOENT);
  struct stat old {};
  const bool exists = ::stat(FTarget.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw InOutErrorFromErrno(EISDIR);
  // A read-only file stays read-only, also for a user whom the system lets
  // write anything.
  if (exists && ((old.st_mode & 0222) == 0 || ::access(FTarget.c_str(), W_OK) != 0))
    throw InOutErrorFromErrno(EACCES);
  const std::size_t slash = FTarget.rfind('/');
  const String dir = slash == String::npos ? String(".") : FTarget.substr(0, slash == 0 ? 1 : slash);
  const String base = slash == String::npos ? FTarget : FTarget.substr(slash + 1);
  String pattern = dir + "/." + base + ".XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL under a random name: an existing
  // file or link of that name is never opened.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw InOutErrorFromErrno(errno);
  FFd = fd;
  FTemporary = pattern;
  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
}

TReplacingFileWriter::~TReplacingFileWriter() { Discard(); }

void TReplacingFileWriter::Discard() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  FTemporary.clear();
}

void TReplacingFileWriter::WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(FFd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InOutErrorFromErrno(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
    FWritten += static_cast<std::uint64_t>(n);
  }
  if (FWritten - FWriteBackAt >= WriteBackStep) {
    // Only a start: the call does not wait for the disk, and where the
    // system cannot do it the sync of Commit still writes everything.
    ::sync_file_range(FFd, static_cast<off_t>(FWriteBackAt), static_cast<off_t>(FWritten - FWriteBackAt),
                      SYNC_FILE_RANGE_WRITE);
    FWriteBackAt = FWritten;
  }
}

void TReplacingFileWriter::Flush() {
  const std::size_t n = FBuffered;
  FBuffered = 0;
  WriteOut(std::string_view(FBuffer.data(), n));
}

void TReplacingFileWriter::Write(std::string_view text) {
  if (FFd < 0) throw EInOutError("File not open", 103);
  if (FBuffered + text.size() > ReplaceWriteBuffer) Flush();
  if (text.size() >= ReplaceWriteBuffer) {
    WriteOut(text);
    return;
  }
  // Made at the first small piece: a writer handed large blocks needs none.
  if (FBuffer.empty()) FBuffer.resize(ReplaceWriteBuffer);
  std::memcpy(FBuffer.data() + FBuffered, text.data(), text.size());
  FBuffered += text.size();
}

void TReplacingFileWriter::Commit() {
  if (FFd < 0) throw EInOutError("File not open", 103);
  try {
    Flush();
  } catch (...) {
    Discard();
    throw;
  }
  int err = 0;
  // The data is on the disk before the new name can point at it, so that a
  // crash leaves either the old file or the whole new one.
  if (::fdatasync(FFd) != 0) err = errno;
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(FTemporary.c_str(), FTarget.c_str()) != 0) err = errno;
  if (err != 0) {
    Discard();
    throw InOutErrorFromErrno(err);
  }
  FTemporary.clear();
}
