// The per-user directory of published windows: where it is, that it is made
// private, that a directory open to others or owned by another user is
// refused rather than used or repaired, and the published names and info.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ReceiverProcess.h"
#include "WindowMessagesInt.h"

namespace {

using namespace win_internal;

// lstat reports the path itself rather than a link's target. The 07777 mask keeps the permission
// bits and the setuid, setgid and sticky bits, and drops the file type, so 01777 compares as
// 01777. If the call fails, a failure is recorded and the zeroed mode 0 is returned.
mode_t ModeOf(const String& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class WindowDirectoryTest : public ::testing::Test {
 protected:
  ScopedWindowsDir Base;  // a private place to make directories in
  String At(const String& name) const { return Base.Path() + "/" + name; }
};

TEST_F(WindowDirectoryTest, TheNamedDirectoryIsCreatedPrivate) {
  String dir = At("feed");
  ::setenv(WindowsDirVariable, dir.c_str(), 1);
  ::umask(022);
  EXPECT_EQ(WindowDirectory(), dir);
  EXPECT_EQ(ModeOf(dir), 0700u);
  HWND window = AllocateWindowHandle();
  EXPECT_TRUE(RegisterTopLevelWindow(window, "Tf_main", "Kestrune", nullptr));
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + WindowSocketName(window)));
  UnregisterTopLevelWindow(window);
  // Unregistering removes the window's socket entry again.
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + WindowSocketName(window)));
}

TEST_F(WindowDirectoryTest, ADirectoryOpenToOthersIsRefusedAndLeftAsItIs) {
  // Each mode grants group or others at least one bit, and 01777 adds the sticky bit. chmod sets
  // the exact mode, which mkdir alone would reduce by the umask.
  for (mode_t mode : {0755, 0770, 0701, 0707, 0711, 01777}) {
    SCOPED_TRACE(mode);
    String dir = At("open" + std::to_string(mode));
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
    String why;
    EXPECT_FALSE(CheckPrivateDirectory(dir, ::geteuid(), &why));
    EXPECT_EQ(why, "is open to other users");
    ::setenv(WindowsDirVariable, dir.c_str(), 1);
    EXPECT_EQ(WindowDirectory(), "");
    // The refused directory keeps its mode: it is reported, not repaired.
    EXPECT_EQ(ModeOf(dir), mode);
    HWND window = AllocateWindowHandle();
    EXPECT_FALSE(RegisterTopLevelWindow(window, "Tf_main", "Kestrune", nullptr));
    UnregisterTopLevelWindow(window);
    // A refused directory gets no entries from the failed registration.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

TEST_F(WindowDirectoryTest, ADirectoryOfAnotherOwnerIsRefused) {
  String dir = At("theirs");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  String why;
  EXPECT_TRUE(CheckPrivateDirectory(dir, ::geteuid(), &why));
  // Passing geteuid() + 1 as the expected owner tests the owner check without changing the
  // directory's real owner.
  EXPECT_FALSE(CheckPrivateDirectory(dir, ::geteuid() + 1, &why));
  EXPECT_EQ(why, "belongs to another user");
  if (::geteuid() == 0) {
    // Only the super-user can give a directory away; then the whole lookup refuses it.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    // Arguments are named directory, runtime directory and fallback base, as in the order test
    // below.
    EXPECT_EQ(ResolveWindowDirectory(dir.c_str(), nullptr, Base.Path()), "");
    String fallback = At("ctlib-windows-" + std::to_string(::geteuid()));
    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ResolveWindowDirectory(nullptr, nullptr, Base.Path()), "");
  }
}

// The link points at a good private directory and is refused all the same.
TEST_F(WindowDirectoryTest, LinksAndFilesAreRefused) {
  String real = At("real");
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(real.c_str(), At("link").c_str()), 0);
  String why;
  EXPECT_FALSE(CheckPrivateDirectory(At("link"), ::geteuid(), &why));
  EXPECT_EQ(why, "is a symbolic link");
  { std::ofstream(At("file")) << "x"; }
  EXPECT_FALSE(CheckPrivateDirectory(At("file"), ::geteuid(), &why));
  EXPECT_EQ(why, "is not a directory");
  EXPECT_EQ(ResolveWindowDirectory(At("link").c_str(), nullptr, Base.Path()), "");
  // A named directory whose parent is missing yields an empty result: parents are not created.
  EXPECT_EQ(ResolveWindowDirectory(At("missing/below").c_str(), nullptr, Base.Path()), "");
}

TEST_F(WindowDirectoryTest, TheSourcesAreTakenInOrderAndARefusalIsFinal) {
  String runtime = At("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  String uid = std::to_string(::geteuid());

  // Precedence: a non-empty named directory first, then "ctlib-windows" under the runtime
  // directory, then "ctlib-windows-<euid>" under the base.
  EXPECT_EQ(ResolveWindowDirectory(At("named").c_str(), runtime.c_str(), Base.Path()), At("named"));
  // An empty name counts as no name, so the runtime directory is used and its subdirectory is made
  // with mode 0700.
  EXPECT_EQ(ResolveWindowDirectory("", runtime.c_str(), Base.Path()), runtime + "/ctlib-windows");
  EXPECT_EQ(ModeOf(runtime + "/ctlib-windows"), 0700u);
  EXPECT_EQ(ResolveWindowDirectory(nullptr, nullptr, Base.Path()), At("ctlib-windows-" + uid));
  EXPECT_EQ(ModeOf(At("ctlib-windows-" + uid)), 0700u);
  // A trailing slash is dropped, so "named/" resolves to the same path as "named".
  EXPECT_EQ(ResolveWindowDirectory((At("named") + "/").c_str(), nullptr, Base.Path()), At("named"));

  // A refused named directory does not fall through to a good runtime one.
  ASSERT_EQ(::chmod(At("named").c_str(), 0777), 0);
  // Once the named directory is open to others (0777), the result is empty even though the runtime
  // directory is still usable.
  EXPECT_EQ(ResolveWindowDirectory(At("named").c_str(), runtime.c_str(), Base.Path()), "");
  // Nor is a shared fallback repaired.
  ASSERT_EQ(::chmod(At("ctlib-windows-" + uid).c_str(), 0777), 0);
  EXPECT_EQ(ResolveWindowDirectory(nullptr, nullptr, Base.Path()), "");
  EXPECT_EQ(ModeOf(At("ctlib-windows-" + uid)), 0777u);
}

TEST(WindowEntryNames, NamesOfHandlesRoundTripAndNothingElseIsTaken) {
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234abcd0042ull));
  // Names are "w", the handle as 16 lowercase zero-padded hex digits, and a suffix. Here the 12
  // digits 1234abcd0042 get four leading zeros.
  EXPECT_EQ(WindowInfoName(window), "w00001234abcd0042.info");
  EXPECT_EQ(WindowSocketName(window), "w00001234abcd0042.sock");
  EXPECT_EQ(WindowOfInfoName("w00001234abcd0042.info"), window);
  // Each name is refused: a .sock suffix, uppercase hex, a wrong prefix, 15 or 17 digits, an extra
  // suffix, a non-hex digit, and empty or dot names.
  for (const char* name : {"w00001234abcd0042.sock", "w00001234ABCD0042.info", "x00001234abcd0042.info",
                           "w0001234abcd0042.info", "w00001234abcd00420.info", "w00001234abcd0042.info.tmp",
                           "w00001234abcd004g.info", "", ".", ".."})
    EXPECT_EQ(WindowOfInfoName(name), nullptr) << name;
  EXPECT_EQ(WindowOfInfoName(nullptr), nullptr);
}

TEST(WindowInfoFormat, WhatIsEncodedDecodesAndNothingMalformedDoes) {
  // The caption ends in a two-byte UTF-8 character, checked byte for byte after the round trip.
  WindowInfo info{"Tf_main", "Kestrune \xC3\xA9", 4321};
  String bytes = EncodeWindowInfo(info);
  WindowInfo back;
  ASSERT_TRUE(DecodeWindowInfo(bytes, back));
  EXPECT_EQ(back.ClassName, info.ClassName);
  EXPECT_EQ(back.Caption, info.Caption);
  EXPECT_EQ(back.Process, 4321);

  // The 8-byte magic includes its NUL. After it come a decimal process id and two fields, each
  // ended by a NUL, with nothing after the last.
  String magic("KWCWIN1\0", 8);
  const String bad[] = {
      "",
      "KWCWIN1",
      String("KWCWIN2\0", 8) + String("1\0a\0b\0", 6),
      magic + String("1\0a\0b", 5),          // last field not ended
      magic + String("1\0a\0b\0c", 7),       // bytes after the last field
      magic + String("1\0a\0", 4),           // a field missing
      magic + String("0\0a\0b\0", 6),        // process 0
      magic + String("012\0a\0b\0", 8),      // leading zero
      magic + String("12a\0a\0b\0", 8),      // not a number
      magic + String("-5\0a\0b\0", 7),
      magic + String("\0a\0b\0", 5),         // empty process id
      magic + String("99999999999\0a\0b\0", 16),
      magic + String("1\0", 2) + String(MaxWindowInfoSize, 'a') + String("\0b\0", 3),
  };
  for (const auto& b : bad) EXPECT_FALSE(DecodeWindowInfo(b, back)) << testing::PrintToString(b);
}

}  // namespace
