#include "zorim_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "zorim_calcs.h"
#include "zorim_calcs_pool.h"
#include "zorim_file_sys.h"
#include "zorim_format.h"
#include "zorim_out.h"

namespace zorim {

namespace file_sys {
calls sys = {::write, ::fsync, ::close, ::rename, ::mkostemp};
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

// trim_space in place: a model text can be as large as the memory allows,
// and is never copied.
std::string trimmed(std::string text);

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

std::string trimmed(std::string text) {
  const std::string_view kept = trim_space(text);
  const size_t front = static_cast<size_t>(kept.data() - text.data());
  const size_t size = kept.size();
  text.erase(0, front);
  text.resize(size);
  return text;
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
// being replaced by the renamed file.  A dangling link is replaced.  False
// when the link cannot be followed for want of memory.
bool resolve_link(const std::string& file, std::string* path) {
  *path = file;
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  char* real = ::realpath(file.c_str(), nullptr);
  if (!real) return errno != ENOMEM;
  try {
    path->assign(real);
  } catch (...) {
    std::free(real);
    throw;
  }
  std::free(real);
  return true;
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

enum class atomic_write {
  done,
  // Nothing was changed, but the directory refuses a new file beside the
  // target (no permission, read-only), or the target cannot be renamed
  // over (it is a mount point): a write in place may still work.
  refused_here,
  failed,
};

// Writes `data` to a fresh file beside `path` and renames it over `path`, so
// that a reader (or a crash) sees either the old file or the whole new one.
// The temporary file is removed on any failure.
atomic_write write_atomic(const std::string& path, std::string_view data) {
  mode_t mode = target_mode(path);
  size_t slash = path.rfind('/');
  std::string tmp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".zorim-XXXXXX";
  // Unpredictable name, exclusive creation, mode 0600.
  int fd = sys.mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM || errno == EROFS ? atomic_write::refused_here
                                                               : atomic_write::failed;
  }
  bool ok = write_all(fd, data) && ::fchmod(fd, mode) == 0 && sys.fsync(fd) == 0;
  // A failed close may have lost data; either way the descriptor is gone.
  if (sys.close(fd) != 0) ok = false;
  if (ok && sys.rename(tmp.c_str(), path.c_str()) == 0) return atomic_write::done;
  const bool busy = ok && errno == EBUSY;
  ::unlink(tmp.c_str());
  return busy ? atomic_write::refused_here : atomic_write::failed;
}

// While alive, a reader of a pipe that goes away makes a write fail with
// EPIPE instead of ending the process: the model file is not standard
// output, and its failure has an error line of its own.
class pipe_signal_held {
 public:
  pipe_signal_held() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    held_ = sigpending(&pending) == 0 && !sigismember(&pending, SIGPIPE) &&
            pthread_sigmask(SIG_BLOCK, &pipe, &old_) == 0;
  }
  ~pipe_signal_held() {
    if (!held_) return;
    // Take back a signal that our own write raised, then restore the mask.
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  pipe_signal_held(const pipe_signal_held&) = delete;
  pipe_signal_held& operator=(const pipe_signal_held&) = delete;

 private:
  sigset_t old_;
  bool held_ = false;
};

// Truncates what `path` names and writes `data` into it, as a plain write
// does.  For a device or a pipe that keeps it what it is; for a regular
// file it gives up the all-or-nothing replacement: a write that fails
// half-way leaves the file cut short, and the run reports it.  A pipe
// without a reader is waited on, as by any writer.  Nothing is created:
// `path` names something that exists.
bool write_in_place(const std::string& path, std::string_view data, bool regular) {
  pipe_signal_held held;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Only a file has anything to flush to a disk; a device or a pipe may not
  // even take the call.
  bool ok = write_all(fd, data) && (!regular || sys.fsync(fd) == 0);
  if (sys.close(fd) != 0) ok = false;
  return ok;
}

// The model replaces a regular file (or takes a new name) whole, through a
// temporary file; anything else by that name (a device, a pipe, a link to
// one) is written in place and stays what it is.  Where the directory will
// not take the temporary file but the file itself is writable, the file is
// written in place too.
bool write_model(const std::string& file, std::string_view data) {
  std::string path;
  if (!resolve_link(file, &path)) return false;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, data, false);
  switch (write_atomic(path, data)) {
    case atomic_write::done:
      return true;
    case atomic_write::refused_here:
      return exists && write_in_place(path, data, true);
    case atomic_write::failed:
      break;
  }
  return false;
}

}  // namespace

void file_write_str(const std::string& file, std::string_view data) {
  if (!write_model(file, trim_space(data))) error_exit("write to file " + file + " failed");
}

std::string scad_text(const std::string& file, std::string_view prn_str, const coil_winding& w) {
  // The sums are done: the memory they kept goes to the model text.
  fast::pool_trim();
  std::string text = scad_head(file, prn_str);
  for_each_turn(w, [&](const design_turn& t) { append_loop(text, t.wire_r_m, t.r_m, t.x_m); });
  text += "}\n";
  return trimmed(std::move(text));
}

std::string scad_text(const std::string& file, std::string_view prn_str, const xfmr_winding& w) {
  fast::pool_trim();
  std::string text = scad_head(file, prn_str);
  // The secondary is drawn in red.
  const std::string_view second = "}\ncolor(\"red\"){\n";
  bool in_second = false;
  for_each_turn(w, [&](const design_turn& t) {
    if (t.winding == 1 && !in_second) {
      text += second;
      in_second = true;
    }
    append_loop(text, t.wire_r_m, t.r_m, t.x_m);
  });
  if (!in_second) text += second;
  text += "}\n";
  return trimmed(std::move(text));
}

void scad_choke(const std::string& file, std::string_view prn_str, double loop_r, double wire_r,
                double oo, int64_t ow, int64_t o, int64_t N) {
  file_write_str(file, scad_text(file, prn_str, coil_winding{loop_r, wire_r, oo, ow, o, N}));
}

void scad_xfmr(const std::string& file, std::string_view prn_str, double loop_r, double loop2_r,
               double wire_r, double wire2_r, double /*cond_r*/, double /*cond2_r*/, double oo,
               int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  file_write_str(
      file,
      scad_text(file, prn_str, xfmr_winding{loop_r, loop2_r, wire_r, wire2_r, oo, ow, ow2, N, N2}));
}

}  // namespace zorim
