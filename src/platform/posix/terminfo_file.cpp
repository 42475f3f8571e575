/*
 * Finds the compiled description of a terminal type on disk and reads two of its flags without
 * going through ncurses. FindTerminfoFile walks the directories of SearchPath in order and returns
 * the first path that exists; LoadTerminfo checks that path before set-up and hands it to
 * ReadRefusedKind only once set-up has failed. Printable makes names and paths fit for its
 * one-line causes. Nothing is kept between calls, so each search reads the environment anew.
 */
#include "platform/posix/terminfo_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vardolin::terminal {
namespace {

constexpr const char* kSystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> SearchPath() {
  std::vector<std::string> directories;
  if (const std::string own = Environment("TERMINFO"); !own.empty()) directories.push_back(own);
  if (const std::string home = Environment("HOME"); !home.empty()) {
    directories.push_back(home + "/.terminfo");
  }
  const std::string list = Environment("TERMINFO_DIRS");
  // An empty entry in the list stands for the system directories, put in at its place but only
  // once; with no such entry they go last.
  bool system_listed = false;
  // start may equal the size, so a colon at the end still yields an empty entry: "/a:" gives /a,
  // then the system directories.
  for (std::size_t start = 0; !list.empty() && start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) {
      directories.push_back(list.substr(start, end - start));
    } else if (!system_listed) {
      directories.insert(directories.end(), std::begin(kSystemDirectories),
                         std::end(kSystemDirectories));
      system_listed = true;
    }
    start = end + 1;
  }
  if (!system_listed) {
    directories.insert(directories.end(), std::begin(kSystemDirectories),
                       std::end(kSystemDirectories));
  }
  return directories;
}

}  // namespace

std::optional<std::string> FindTerminfoFile(std::string_view name) {
  // ncurses takes no name with a directory in it.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& directory : SearchPath()) {
    // Databases file an entry under its first letter or that letter's hex code: xterm is looked
    // for as x/xterm, then 78/xterm.
    for (const std::string& letter : {std::string(1, name[0]), std::string(hex)}) {
      std::string path = directory + "/" + letter + "/" + std::string(name);
      struct stat status {};
      if (stat(path.c_str(), &status) == 0) return path;
    }
  }
  return std::nullopt;
}

std::optional<RefusedKind> ReadRefusedKind(const std::string& path) {
  // Header: magic, name size, boolean count, ... as little-endian shorts;
  // then the names, then one byte per boolean in the standard order, where
  // gn is the 7th and hc the 8th.
  constexpr int kLegacyMagic = 0432;
  constexpr int kWideMagic = 01036;
  constexpr std::size_t kGeneric = 6;
  constexpr std::size_t kHardcopy = 7;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  unsigned char header[12];
  std::optional<RefusedKind> kind;
  if (std::fread(header, 1, sizeof header, file) == sizeof header) {
    // Low byte first whatever the host's order: 1A 01 gives 0x011A, which is 0432.
    auto word = [&](int i) { return header[2 * i] | (header[2 * i + 1] << 8); };
    const int magic = word(0);
    const auto booleans = static_cast<std::size_t>(word(2));
    // Only the booleans up to the last one set are stored.
    unsigned char flags[kHardcopy + 1] = {};
    // With 3 booleans stored only 3 bytes are read, and the zeroed rest, gn and hc among them,
    // count as unset.
    const std::size_t stored = std::min(booleans, sizeof flags);
    if ((magic == kLegacyMagic || magic == kWideMagic) &&
        std::fseek(file, static_cast<long>(sizeof header) + word(1), SEEK_SET) == 0 &&
        std::fread(flags, 1, stored, file) == stored) {
      kind = RefusedKind{flags[kGeneric] == 1, flags[kHardcopy] == 1};
    }
  }
  std::fclose(file);
  return kind;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a typed "\x1B" cannot pass for a real escape byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace vardolin::terminal
