// Host names through the DOS names of a directory, and DOS paths through the resolver.
//
// The input is split at NUL bytes into host names. Their DOS names are unique, valid 8.3
// names, the same when computed again, and a host name that is already an upper-case 8.3
// name keeps it. Each piece is also resolved as a DOS path in a small fixed tree: nothing
// crashes, and a relative path without ".." resolves to a place below the tree.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace {

std::string g_root;  // the tree, which is the current directory

[[noreturn]] void Fail(const char* what, std::string_view subject) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(subject.size()), subject.data());
  std::abort();
}

void MakeFile(const std::string& path) {
  std::ofstream(path, std::ios::binary) << "x";
}

bool HasDotDot(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == "..") return true;
    start = end + 1;
  }
  return false;
}

void CheckNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const std::vector<std::string> dos = dos::AssignDosNames(names);
  if (dos.size() != names.size()) Fail("not one DOS name per entry", "");
  if (dos::AssignDosNames(names) != dos) Fail("DOS names differ when computed again", "");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    if (dos[i].size() > 12 || !dos::IsValidShortName(dos[i])) Fail("not a valid 8.3 name", dos[i]);
    if (!seen.insert(dos[i]).second) Fail("a DOS name given twice", dos[i]);
    if (dos::IsValidShortName(names[i]) && dos[i] != names[i]) {
      Fail("an upper-case 8.3 name lost its own name", names[i]);
    }
  }
}

void CheckPath(std::string_view dos_path) {
  const dos::ResolvedPath resolved = dos::ResolvePath(dos_path);
  if (resolved.error != dos::kNoError) return;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    rest.remove_prefix(2);
  }
  const bool relative = rest.empty() || (rest[0] != '\\' && rest[0] != '/');
  if (!relative || HasDotDot(rest)) return;
  if (!resolved.host_path.empty() && resolved.host_path[0] == '/') {
    Fail("a relative path resolved to an absolute one", dos_path);
  }
  if (HasDotDot(resolved.host_path)) Fail("a path without .. resolved with ..", dos_path);
  if (!resolved.found) return;
  char real[PATH_MAX];
  if (realpath(resolved.host_path.c_str(), real) == nullptr) return;
  const std::string where = real;
  if (where != g_root && where.rfind(g_root + "/", 0) != 0) {
    Fail("a relative path without .. resolved outside its start", dos_path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/korvina-fuzz-XXXXXX";
  if (mkdtemp(templ) == nullptr) std::abort();
  char real[PATH_MAX];
  if (realpath(templ, real) == nullptr || chdir(real) != 0) std::abort();
  g_root = real;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  for (const char* dir :
       {"GAMES", "games", "Commander Keen", "Commander Keen 4", "sub", "sub/deeper", "a.b.c"}) {
    mkdir(dir, 0755);
  }
  for (const char* file : {"FILE_ID.DIZ", "Commander Keen/report 2026.txt", "sub/x",
                           "sub/deeper/\xC3\x84\xC3\x96.txt", ".hidden", "tools-1.2023"}) {
    MakeFile(file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= input.size() && names.size() < 64) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    CheckPath(piece);
    if (!piece.empty() && piece != "." && piece != ".." &&
        piece.find('/') == std::string_view::npos) {
      names.emplace_back(piece);
    }
    start = end + 1;
  }
  CheckNames(names);
  return 0;
}
