// Files and paths of the runtime. The component set builds Windows paths
// (the value of SYBASE followed by "\INI\SQL.INI") and keeps those texts as
// they stand; every file the runtime opens goes through LocalPath, which
// reads each backslash as a path separator. Failures are EInOutError with
// the platform's numbered messages ("File not found", "File access
// denied"...).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "SysUtils.h"

// The local path of a platform path: each backslash becomes "/". Nothing
// else changes, so a path without backslashes is its own local path.
String LocalPath(std::string_view platformPath);

// The EInOutError the platform raises for a failed file operation whose
// C library error number is `err` ("File not found" for ENOENT, "File
// access denied" for EACCES...). `fileName` is not part of the message.
EInOutError InOutErrorFromErrno(int err);

// Reads a text file line by line. A line ends at CR LF, at LF or at CR; no
// line keeps its end, and a last line without an end is read too (an empty
// file has no lines). Opening or reading failures raise EInOutError.
class TTextFileReader {
 public:
  explicit TTextFileReader(std::string_view platformPath);
  ~TTextFileReader();
  TTextFileReader(const TTextFileReader&) = delete;
  TTextFileReader& operator=(const TTextFileReader&) = delete;

  // The next line into `line`; false at the end of the file.
  bool ReadLine(String& line);

 private:
  int NextByte();
  int PeekByte();

  std::FILE* FFile = nullptr;
  int FPending = EOF - 1;  // a byte read ahead to test for LF after CR
};

// The whole content of a regular file of at most maxBytes bytes, for files
// that come from outside (settings, server lists). A FIFO, a device or a
// directory is refused without being read or waited for, and so is a file
// larger than maxBytes: EInOutError "File access denied" (5) or "File too
// large" (7) rather than a read that never ends.
String ReadRegularFile(std::string_view platformPath, std::size_t maxBytes);

// Every line of a text file, as TTextFileReader splits them.
std::vector<String> ReadTextFileLines(std::string_view platformPath);

// What a TTextFileWriter may write to: any file the name opens, or only a
// regular file (one that exists or a new one), for names a user types,
// where a FIFO or a device would hold or swallow the writes.
enum class TWriteTarget { AnyFile, RegularFileOnly };

// Writes an 8-bit text file through a buffer. The constructor creates the
// file, replacing one of that name; Close flushes and closes it, and the
// destructor closes a file still open (without raising). A file that cannot
// be created or written raises EInOutError. Opening never waits: a FIFO
// without a reader fails at once; with RegularFileOnly, any name that is
// not a regular file is refused ("File access denied", 5) without being
// truncated or written.
class TTextFileWriter {
 public:
  explicit TTextFileWriter(std::string_view platformPath, TWriteTarget target = TWriteTarget::AnyFile);
  ~TTextFileWriter();
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  void Write(std::string_view text);
  // The text and CR LF.
  void WriteLine(std::string_view text);
  // Hands the buffered text to the system; raises as a write does.
  void Flush();
  void Close();
  bool IsOpen() const { return FFile != nullptr; }

 private:
  std::FILE* FFile = nullptr;
};

// Reads the rows of a bulk-copy data file through a large buffer. A line
// ends at CR LF or at CR; an LF that does not follow a CR is part of the
// line's text, as a copy out writes a value that holds one. No line keeps
// its end, and a last line without an end is read too. A byte 26 (Ctrl+Z) ends the data: nothing
// after it is read. A line longer than MaxLine bytes raises EInOutError
// ("Data file line too long") rather than being held whole, so a file
// without line ends cannot exhaust memory. Opening or reading failures
// raise EInOutError.
//
// A line is handed out as a view of the buffer, so that the bytes of a
// row are not copied before their fields are taken; the buffer holds the
// whole of the line being read (it grows for a long one, up to MaxLine).
class TDataFileReader {
 public:
  TDataFileReader(std::string_view platformPath, std::size_t MaxLine);
  ~TDataFileReader();
  TDataFileReader(const TDataFileReader&) = delete;
  TDataFileReader& operator=(const TDataFileReader&) = delete;

  // The next line, empty lines included, as a view that stays valid until
  // the next call; false at the end.
  bool ReadLine(std::string_view& line);
  // The same, copied into `line`.
  bool ReadLine(String& line);

 private:
  // Keeps the unread bytes, moved to the front of the buffer, and reads
  // more after them; false at the end of the file.
  bool Fill();
  // The offset of the first line end or byte 26 at or after FPos, FEnd
  // when the buffer holds none.
  std::size_t LineEnd();

  std::FILE* FFile = nullptr;
  std::size_t FMaxLine;
  std::vector<char> FBuffer;
  std::size_t FPos = 0, FEnd = 0;
  // Where each byte that ends a line was last found (FEnd: nowhere in the
  // buffer). A search runs again only once its find has been passed, so a
  // file is scanned about once for each of the two bytes.
  std::size_t FNextCR = 0, FNextEOF = 0;
  bool FAtEnd = false;      // the file has no more bytes
  bool FEndOfData = false;  // a byte 26 was met
  bool FSkipLF = false;     // the last line ended at a CR: an LF next belongs to it
};

// Writes a file that replaces `platformPath` only when it is complete. The
// text goes to a temporary file beside the target, created exclusively
// under an unpredictable name (never through an existing name or link);
// Commit makes it durable and renames it over the target, which keeps the
// old file's permissions. A writer destroyed without Commit removes the
// temporary file and leaves the target as it was. A target that is a
// directory or that may not be written, and any failure to create, write,
// sync or rename, raise EInOutError.
//
// The text reaches the system in large writes (a large piece passes
// straight through), and the system is asked to start writing each few
// megabytes to the disk as soon as they are written, so that the sync of
// Commit finds little left to wait for.
class TReplacingFileWriter {
 public:
  explicit TReplacingFileWriter(std::string_view platformPath);
  ~TReplacingFileWriter();
  TReplacingFileWriter(const TReplacingFileWriter&) = delete;
  TReplacingFileWriter& operator=(const TReplacingFileWriter&) = delete;

  void Write(std::string_view text);
  void Commit();
  // The temporary file's path while it exists (for tests), else empty.
  const String& TemporaryPath() const { return FTemporary; }

 private:
  void Discard() noexcept;
  // Writes the buffer out and empties it.
  void Flush();
  // Hands `text` to the system whole, then starts write-back of what has
  // accumulated since the last start.
  void WriteOut(std::string_view text);

  String FTarget;
  String FTemporary;
  int FFd = -1;
  std::vector<char> FBuffer;
  std::size_t FBuffered = 0;
  std::uint64_t FWritten = 0;      // bytes handed to the system
  std::uint64_t FWriteBackAt = 0;  // where the write-back not yet started begins
};
