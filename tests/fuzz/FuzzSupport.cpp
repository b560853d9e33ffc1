/*
 * Creates one temporary folder per process, returns that same folder to later callers whatever
 * name they pass, and deletes it with its contents at exit.
 */
#include "FuzzSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {
namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveFolder() {
  // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that is
  // not empty; FTW_PHYS keeps links from being followed.
  if (!Folder().empty()) nftw(Folder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string TemporaryFolder(const char* name) {
  if (!Folder().empty()) return Folder();
  struct stat info;
  const char* tmp = getenv("TMPDIR");
  std::string base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/substitutions-fuzz-" + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  FUZZ_CHECK(mkdtemp(text.data()) != nullptr);
  Folder() = text.data();
  atexit(RemoveFolder);
  return Folder();
}

}  // namespace fuzz
