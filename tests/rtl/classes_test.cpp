// String lists (order, duplicates, text, objects, change notices, files)
// and memory streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Classes.h"
#include "TempDir.h"

namespace {

// Copies the lines through operator[] so a whole list can be compared with a vector literal in one
// EXPECT_EQ.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

using V = std::vector<std::string>;

TEST(TStringList, AddInsertDeleteClear) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("d"), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  // Index 4 equals Count, and Insert accepts it as an append; one past that raises, as the next
  // test shows.
  list.Insert(4, "e");
  EXPECT_EQ(Lines(list), (V{"a", "b", "c", "d", "e"}));
  list.Delete(1);
  EXPECT_EQ(Lines(list), (V{"a", "c", "d", "e"}));
  list.SetStrings(0, "A");
  EXPECT_EQ(list.Strings(0), "A");
  // Exchange swaps only the two named positions, and the lines between them keep their order.
  list.Exchange(0, 3);
  EXPECT_EQ(Lines(list), (V{"e", "c", "d", "A"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, IndexOutOfBoundsRaises) {
  TStringList list;
  list.Add("x");
  // Each entry records the index it uses because the expected message quotes it, e.g. "List index
  // out of bounds (-1)".
  struct Op {
    const char* name;
    std::function<void()> run;
    int index;
  } ops[] = {
      {"get", [&] { (void)list[1]; }, 1},
      {"get negative", [&] { (void)list.Strings(-1); }, -1},
      {"delete", [&] { list.Delete(1); }, 1},
      {"insert beyond end", [&] { list.Insert(2, "y"); }, 2},
      {"objects", [&] { (void)list.Objects(5); }, 5},
      {"set objects", [&] { list.SetObjects(1, nullptr); }, 1},
  };
  for (const auto& op : ops) {
    try {
      op.run();
      // Reached only when the operation did not throw.
      ADD_FAILURE() << op.name;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(op.index) + ")") << op.name;
    }
  }
  // None of the refused operations may change the single line.
  EXPECT_EQ(Lines(list), (V{"x"}));
}

TEST(TStringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  list.Add("SYBASE");
  list.Add("Local");
  EXPECT_EQ(list.IndexOf("sybase"), 0);
  EXPECT_EQ(list.IndexOf("LOCAL"), 1);
  EXPECT_EQ(list.IndexOf("other"), -1);
  // Case sensitivity applies to IndexOf at once, with no need to add the lines again.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("sybase"), -1);
  EXPECT_EQ(list.IndexOf("SYBASE"), 0);
}

TEST(TStringList, ObjectsFollowTheirLines) {
  TObject a, b, c;
  TStringList list;
  list.AddObject("a", &a);
  list.AddObject("c", &c);
  list.InsertObject(1, "b", &b);
  EXPECT_EQ(list.Objects(0), &a);
  EXPECT_EQ(list.Objects(1), &b);
  EXPECT_EQ(list.Objects(2), &c);
  list.Delete(0);
  EXPECT_EQ(list.Objects(0), &b);
  // Sorting moves each object with its line, so b's object is still found after the reorder.
  list.SetSorted(true);
  list.AddObject("A", &a);
  // "A" is placed by case-insensitive order, and IndexOf("a") finds it together with its object.
  EXPECT_EQ(list.Objects(list.IndexOf("a")), &a);
  // A duplicate that dupIgnore drops leaves the kept line's object alone.
  EXPECT_EQ(list.AddObject("B", &c), 1);
  // With dupIgnore, "B" matches "b", so Add returns the kept line's index 1 and the count stays at
  // 3.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Objects(1), &b);
}

TEST(TStringList, SortedOrderIsCaseInsensitive) {
  TStringList list;
  for (const char* s : {"delta", "Alpha", "charlie", "Bravo", "_x", "9"}) list.Add(s);
  list.SetSorted(true);
  // Case is ignored, but the expected order puts the digit first and the underscore after every
  // letter.
  EXPECT_EQ(Lines(list), (V{"9", "Alpha", "Bravo", "charlie", "delta", "_x"}));
  list.Add("ECHO");
  list.Add("b");
  // "b" is a prefix of "Bravo" when case is ignored, so it sorts first.
  EXPECT_EQ(Lines(list), (V{"9", "Alpha", "b", "Bravo", "charlie", "delta", "ECHO", "_x"}));
  int index = -1;
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 4);
  // A failed Find still sets index to the insertion point: "c" sorts after "Bravo" at 3 and before
  // "charlie", so 4.
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 4);  // where "c" would go
  // A sorted list keeps its own order, so both placing a line at a chosen index and replacing one
  // there are refused.
  EXPECT_THROW(list.Insert(0, "zz"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "zz"), EStringListError);
}

TEST(TStringList, DuplicatesInASortedList) {
  struct Case {
    TDuplicates mode;
    V expected;
    bool raises;
  } cases[] = {
      {dupIgnore, {"a", "b"}, false},
      {dupAccept, {"a", "B", "b"}, false},  // a duplicate goes before its equals
      {dupError, {"a", "b"}, true},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.mode);
    list.Add("b");
    list.Add("a");
    if (c.raises) {
      try {
        list.Add("B");
        ADD_FAILURE();
      } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
      }
    } else {
      int index = list.Add("B");
      // The index is the kept "b" under dupIgnore and the new "B" under dupAccept, and SameText
      // accepts either.
      EXPECT_TRUE(SameText(list[index], "b"));
    }
    EXPECT_EQ(Lines(list), c.expected) << c.mode;
  }
}

TEST(TStringList, UnsortedListKeepsDuplicatesAndSortOrders) {
  TStringList list;
  // Duplicate rules are checked only while the list is sorted, so all three Adds succeed.
  list.SetDuplicates(dupError);  // applies to sorted lists only
  list.Add("b");
  list.Add("b");
  list.Add("A");
  EXPECT_EQ(list.Count(), 3);
  // Sort uses the same case-insensitive order, so "A" goes ahead of both "b" lines.
  list.Sort();
  EXPECT_EQ(Lines(list), (V{"A", "b", "b"}));
}

// Only a CR directly followed by an LF counts as one line end. "a\n\rb" therefore gives "a", an
// empty line and "b", and "a\r\r\n" gives "a" and an empty line ended by the CR LF pair.
TEST(TStrings, TextJoinsWithCrLfAndSplitsAtEveryLineEnd) {
  struct Case {
    std::string text;
    V lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR are two ends
      {"a\r\r\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Add("old");
    // SetText replaces the "old" line in every case, so empty text leaves no lines at all.
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << c.text;
  }
  TStringList list;
  list.Add("SELECT 1");
  list.Add("");
  list.Add("go");
  // Text puts CR LF after every line, including the last, so three lines give three line ends.
  EXPECT_EQ(list.Text(), "SELECT 1\r\n\r\ngo\r\n");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(TStrings, NamesAndValues) {
  TStringList list;
  // Mixed line ends again; "noequals" holds no '=' and "empty=" has an empty value.
  list.SetText("master=NLWNSCK,host,4100\nQuery=NLWNSCK,host,4100\nnoequals\nempty=");
  // Names match without regard to case, and the value is everything after the first '='.
  EXPECT_EQ(list.Values("query"), "NLWNSCK,host,4100");
  EXPECT_EQ(list.IndexOfName("QUERY"), 1);
  EXPECT_EQ(list.Names(0), "master");
  // A line without '=' has no name, so IndexOfName cannot find it.
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.ValueFromIndex(3), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("noequals"), -1);
}

TEST(TStrings, AssignAndAddStringsCopyLinesAndObjects) {
  TObject marker;
  TStringList source;
  source.AddObject("one", &marker);
  source.Add("two");
  TStringList target;
  target.Add("stale");
  target.Assign(source);
  EXPECT_EQ(Lines(target), (V{"one", "two"}));
  EXPECT_EQ(target.Objects(0), &marker);
  target.AddStrings(source);
  EXPECT_EQ(Lines(target), (V{"one", "two", "one", "two"}));
  // Assigning from itself must not clear the list first, or all four lines would be lost.
  target.Assign(target);  // assigning itself changes nothing
  EXPECT_EQ(target.Count(), 4);
  // The copy constructor copies the lines just as Assign does.
  TStringList copy(source);
  EXPECT_EQ(Lines(copy), (V{"one", "two"}));
}

TEST(TStringList, ChangeNoticesAndUpdates) {
  TStringList list;
  int changing = 0, changed = 0;
  TObject* sender = nullptr;
  list.OnChanging = [&](TObject*) { ++changing; };
  list.OnChange = [&](TObject* s) {
    ++changed;
    sender = s;
  };
  list.Add("a");
  list.Insert(0, "b");
  list.Delete(0);
  // Each single edit fires OnChanging before it and OnChange after it, with the list as sender, so
  // three edits give three of each.
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(sender, &list);

  changing = changed = 0;
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("x");
  list.Add("y");
  list.EndUpdate();
  // Updates nest: after the inner EndUpdate one level is still open, so nothing is announced yet.
  EXPECT_EQ(changed, 0);
  list.EndUpdate();
  // The batched edits are announced once, at the outermost EndUpdate.
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);

  changed = 0;
  list.SetText("1\n2\n3");
  // SetText replaces many lines but announces the change only once.
  EXPECT_EQ(changed, 1);
}

TEST(TStrings, FilesRoundTripAndFailures) {
  TempDir dir;
  TStringList list;
  list.SetText("first\nsecond \xC3\xA9");
  std::string path = dir.File("lines.txt");
  list.SaveToFile(path);
  // The bytes are written unconverted, and every line, the last included, ends in CR LF.
  EXPECT_EQ(TempDir::Read(path), "first\r\nsecond \xC3\xA9\r\n");

  dir.Write("mixed.txt", "a\rb\nc\r\n");
  TStringList loaded;
  loaded.LoadFromFile(dir.File("mixed.txt"));
  EXPECT_EQ(Lines(loaded), (V{"a", "b", "c"}));

  loaded.Add("kept");
  try {
    loaded.LoadFromFile(dir.File("missing.txt"));
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.File("missing.txt") + "\". File not found");
  }
  // The failed load leaves the list unchanged: the three loaded lines plus "kept".
  EXPECT_EQ(loaded.Count(), 4);  // nothing lost
  EXPECT_THROW(list.SaveToFile(dir.File("no/such/dir/x.txt")), EFCreateError);
}

TEST(TMemoryStream, WriteReadSeek) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Size(), 0);
  // An empty stream has no buffer at all.
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Write("hello", 5), 5);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(std::memcmp(stream.Memory(), "hello", 5), 0);

  char buffer[16] = {};
  // After the write the position is 5, at the end, so Read returns 0 bytes instead of raising.
  EXPECT_EQ(stream.Read(buffer, 4), 0);  // at the end
  EXPECT_EQ(stream.Seek(1, soBeginning), 1);
  // Sixteen bytes are requested from position 1, but only the 4 that remain are returned.
  EXPECT_EQ(stream.Read(buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  // soEnd counts from the size, 5 - 2 = 3, and the following soCurrent step gives 3 - 1 = 2.
  EXPECT_EQ(stream.Seek(-2, soEnd), 3);
  EXPECT_EQ(stream.Seek(-1, soCurrent), 2);
  // The target 2 - 10 = -8 is refused, and Seek returns the unchanged position 2.
  EXPECT_EQ(stream.Seek(-10, soCurrent), 2);  // before the start: refused

  // Overwrite in the middle, then write beyond a gap.
  stream.Write("LL", 2);
  // The position was 2, so "LL" overwrites bytes 2 and 3 without changing the size.
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), 5), "heLLo");
  // Seeking past the end does not grow the stream; the write at 8 does, and it fills the gap at
  // 5..7 with zero bytes.
  stream.Seek(8, soBeginning);
  stream.Write("!", 1);
  EXPECT_EQ(stream.Size(), 9);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), 9), std::string("heLLo\0\0\0!", 9));

  stream.SetSize(3);
  // Cutting the size below the position pulls the position back to the new end, so a ReadBuffer of
  // even 1 byte must raise.
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
  stream.SetPosition(0);
  // ReadBuffer, unlike Read, requires every requested byte.
  stream.ReadBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "heL");

  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(TMemoryStream, RecordsAtFixedOffsets) {
  // The dataset cache keeps row N at N * record size.
  TMemoryStream cache;
  const int recordSize = 12;
  for (int row = 0; row < 100; ++row) {
    char record[recordSize];
    // Each record is 11 characters plus the terminator that snprintf writes, which fills all 12
    // bytes, so a record read back is a terminated string.
    std::snprintf(record, sizeof record, "row%08d", row);
    cache.SetPosition(static_cast<std::int64_t>(row) * recordSize);
    cache.WriteBuffer(record, recordSize);
  }
  char record[recordSize];
  // Row 57 starts at 57 * 12 = 684.
  cache.SetPosition(57 * recordSize);
  cache.ReadBuffer(record, recordSize);
  EXPECT_STREQ(record, "row00000057");
  EXPECT_EQ(cache.Size(), 100 * recordSize);
}

TEST(TMemoryStream, BytesGivenUpAndRegainedReadAsZeros) {
  // A size cut and grown again, and a gap written past after a cut, never
  // bring back the bytes that were cut off.
  TMemoryStream stream;
  const std::string ones(1000, '\x01');
  stream.WriteBuffer(ones.data(), 1000);
  stream.SetSize(10);
  stream.SetSize(20);
  const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
  // Growing from 10 to 20 bytes must bring back zeros, not the ones written there before the cut.
  EXPECT_EQ(std::count(bytes + 10, bytes + 20, 0), 10);
  stream.SetSize(10);
  stream.SetPosition(500);
  stream.WriteBuffer("x", 1);
  ASSERT_EQ(stream.Size(), 501);
  bytes = static_cast<const unsigned char*>(stream.Memory());
  EXPECT_EQ(std::count(bytes, bytes + 10, 1), 10);
  // Writing at 500 after the cut to 10 fills 10..499 with zeros, which is 490 bytes.
  EXPECT_EQ(std::count(bytes + 10, bytes + 500, 0), 490);
  EXPECT_EQ(bytes[500], 'x');
}

TEST(TMemoryStream, GrowingKeepsEveryRowAndCopiesStandAlone) {
  TMemoryStream stream;
  // 200000 four-byte rows make 800000 bytes, so the buffer has to grow many times.
  for (std::uint32_t row = 0; row < 200000; ++row) stream.WriteBuffer(&row, sizeof row);
  TMemoryStream copy(stream);
  const std::uint32_t changed = 7;
  stream.SetPosition(4 * 4);
  // Row 4 of the original changes after the copy is made, so the copy must keep its own bytes.
  stream.WriteBuffer(&changed, sizeof changed);
  std::uint32_t value = 0;
  copy.SetPosition(0);
  for (std::uint32_t row = 0; row < 200000; ++row) {
    copy.ReadBuffer(&value, sizeof value);
    if (value != row) FAIL() << "row " << row << " reads " << value;
  }
  stream.SetPosition(4 * 4);
  stream.ReadBuffer(&value, sizeof value);
  EXPECT_EQ(value, 7u);
  // Assignment copies too, so the changed row 4 comes across.
  copy = stream;
  copy.SetPosition(4 * 4);
  copy.ReadBuffer(&value, sizeof value);
  EXPECT_EQ(value, 7u);
  stream.Clear();
  // Clear releases the buffer, while the copy keeps its own 800000 bytes.
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(copy.Size(), 800000);
}

TEST(TMemoryStream, FilesAndStreams) {
  TempDir dir;
  TMemoryStream stream;
  // The explicit length keeps the bytes after the leading zero byte, which would otherwise end the
  // string.
  std::string bytes("\x00\x01text\xff", 7);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SaveToFile(dir.File("blob.bin"));
  EXPECT_EQ(TempDir::Read(dir.File("blob.bin")), bytes);

  TMemoryStream loaded;
  loaded.LoadFromFile(dir.File("blob.bin"));
  EXPECT_EQ(loaded.Size(), 7);
  EXPECT_EQ(loaded.Position(), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(loaded.Memory()), 7), bytes);
  // The failed load keeps the earlier 7 bytes.
  EXPECT_THROW(loaded.LoadFromFile(dir.File("missing.bin")), EFOpenError);
  EXPECT_EQ(loaded.Size(), 7);

  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, here 7 bytes.
  EXPECT_EQ(copy.CopyFrom(loaded, 0), 7);
  TMemoryStream viaStream;
  viaStream.LoadFromStream(copy);
  EXPECT_EQ(std::string(static_cast<const char*>(viaStream.Memory()), 7), bytes);
}

// A stream descendant overriding Write, as a blob stream marks itself modified.
class TCountingStream : public TMemoryStream {
 public:
  // Counts each call so the test can tell which writes go through the override.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    ++Writes;
    return TMemoryStream::Write(buffer, count);
  }
  int Writes = 0;
};

TEST(TMemoryStream, WriteIsVirtual) {
  TCountingStream stream;
  TStream& base = stream;
  base.WriteBuffer("ab", 2);
  TMemoryStream source;
  source.WriteBuffer("cd", 2);
  stream.CopyFrom(source, 0);
  // WriteBuffer through the base reference and CopyFrom each reach the override, so there is one
  // call from each.
  EXPECT_EQ(stream.Writes, 2);
  EXPECT_EQ(stream.Size(), 4);
}

}  // namespace
