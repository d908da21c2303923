/*
 * Gives a test a folder of its own and the file helpers to fill, read and copy trees. TempDir
 * draws random names below TempBase until one can be created, keeps its canonical path, and
 * removes it on destruction unless Keep was called. PutFile does the writing for both TempDir::Put
 * and CopyTree, so missing parent folders are made in either case.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/files.h"

namespace qx::test {

namespace fs = std::filesystem;

namespace {

bool PassesFolderCheck(const std::string& p) {
  for (char c : p) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '/';
    if (!ok) return false;
  }
  return !p.empty();
}

}  // namespace

std::string TempBase() {
  const char* t = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR count alike. A value such as /var/my-tmp falls back to /tmp
  // because of its hyphen.
  std::string base = t && *t ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return PassesFolderCheck(base) ? base : "/tmp";
}

TempDir::TempDir(const std::string& prefix) {
  // Making the folder succeeds for one caller only, so parallel test
  // processes never share one; the six characters are letters and digits
  // (as mkdtemp's, which the Windows build of the tests lacks).
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  // Both bounds are inclusive: 62 characters and the terminating zero make a size of 63, so the
  // last index is 61.
  std::uniform_int_distribution<size_t> any(0, sizeof(kChars) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempBase() + "/" + prefix;
    for (int i = 0; i < 6; ++i) name += kChars[any(pick)];
    std::error_code ec;
    if (fs::create_directory(name, ec)) {
      fs::permissions(name, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = fs::canonical(name).string();
      return;
    }
    // A folder that already exists gives false without an error and leads to another name; a real
    // error ends the search at once.
    if (ec) throw std::runtime_error("cannot make a folder in " + TempBase() + ": " + ec.message());
  }
  throw std::runtime_error("no free folder name in " + TempBase());
}

TempDir::~TempDir() {
  if (keep_) return;
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Put(const std::string& relative, const std::string& bytes) const {
  const std::string full = *this / relative;
  PutFile(full, bytes);
  return full;
}

std::string TempDir::Get(const std::string& relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Has(const std::string& relative) const {
  return fs::exists(*this / relative);
}

std::string TempDir::MakeDir(const std::string& relative) const {
  const std::string full = *this / relative;
  fs::create_directories(full);
  return full;
}

void PutFile(const std::string& path, const std::string& bytes) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent, and creating an empty path would fail.
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string GetFile(const std::string& path) {
  return FileExists(path) ? ReadFileBytes(path) : std::string("(missing)");
}

void CopyTree(const std::string& from, const std::string& to) {
  // Byte by byte rather than fs::copy: MinGW's library refuses to replace a
  // file or enter a folder that is already there ("File exists").
  if (!fs::is_directory(from)) {
    PutFile(to, ReadFileBytes(from));
    return;
  }
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    // With from /a and to /x, the entry /a/b/c.txt goes to /x/b/c.txt. Files found only in the
    // target stay.
    const std::string target = (fs::path(to) / fs::relative(entry.path(), from)).string();
    if (entry.is_directory())
      fs::create_directories(target);
    else
      PutFile(target, ReadFileBytes(entry.path().string()));
  }
}

}  // namespace qx::test
