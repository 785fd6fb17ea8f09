// Platform paths, the text-file line reader and the buffered writer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FileUtils.h"
#include "TempDir.h"

namespace {

using V = std::vector<std::string>;

// Only backslashes change; a drive prefix stays as it is.
TEST(LocalPath, BackslashesBecomeSeparators) {
  EXPECT_EQ(LocalPath("\\INI\\SQL.INI"), "/INI/SQL.INI");
  EXPECT_EQ(LocalPath("/opt/sybase\\INI\\SQL.INI"), "/opt/sybase/INI/SQL.INI");
  EXPECT_EQ(LocalPath("H:\\SYBASE\\INI\\SQL.INI"), "H:/SYBASE/INI/SQL.INI");
  EXPECT_EQ(LocalPath("plain/path.txt"), "plain/path.txt");
  EXPECT_EQ(LocalPath(""), "");
}

// CR LF, a lone LF and a lone CR each end a line, and a final line end adds no empty line;
// "a\r\r\nb" gives "a", an empty line and "b". Bytes pass through unchanged, so spaces are not
// trimmed and embedded zero bytes and multibyte text survive.
TEST(TTextFileReader, SplitsAtCrLfLfAndCr) {
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"", {}},
      {"SELECT 1\r\ngo\r\n", {"SELECT 1", "go"}},
      {"SELECT 1\ngo", {"SELECT 1", "go"}},
      {"a\rb\r", {"a", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"  lead and trail  \n", {"  lead and trail  "}},
      {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
      {"\xC3\xA9t\xC3\xA9\r\n", {"\xC3\xA9t\xC3\xA9"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.Write("case.sql", c.bytes);
    EXPECT_EQ(ReadTextFileLines(path), c.lines) << c.bytes;
  }
}

TEST(TTextFileReader, LongLinesAreReadWhole) {
  TempDir dir;
  // 200000 characters still come back as a single line.
  std::string longLine(200000, 'x');
  std::string path = dir.Write("long.txt", longLine + "\r\nend");
  EXPECT_EQ(ReadTextFileLines(path), (V{longLine, "end"}));
}

TEST(TTextFileReader, OpensPlatformPathsWithBackslashes) {
  TempDir dir;
  dir.Write("INI/SQL.INI", "[SYBASE]\n");
  // The backslashes are turned into separators before the file is opened.
  std::string platformPath = dir.Path().string() + "\\INI\\SQL.INI";
  EXPECT_EQ(ReadTextFileLines(platformPath), (V{"[SYBASE]"}));
}

TEST(TTextFileReader, FailuresRaiseInOutError) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string message;
    int code;
  } cases[] = {
      {dir.File("missing.sql"), "File not found", 2},
      {"", "File not found", 2},
      {dir.File("missing-dir/x.sql"), "File not found", 2},
      {dir.Path().string(), "File access denied", 5},  // a directory
      {dir.Write("plain", "x") + "/below", "Invalid filename", 3},
  };
  for (const auto& c : cases) {
    try {
      ReadTextFileLines(c.path);
      ADD_FAILURE() << c.path;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.path;
      // Each message comes with its own ErrorCode, and the code is checked as well.
      EXPECT_EQ(e.ErrorCode, c.code) << c.path;
    }
  }
}

TEST(TTextFileReader, UnreadableFileRaisesAccessDenied) {
  // The superuser can read a file with mode 0, so the refusal would never happen.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  std::string path = dir.Write("secret.sql", "SELECT 1");
  // Mode 0 removes every permission, and the failure must come from the reader's constructor.
  chmod(path.c_str(), 0);
  try {
    TTextFileReader reader(path);
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "File access denied");
    EXPECT_EQ(e.ErrorCode, 5);
  }
}

TEST(TTextFileWriter, CreatesReplacesAndWritesCrLfLines) {
  TempDir dir;
  // The writer truncates, so none of the longer old content may survive.
  std::string path = dir.Write("record.txt", "old content that is longer");
  {
    TTextFileWriter writer(path);
    writer.WriteLine("first");
    // Write adds no line end, so "second" and " part" join into one line.
    writer.Write("second");
    writer.WriteLine(" part");
    // WriteLine writes the text as given, embedded CR LF included, and adds one CR LF after it.
    writer.WriteLine("line one\r\nline two");
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    // Closing an already closed writer must not throw.
    writer.Close();  // a second close does nothing
  }
  EXPECT_EQ(TempDir::Read(path), "first\r\nsecond part\r\nline one\r\nline two\r\n");
  {
    // A writer opened and destroyed without writing leaves an empty file.
    TTextFileWriter empty(dir.File("empty.txt"));
  }
  EXPECT_EQ(TempDir::Read(dir.File("empty.txt")), "");
}

TEST(TTextFileWriter, FailuresRaiseInOutError) {
  TempDir dir;
  EXPECT_THROW(TTextFileWriter(dir.File("no/such/dir/x.txt")), EInOutError);
  // Opening a directory for writing fails.
  EXPECT_THROW(TTextFileWriter(dir.Path().string()), EInOutError);
  TTextFileWriter writer(dir.File("w.txt"));
  writer.Close();
  // A Write after Close raises instead of being ignored.
  EXPECT_THROW(writer.Write("after close"), EInOutError);
}

// Opening never waits for a FIFO's reader; a writer limited to regular
// files refuses anything else without truncating or writing it.
TEST(TTextFileWriter, OpensWithoutWaitingAndCanBeLimitedToRegularFiles) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  // A new FIFO has no reader, so a blocking open for writing would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (TWriteTarget target : {TWriteTarget::AnyFile, TWriteTarget::RegularFileOnly}) {
    try {
      // Both kinds of target must fail here instead of waiting.
      TTextFileWriter writer(fifo, target);  // no reader: a waiting open would never return
      ADD_FAILURE() << "opened a FIFO without a reader";
    } catch (const EInOutError&) {
    }
  }
  const std::string kept = dir.Write("kept.txt", "old");
  // The link points at a device, not at a regular file.
  std::filesystem::create_symlink("/dev/null", dir.File("null"));
  for (const std::string& name : {dir.File("null"), fifo}) {
    SCOPED_TRACE(name);
    try {
      TTextFileWriter writer(name, TWriteTarget::RegularFileOnly);
      ADD_FAILURE() << "not refused";
    } catch (const EInOutError& e) {
      // The refusal carries the same code 5 for the device link and for the FIFO.
      EXPECT_EQ(e.ErrorCode, 5);
    }
  }
  {
    // A regular file is accepted and truncated, so "old" is replaced by "new".
    TTextFileWriter writer(kept, TWriteTarget::RegularFileOnly);
    writer.WriteLine("new");
    writer.Close();
  }
  EXPECT_EQ(TempDir::Read(kept), "new\r\n");
  // RegularFileOnly still creates a file that does not exist.
  TTextFileWriter fresh(dir.File("fresh.txt"), TWriteTarget::RegularFileOnly);
  fresh.Close();
  EXPECT_EQ(TempDir::Read(dir.File("fresh.txt")), "");
}

TEST(TTextFileWriter, FullDeviceRaisesOnWriteOrClose) {
  // /dev/full accepts the open but fails every write for lack of space.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device";
  TTextFileWriter writer("/dev/full");
  try {
    // Writes are buffered, so the failure may surface in some WriteLine or only at Close; 100000
    // lines make sure the buffer fills.
    for (int i = 0; i < 100000; ++i) writer.WriteLine("a line that will not fit");
    writer.Close();
    ADD_FAILURE() << "no failure reported";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Disk full");
    EXPECT_EQ(e.ErrorCode, 101);
  }
}

}  // namespace

namespace {

// Reads every line through a data-file reader whose longest allowed line is limit bytes, 1 MiB by
// default.
std::vector<std::string> DataLines(const std::string& path, std::size_t limit = 1 << 20) {
  TDataFileReader reader(path, limit);
  std::vector<std::string> lines;
  String line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

// A lone LF is text: a copy out writes a value holding one unchanged, and
// it must come back as one value.
TEST(TDataFileReader, EndsLinesAtCrLfAndCrAndTheDataAtByte26) {
  // Only CR LF and a lone CR end a line; a lone LF stays inside it, so "a\r\nb\nc\r\nd" gives "a",
  // "b\nc" and "d". Byte 26 ends the data wherever it falls, even in mid-line, so "ab" followed by
  // it yields only "ab" and nothing after.
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"", {}},
      {"a\tb\r\nc\td\r\n", {"a\tb", "c\td"}},
      {"a\nb\n", {"a\nb\n"}},
      {"a\r\nb\nc\r\nd", {"a", "b\nc", "d"}},
      {"\n\r\n\r\n", {"\n", ""}},
      {"a\r\n\nb\r", {"a", "\nb"}},
      {"x\n\ty\r\n", {"x\n\ty"}},
      {"a\rb", {"a", "b"}},
      {"\r\n\r\nx\r\n", {"", "", "x"}},
      {"a\r\x1a"
       "b\r\n",
       {"a"}},
      {"ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"\x1a", {}},
      {"last", {"last"}},
  };
  TempDir dir;
  for (const auto& c : cases) EXPECT_EQ(DataLines(dir.Write("d.txt", c.bytes)), c.lines) << c.bytes;
}

TEST(TDataFileReader, LinesAcrossItsBufferAndAtTheLimit) {
  TempDir dir;
  // A CR at the end of one buffer and its LF at the start of the next.
  const std::string first((1 << 16) - 1, 'x');
  EXPECT_EQ(DataLines(dir.Write("edge.txt", first + "\r\nnext")), (V{first, "next"}));
  // A line of exactly the limit, 5 bytes, is allowed, while 6 bytes raise.
  EXPECT_EQ(DataLines(dir.Write("limit.txt", "12345\r\n"), 5), (V{"12345"}));
  try {
    DataLines(dir.Write("over.txt", "123456\r\n"), 5);
    ADD_FAILURE() << "a line over the limit was read";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Data file line too long");
  }
}

// Many buffers' worth of lines of varied lengths whose line ends change
// from line to line, some holding an LF of their own, read as views: each
// view holds its line whole and exactly, whichever ends come before and
// after it.
TEST(TDataFileReader, MixedLineEndsOverManyBuffersAsViews) {
  const char* ends[] = {"\r\n", "\r", "\r\n", "\r\n\r\n", "\r\r"};
  std::string bytes;
  V expected;
  // Line i is as long as i % 37 letters allow, every seventh holds an LF, and ends[i % 5] picks
  // its end; the two doubled ends (indices 3 and 4) add an empty line.
  for (int i = 0; i < 40000; ++i) {
    std::string line = std::to_string(i) + "\t" + std::string(static_cast<std::size_t>(i % 37), 'a' + i % 26);
    if (i % 7 == 0) line += "\nmore";
    bytes += line;
    bytes += ends[i % 5];
    expected.push_back(line);
    // The doubled ends hold an empty line.
    if (i % 5 >= 3) expected.push_back("");
  }
  TempDir dir;
  // The longest line here is 47 bytes, so the 1 KiB limit is never reached.
  TDataFileReader reader(dir.Write("mixed.txt", bytes), 1 << 10);
  V lines;
  // Each view is copied into a std::string before the next read.
  std::string_view line;
  while (reader.ReadLine(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, expected);
}

// A line longer than the reader's buffer is held whole when the limit
// allows it, and the lines after it follow.
TEST(TDataFileReader, LongLinesGrowTheBufferUpToTheLimit) {
  TempDir dir;
  const std::string longLine(300000, 'y');
  const std::string path = dir.Write("long.txt", "short\r\n" + longLine + "\r\nafter\r\n" + longLine);
  // A limit equal to the 300000-byte line reads all four lines, the last with no line end; one
  // byte less raises.
  EXPECT_EQ(DataLines(path, longLine.size()), (V{"short", longLine, "after", longLine}));
  EXPECT_THROW(DataLines(path, longLine.size() - 1), EInOutError);
}

TEST(TDataFileReader, MissingFilesAndDirectoriesRaise) {
  TempDir dir;
  EXPECT_THROW(TDataFileReader(dir.File("none.txt"), 10), EInOutError);
  // A directory cannot be opened as a data file.
  EXPECT_THROW(TDataFileReader(dir.Path().string(), 10), EInOutError);
}

TEST(TReplacingFileWriter, ReplacesTheTargetOnlyOnCommitKeepingItsMode) {
  TempDir dir;
  const std::string target = dir.Write("t.txt", "old");
  ::chmod(target.c_str(), 0604);
  {
    // The writing goes to a temporary file in the target's directory, not to the target itself.
    TReplacingFileWriter writer(target);
    writer.Write("new");
    const String temporary = writer.TemporaryPath();
    EXPECT_NE(temporary, target);
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.Path());
    // Until the commit, the target is untouched; without one, the
    // temporary file goes.
  }
  // The writer was destroyed without Commit, so the target still holds "old" and the temporary
  // file is gone, leaving one entry.
  EXPECT_EQ(ReadTextFileLines(target), (V{"old"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
  TReplacingFileWriter writer(target);
  writer.Write("new\r\n");
  // Commit puts the temporary file in the target's place; the target keeps its mode 0604 and no
  // temporary path remains.
  writer.Commit();
  EXPECT_EQ(ReadTextFileLines(target), (V{"new"}));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_TRUE(writer.TemporaryPath().empty());
}

// Small pieces gathered in the writer's buffer and pieces larger than it
// written straight through reach the file in the order written, across
// several write-back steps.
TEST(TReplacingFileWriter, SmallAndLargePiecesArriveInOrder) {
  TempDir dir;
  const std::string target = dir.File("big.txt");
  std::string expected;
  TReplacingFileWriter writer(target);
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 5000; ++i) {
      const std::string piece = std::to_string(round) + ":" + std::to_string(i) + "\r\n";
      writer.Write(piece);
      expected += piece;
    }
    // Each large piece is at least 1 MiB and grows by 4096 bytes per round, so every one differs
    // in size and letter.
    const std::string large(static_cast<std::size_t>(1 << 20) + 4096 * round, static_cast<char>('a' + round));
    writer.Write(large);
    expected += large;
  }
  writer.Write(std::string(3 << 20, 'z'));
  expected += std::string(3 << 20, 'z');
  writer.Commit();
  // EXPECT_TRUE on == keeps a failure from printing megabytes of text.
  EXPECT_TRUE(TempDir::Read(target) == expected);
}

TEST(TReplacingFileWriter, ReadOnlyFilesDirectoriesAndMissingFoldersRaise) {
  TempDir dir;
  // 0444 makes the file read-only; it, the directory and the path in a missing folder must each
  // fail when the writer is constructed.
  const std::string readOnly = dir.Write("ro.txt", "keep");
  ::chmod(readOnly.c_str(), 0444);
  for (const std::string& path : {readOnly, dir.Path().string(), dir.File("none/x.txt")})
    EXPECT_THROW(TReplacingFileWriter{path}, EInOutError) << path;
  // The refused writer leaves the read-only file's content unchanged.
  EXPECT_EQ(ReadTextFileLines(readOnly), (V{"keep"}));
}

}  // namespace
