// Bytes as an upload's FILE_ID.DIZ, through the line reader into a listing entry as
// AddDirToArea writes it. Whatever the bytes, the entry is the name column, " [00] " and
// lines that each begin with "+", hold no CR or LF, and end in CR LF; no ^Z reaches it; only
// lines from the first 64 KiB are taken, each a piece of the description, in its order.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "area/add_dir.h"
#include "rt/text_file.h"

namespace {

std::string g_root;
area::AreaDirs g_dirs;

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void Fail(const char* what, const std::string& entry) {
  std::fprintf(stderr, "%s\nentry (%zu bytes): %.400s\n", what, entry.size(), entry.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/korvina-fuzz-XXXXXX";
  if (mkdtemp(templ) == nullptr) std::abort();
  g_root = templ;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  mkdir((g_root + "/src").c_str(), 0755);
  mkdir((g_root + "/src/GAMES").c_str(), 0755);
  mkdir((g_root + "/area").c_str(), 0755);
  g_dirs.source = rt::TextString(g_root + "/src");
  g_dirs.area = rt::TextString(g_root + "/area");
  // Only the entry is made; nothing is packed.
  g_dirs.work = rt::TextString(g_root + "/no-work");
  rt::SetFileName(rt::StandardOutput, "/dev/null");
  rt::OpenForWrite(rt::StandardOutput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view description(reinterpret_cast<const char*>(data), size);
  Put(g_root + "/src/GAMES/FILE_ID.DIZ", description);
  Put(g_root + "/area/FILES.BBS", "");
  rt::PendingIoError = 0;
  const std::string entry = area::MakeEntry(g_dirs, "GAMES").text;
  if (rt::PendingIoError != 0) Fail("a text-file operation failed", entry);

  const std::string column = "GAMES.ARJ    [00] ";
  if (entry.rfind(column, 0) != 0) Fail("the entry does not begin with its column", entry);
  if (entry.size() < column.size() + 3 || !entry.ends_with("\r\n")) {
    Fail("the entry does not end in CR LF", entry);
  }
  if (entry.find('\x1a') != std::string::npos) Fail("a ^Z reached the listing", entry);
  // The description part: the input with no more lines than the first 64 KiB can hold.
  const std::size_t line_ends_in_limit =
      std::count_if(data, data + std::min<std::size_t>(size, 64 * 1024),
                    [](std::uint8_t c) { return c == '\r' || c == '\n'; });
  std::size_t lines = 0;
  std::size_t searched_to = 0;
  std::size_t at = column.size();
  while (at < entry.size()) {
    const std::size_t end = entry.find("\r\n", at);
    if (end == std::string::npos) Fail("a line without CR LF", entry);
    const std::string_view line = std::string_view(entry).substr(at, end - at);
    if (line.empty() || line[0] != '+') Fail("a description line without its +", entry);
    const std::string_view body = line.substr(1);
    if (body.find_first_of("\r\n") != std::string_view::npos) Fail("CR or LF inside a line", entry);
    if (body.size() > 254) Fail("a line longer than 254 characters", entry);
    // The lines are pieces of the description, in its order.
    if (!body.empty()) {
      const std::size_t found = description.find(body, searched_to);
      if (found == std::string_view::npos) Fail("a line that is not in the description", entry);
      searched_to = found + body.size();
    }
    ++lines;
    at = end + 2;
  }
  if (lines > line_ends_in_limit + 1) Fail("more lines than the first 64 KiB hold", entry);
  return 0;
}
