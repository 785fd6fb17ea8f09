// A fresh private directory for one test, removed with everything in it when
// the test ends, and the whole-file helpers; both come from the shared test
// support (EmbeddedServer.h), with a directory that cannot be made failing
// the test at once.
#pragma once

#include <string>

#include "EmbeddedServer.h"

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class TempDir {
 public:
  // Throws std::runtime_error when no directory could be made.
  TempDir();

  const std::string& Path() const { return FDir.Path(); }
  std::string operator/(const std::string& name) const { return Path() + "/" + name; }

 private:
  testsupport::TempDirectory FDir;
};
