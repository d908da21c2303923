#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace qx::test {
namespace {

TEST(FolderOf, KeepsTheLastSeparatorAsFoundAndOnlyTheSystemsCount) {
  const bool windows = kPathSep == '\\';
  const struct {
    std::string path, folder;
  } cases[] = {
      {"/stack/apache/conf/httpd.conf", "/stack/apache/conf/"},
      {"/stack/runner/", "/stack/runner/"},
      {"/httpd.conf", "/"},
      {"httpd.conf", ""},
      {"", ""},
      // A backslash separates on Windows only; elsewhere it is part of a name.
      {"/stack/odd\\name", windows ? "/stack/odd\\" : "/stack/"},
      {"C:\\stack\\a/b.txt", "C:\\stack\\a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace qx::test
