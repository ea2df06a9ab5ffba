#include "zorim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "zorim_calcs.h"
#include "zorim_file_sys.h"
#include "zorim_format.h"
#include "zorim_out.h"

namespace zorim {

namespace file_sys {
calls sys = {::write, ::fsync, ::close, ::rename};
}  // namespace file_sys

const std::string_view scad_str =
    "\n"
    "$fn = 50;\n"
    "loop_fn = 8;\n"
    "clip = false;\n"
    "//clip = true;\n"
    "\n"
    "// single loop\n"
    "// wr = wire radius\n"
    "// or = loop radius\n"
    "// oz = loop z location\n"
    "// clip = cutaway view\n"
    "module loop(wr, or, oz, clip) { \n"
    "\tmodule torus() { rotate_extrude() translate([or, 0, 0]) circle(r=wr, $fn=loop_fn); }\n"
    "\ttranslate([0,0,oz]){\n"
    "\t\tif (clip) {\n"
    "\t\t\tz = wr*2;\n"
    "\t\t\txy = z + or*2;\n"
    "\t\t\tintersection(){\n"
    "\t\t\t\ttorus();\n"
    "\t\t\t\ttranslate([0,xy/2,0]) cube([xy,xy,z], center=true);\n"
    "\t\t\t}\n"
    "\t\t} \n"
    "\t\telse {\n"
    "\t\t\ttorus();\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "\n";

namespace {

using file_sys::sys;

// Length in bytes of the white-space character that `s` starts with, 0 if
// none.  White space is Unicode's: the ASCII controls \t..\r and the blank,
// and (UTF-8 encoded) U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
size_t space_len(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) == ' ' || (b(0) >= '\t' && b(0) <= '\r')) return 1;
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (b(0) == 0xE2 && b(1) == 0x80 &&
      ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white-space character that `s` ends with, 0 if none.  A
// UTF-8 lead byte never occurs as a continuation byte, so matching the last
// 1, 2 or 3 bytes finds exactly the last character.
size_t space_len_back(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (space_len(s.substr(s.size() - len)) == len) return len;
  return 0;
}

std::string_view trim_space(std::string_view s) {
  while (size_t n = space_len(s)) s.remove_prefix(n);
  while (size_t n = space_len_back(s)) s.remove_suffix(n);
  return s;
}

void append_loop(std::string& text, double wire_r, double r, double x) {
  text += "loop(";
  text += fmt_v(wire_r);
  text += ", ";
  text += fmt_v(r);
  text += ", ";
  text += fmt_v(x);
  text += ", clip);\n";
}

std::string scad_head(const std::string& file, std::string_view prn_str) {
  std::string text;
  text += "// file: ";
  text += file;
  text += "\n/*\n";
  text += prn_str;
  text += "*/\n";
  text += scad_str;
  text += "color(\"green\"){\n";
  return text;
}

// Permission bits of the file as the plain create-or-truncate write would
// leave it: an existing regular file keeps its own, a new one gets 0644 less
// the umask.  The umask can only be read by setting it; the program is
// single-threaded, so putting it straight back is safe.
mode_t target_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

// A symbolic link is written through, as a plain write would do, rather than
// being replaced by the renamed file.  A dangling link is replaced.
std::string resolve_link(const std::string& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
  char* real = ::realpath(file.c_str(), nullptr);
  if (!real) return file;
  std::string path(real);
  std::free(real);
  return path;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = sys.write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `data` to a fresh file beside `path` and renames it over `path`, so
// that a reader (or a crash) sees either the old file or the whole new one.
// The temporary file is removed on any failure; false then.
bool write_atomic(const std::string& path, std::string_view data) {
  mode_t mode = target_mode(path);
  size_t slash = path.rfind('/');
  std::string tmp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".zorim-XXXXXX";
  // Unpredictable name, exclusive creation, mode 0600.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, data) && ::fchmod(fd, mode) == 0 && sys.fsync(fd) == 0;
  // A failed close may have lost data; either way the descriptor is gone.
  if (sys.close(fd) != 0) ok = false;
  if (ok && sys.rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

}  // namespace

void file_write_str(const std::string& file, std::string_view data) {
  if (!write_atomic(resolve_link(file), trim_space(data)))
    error_exit("write to file " + file + " failed");
}

void scad_choke(const std::string& file, std::string_view prn_str, double loop_r, double wire_r,
                double oo, int64_t ow, int64_t o, int64_t N) {
  std::string text = scad_head(file, prn_str);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    append_loop(text, wire_r, p.r, p.x);
  }
  text += "}\n";
  file_write_str(file, text);
}

void scad_xfmr(const std::string& file, std::string_view prn_str, double loop_r, double loop2_r,
               double wire_r, double wire2_r, double /*cond_r*/, double /*cond2_r*/, double oo,
               int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  std::string text = scad_head(file, prn_str);
  for (int64_t i = 0; i < N; ++i) {
    rx p = donut_rx(loop_r, wire_r, ow, i);
    append_loop(text, wire_r, p.r, p.x);
  }
  text += "}\n";
  text += "color(\"red\"){\n";
  for (int64_t j = 0; j < N2; ++j) {
    rx p = donut_rx(loop2_r, wire2_r, ow2, j);
    p.x = p.x + oo;
    append_loop(text, wire2_r, p.r, p.x);
  }
  text += "}\n";
  file_write_str(file, text);
}

}  // namespace zorim
