#pragma once
// Fake platform and Ui, a fresh runtime, and the program placed in an
// installation folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/paths.h"
#include "support/install_folder.h"

namespace qx::test {

class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() { platform.programPath = dir.Program(); }

  InstallFolder dir;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

}  // namespace qx::test
