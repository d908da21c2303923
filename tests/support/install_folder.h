#pragma once
// An installation folder of its own per test: the program at
// Location() + "QuorixRunner", runner/ beside it. The records of an
// installation come from ResolveLayout, as at start-up, never from a copy of
// its rules here.
#include <string>

#include "base/runtime.h"
#include "support/temp_dir.h"

namespace qx::test {

class InstallFolder : public TempDir {
 public:
  explicit InstallFolder(const std::string& prefix = "qxinst_");

  std::string Root() const { return path(); }
  std::string Runner() const { return Location() + "runner/"; }
  std::string Program() const { return Location() + "QuorixRunner"; }

  // The settings file an installation of this product ships with: its id and
  // title, and the two product scripts below bin\.
  static std::string ConfigIni(const std::string& productId = "quorix");

  // Fills the program's folders into rt.records().os and the rest of the records from
  // ResolveLayout over the settings text. The text is read from a scratch
  // file elsewhere: the installation keeps only what the test puts in it, and
  // rt holds no settings file afterwards.
  void LayOut(Runtime& rt, const std::string& productId = "quorix") const;
  void LayOutWith(Runtime& rt, const std::string& configIniText) const;

  // The folders a shipped installation has for the records in rt: the
  // servers' programs, configuration and logs, the site roots, and each
  // product's configuration, scripts and web folder.
  void MakeFolders(const Runtime& rt) const;

  // The server configuration templates start-up regenerates from, small ones
  // with the placeholders, and the folders their products go to.
  void StageTemplates(const std::string& accessDir = "runner/res/qxaccess/") const;
};

}  // namespace qx::test
