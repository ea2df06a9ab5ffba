#include "zorim_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "zorim_file_sys.h"
#include "zorim_out.h"

namespace zorim {
namespace {

namespace fs = std::filesystem;

// A fresh empty directory per test, removed afterwards.
class scratch_dir {
 public:
  scratch_dir() {
    std::string tmpl = ::testing::TempDir() + "zorim_file_XXXXXX";
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~scratch_dir() {
    ::chmod(path_.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // The names in the directory.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& file, const std::string& data, mode_t mode) {
  std::ofstream(file, std::ios::binary) << data;
  ::chmod(file.c_str(), mode);
}

mode_t mode_of(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

struct run_result {
  int status;
  std::string out;
};

// Runs `f` as a command would run, with output captured and the run's end
// turned into a status.
template <class F>
run_result run(F f) {
  out_capture cap;
  int status = 0;
  try {
    f();
  } catch (const exit_request& e) {
    status = e.status;
  }
  return {status, cap.out};
}

std::string head(const std::string& file, const std::string& prn) {
  return "// file: " + file + "\n/*\n" + prn + "*/\n" + std::string(scad_str);
}

TEST(ScadStr, Preamble) {
  EXPECT_EQ(scad_str.size(), 471u);
  EXPECT_TRUE(scad_str.starts_with("\n$fn = 50;\nloop_fn = 8;\nclip = false;\n//clip = true;\n\n"));
  EXPECT_NE(scad_str.find("\nmodule loop(wr, or, oz, clip) { \n\tmodule torus() {"),
            std::string_view::npos);
  EXPECT_NE(scad_str.find("\n\t\t} \n\t\telse {\n"), std::string_view::npos);
  EXPECT_TRUE(scad_str.ends_with("\t\t}\n\t}\n}\n\n"));
}

TEST(ScadChoke, SolenoidExactBytes) {
  scratch_dir dir;
  std::string file = dir / "sol.scad";
  std::string prn = "> solenoid -n 2\nN: 2\n";
  run_result res = run([&] { scad_choke(file, prn, 0.0191125, 0.0001125, 0, 0, 1, 2); });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(slurp(file), head(file, prn) +
                             "color(\"green\"){\n"
                             "loop(0.0001125, 0.0191125, 0, clip);\n"
                             "loop(0.0001125, 0.0191125, 0.000225, clip);\n"
                             "}");
}

TEST(ScadChoke, DonutOffsets) {
  // loop_r 1, wire_r 0.25 (pitch 0.5), 2 turns per layer, 5 turns in 2
  // donuts of 3 and 2 turns: binary fractions, so every value is exact.
  struct test_case {
    double oo;
    std::string lines;
  };
  const test_case cases[] = {
      {3,
       "loop(0.25, 1, 0, clip);\nloop(0.25, 1, 0.5, clip);\nloop(0.25, 1.5, 0, clip);\n"
       "loop(0.25, 1, 3, clip);\nloop(0.25, 1, 3.5, clip);\n"},
      {-2,
       "loop(0.25, 1, 0, clip);\nloop(0.25, 1, 0.5, clip);\nloop(0.25, 1.5, 0, clip);\n"
       "loop(0.25, 3, 0, clip);\nloop(0.25, 3, 0.5, clip);\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oo);
    scratch_dir dir;
    std::string file = dir / "choke.scad";
    EXPECT_EQ(run([&] { scad_choke(file, "r\n", 1, 0.25, c.oo, 2, 2, 5); }).status, 0);
    EXPECT_EQ(slurp(file), head(file, "r\n") + "color(\"green\"){\n" + c.lines + "}");
  }
}

TEST(ScadChoke, NoTurnsGiveEmptyGreenBlock) {
  scratch_dir dir;
  std::string file = dir / "empty.scad";
  EXPECT_EQ(run([&] { scad_choke(file, "r\n", 1, 0.25, 0, 0, 1, 0); }).status, 0);
  std::string text = slurp(file);
  EXPECT_EQ(text, head(file, "r\n") + "color(\"green\"){\n}");
}

TEST(ScadXfmr, SecondWindingInRedShiftedAlongAxis) {
  scratch_dir dir;
  std::string file = dir / "x.scad";
  // First winding 2 turns per layer; second a single layer from loop2_r,
  // moved back by 4 along the axis.  The copper radii play no part.
  EXPECT_EQ(run([&] { scad_xfmr(file, "r\n", 1, 2, 0.25, 0.5, 7, 7, -4, 2, 0, 3, 2); }).status, 0);
  EXPECT_EQ(slurp(file), head(file, "r\n") +
                             "color(\"green\"){\n"
                             "loop(0.25, 1, 0, clip);\nloop(0.25, 1, 0.5, clip);\n"
                             "loop(0.25, 1.5, 0, clip);\n"
                             "}\n"
                             "color(\"red\"){\n"
                             "loop(0.5, 2, -4, clip);\nloop(0.5, 2, -3, clip);\n"
                             "}");
}

TEST(FileWriteStr, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct test_case {
    std::string in, want;
  };
  const test_case cases[] = {
      {"//a\n}\n", "//a\n}"},
      {" \t\n\v\f\r//a \n b}\r\n \t", "//a \n b}"},
      // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F,
      // U+205F, U+3000.
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80x\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF"
       "\xE2\x81\x9F\xE3\x80\x80",
       "x"},
      // Not white space: U+200B (zero width space), U+00A9, a lone 0x85.
      {"\xE2\x80\x8Bx\xC2\xA9", "\xE2\x80\x8Bx\xC2\xA9"},
      {"x\x85", "x\x85"},
      {" \n\xC2\xA0", ""},
  };
  scratch_dir dir;
  std::string file = dir / "t.scad";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(run([&] { file_write_str(file, c.in); }).status, 0);
    EXPECT_EQ(slurp(file), c.want);
  }
}

TEST(FileWriteStr, PermissionBits) {
  scratch_dir dir;
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{027}}) {
    SCOPED_TRACE(mask);
    std::string file = dir / ("new" + std::to_string(mask));
    mode_t old = ::umask(mask);
    run_result res = run([&] { file_write_str(file, "new"); });
    ::umask(old);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(mode_of(file), 0644 & ~mask);
  }
  // An existing file keeps its mode; a new one gets 0644 less the umask.
  for (mode_t mode : {mode_t{0600}, mode_t{0755}}) {
    std::string file = dir / "old";
    spit(file, "old", mode);
    EXPECT_EQ(run([&] { file_write_str(file, "new"); }).status, 0);
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(mode_of(file), mode);
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"new0", "new18", "new23", "new63", "old"}));
}

TEST(FileWriteStr, WritesThroughSymbolicLink) {
  scratch_dir dir;
  spit(dir / "real.scad", "old", 0640);
  ASSERT_EQ(::symlink("real.scad", (dir / "link.scad").c_str()), 0);
  EXPECT_EQ(run([&] { file_write_str(dir / "link.scad", "new"); }).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.scad"));
  EXPECT_EQ(slurp(dir / "real.scad"), "new");
  EXPECT_EQ(mode_of(dir / "real.scad"), 0640u);
}

// Every failure: the error line, status 1, no temporary file left, and the
// existing file untouched.
void expect_failed_write(const scratch_dir& dir, const std::string& file,
                         const std::set<std::string>& names_before) {
  run_result res = run([&] { file_write_str(file, "//new\n}\n"); });
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.out, "> -ERROR- write to file " + file + " failed !\n");
  EXPECT_EQ(dir.names(), names_before);
}

TEST(FileWriteStr, MissingDirectory) {
  scratch_dir dir;
  expect_failed_write(dir, dir / "nodir/c.scad", {});
}

TEST(FileWriteStr, TargetIsDirectory) {
  scratch_dir dir;
  ASSERT_TRUE(fs::create_directory(dir / "d.scad"));
  expect_failed_write(dir, dir / "d.scad", {"d.scad"});
  EXPECT_TRUE(fs::is_directory(dir / "d.scad"));
  EXPECT_TRUE(fs::is_empty(dir / "d.scad"));
}

// A directory that takes no new file: a writable file in it is truncated
// and written in place; a read-only one, or a new name, fails as before.
TEST(FileWriteStr, ReadOnlyDirectory) {
  scratch_dir dir;
  spit(dir / "c.scad", "old", 0644);
  spit(dir / "ro.scad", "old", 0444);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // Permission bits do not stop a privileged user; the injected failures
  // below cover this path for them.
  if (::access(dir.path().c_str(), W_OK) == 0)
    GTEST_SKIP() << "directory permissions do not apply to this user";
  const std::set<std::string> names = {"c.scad", "ro.scad"};
  EXPECT_EQ(run([&] { file_write_str(dir / "c.scad", "//new\n}\n"); }).status, 0);
  EXPECT_EQ(slurp(dir / "c.scad"), "//new\n}");
  EXPECT_EQ(mode_of(dir / "c.scad"), 0644u);
  EXPECT_EQ(dir.names(), names);
  expect_failed_write(dir, dir / "ro.scad", names);
  EXPECT_EQ(slurp(dir / "ro.scad"), "old");
  expect_failed_write(dir, dir / "new.scad", names);
}

// Swaps one system call of the writer for the test's own; restores on exit.
class sys_override {
 public:
  sys_override() : saved_(file_sys::sys) {}
  ~sys_override() { file_sys::sys = saved_; }

 private:
  file_sys::calls saved_;
};

TEST(FileWriteStr, InjectedFailuresLeaveTargetUnchanged) {
  struct test_case {
    const char* name;
    void (*inject)();
  };
  const test_case cases[] = {
      {"write",
       [] {
         file_sys::sys.write = [](int, const void*, size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"short write then full disk",
       [] {
         static int calls;
         calls = 0;
         file_sys::sys.write = [](int fd, const void* buf, size_t n) -> ssize_t {
           if (calls++ == 0) return ::write(fd, buf, n < 3 ? n : 3);
           errno = ENOSPC;
           return -1;
         };
       }},
      {"fsync",
       [] {
         file_sys::sys.fsync = [](int) {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"close",
       [] {
         file_sys::sys.close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       }},
      {"rename",
       [] {
         file_sys::sys.rename = [](const char*, const char*) {
           errno = ENOSPC;
           return -1;
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::string file = dir / "c.scad";
    spit(file, "old", 0600);
    sys_override guard;
    c.inject();
    expect_failed_write(dir, file, {"c.scad"});
    EXPECT_EQ(slurp(file), "old");
    EXPECT_EQ(mode_of(file), 0600u);
  }
}

// Where the temporary file cannot be made beside the target for want of
// permission (or the target cannot be renamed over, as a file mounted in
// its place), the file itself is written in place, keeping its mode; for
// any other failure, or a name that does not exist yet, the run fails and
// leaves everything as it was.
TEST(FileWriteStr, DirectoryRefusingNewFilesWritesInPlace) {
  struct test_case {
    const char* name;
    int temp_errno;    // the temporary file is refused with this, if not 0
    int rename_errno;  // the rename is refused with this, if not 0
    bool disk_full;    // every write fails
    bool old_file;     // the target exists beforehand
    bool written;
  };
  const test_case cases[] = {
      {"no permission", EACCES, 0, false, true, true},
      {"not permitted", EPERM, 0, false, true, true},
      {"read-only file system", EROFS, 0, false, true, true},
      {"target is a mount point", 0, EBUSY, false, true, true},
      {"no permission, new name", EACCES, 0, false, false, false},
      {"no room for a new file", ENOSPC, 0, false, true, false},
      {"no permission, then the disk is full", EACCES, 0, true, true, false},
  };
  static int temp_errno, rename_errno;
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::string file = dir / "c.scad";
    if (c.old_file) spit(file, "old", 0640);
    const std::set<std::string> names =
        c.old_file ? std::set<std::string>{"c.scad"} : std::set<std::string>{};
    sys_override guard;
    temp_errno = c.temp_errno;
    rename_errno = c.rename_errno;
    if (temp_errno) {
      file_sys::sys.mkostemp = [](char*, int) {
        errno = temp_errno;
        return -1;
      };
    }
    if (rename_errno) {
      file_sys::sys.rename = [](const char*, const char*) {
        errno = rename_errno;
        return -1;
      };
    }
    if (c.disk_full) {
      file_sys::sys.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    }
    if (c.written) {
      EXPECT_EQ(run([&] { file_write_str(file, "//new\n}\n"); }).status, 0);
      EXPECT_EQ(slurp(file), "//new\n}");
      EXPECT_EQ(mode_of(file), 0640u);
      EXPECT_EQ(dir.names(), names);
    } else {
      expect_failed_write(dir, file, names);
      // A write in place that fails may have cut the file short; a refused
      // temporary file leaves it alone.
      if (!c.disk_full && c.old_file) {
        EXPECT_EQ(slurp(file), "old");
      }
    }
  }
}

// A pipe by that name is written into, not replaced: the reader gets the
// model.  A reader that goes away early makes the write fail with the
// error line; the signal that a write into an abandoned pipe raises does
// not end the process.
TEST(FileWriteStr, NamedPipe) {
  scratch_dir dir;
  std::string fifo = dir / "p.scad";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string data(200000, 'x');  // more than a pipe holds
  for (bool reader_stays : {true, false}) {
    SCOPED_TRACE(reader_stays);
    // The read end is opened first, without waiting for a writer, so that
    // the writer's open does not wait either.  While the reader stays, the
    // test holds a write end of its own, so that the reader waits for data
    // rather than seeing the end before the writer came.
    int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rfd, 0);
    int hold = reader_stays ? ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ::fcntl(rfd, F_SETFL, 0);
    std::string got;
    std::thread reader([&] {
      if (reader_stays) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(rfd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
      } else {
        // Goes away once the writer has filled the pipe (or after a while,
        // should no writer come).
        for (int i = 0; i < 1000; ++i) {
          int queued = 0;
          if (::ioctl(rfd, FIONREAD, &queued) == 0 && queued > 0) break;
          ::usleep(10000);
        }
      }
      ::close(rfd);
    });
    run_result res = run([&] { file_write_str(fifo, data); });
    if (hold >= 0) ::close(hold);
    reader.join();
    if (reader_stays) {
      EXPECT_EQ(res.status, 0);
      EXPECT_EQ(res.out, "");
      EXPECT_EQ(got, data);
    } else {
      EXPECT_EQ(res.status, 1);
      EXPECT_EQ(res.out, "> -ERROR- write to file " + fifo + " failed !\n");
    }
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.names(), std::set<std::string>{"p.scad"});
  }
}

TEST(FileWriteStr, ShortWritesAndInterruptsStillWriteEverything) {
  scratch_dir dir;
  std::string file = dir / "c.scad";
  std::string data(10000, 'x');
  sys_override guard;
  static int calls;
  calls = 0;
  // Every other call is interrupted; the others write at most 7 bytes.
  file_sys::sys.write = [](int fd, const void* buf, size_t n) -> ssize_t {
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, buf, n < 7 ? n : 7);
  };
  EXPECT_EQ(run([&] { file_write_str(file, data); }).status, 0);
  EXPECT_EQ(slurp(file), data);
  EXPECT_EQ(dir.names(), std::set<std::string>{"c.scad"});
}

// The temporary file is made fresh by the writer itself, beside the target,
// under a name nobody can guess: what the first write goes to is a new,
// empty, private regular file, not something that was waiting there.
TEST(FileWriteStr, TemporaryFileIsFreshPrivateAndUnpredictable) {
  struct seen_file {
    std::string path;
    bool fresh = false;
  };
  static std::vector<seen_file> seen;
  seen.clear();
  scratch_dir dir;
  // A planted link under the name pattern itself must not be followed.
  spit(dir / "victim", "victim", 0644);
  ASSERT_EQ(::symlink("victim", (dir / ".zorim-XXXXXX").c_str()), 0);
  sys_override guard;
  file_sys::sys.write = [](int fd, const void* buf, size_t n) -> ssize_t {
    char link[4096];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t len = ::readlink(proc.c_str(), link, sizeof link - 1);
    struct stat by_fd, by_name;
    seen_file f;
    if (len > 0) {
      f.path.assign(link, static_cast<size_t>(len));
      f.fresh = ::fstat(fd, &by_fd) == 0 && ::lstat(f.path.c_str(), &by_name) == 0 &&
                S_ISREG(by_name.st_mode) && by_fd.st_ino == by_name.st_ino && by_fd.st_nlink == 1 &&
                by_fd.st_size == 0 && (by_fd.st_mode & 07777) == 0600 &&
                by_fd.st_uid == ::geteuid() && (::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    seen.push_back(f);
    return ::write(fd, buf, n);
  };
  const int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(run([&] { file_write_str(dir / "c.scad", "x" + std::to_string(i)); }).status, 0);
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRuns));
  std::set<std::string> names;
  for (const seen_file& f : seen) {
    SCOPED_TRACE(f.path);
    EXPECT_TRUE(f.fresh);
    EXPECT_EQ(fs::path(f.path).parent_path(), fs::canonical(dir.path()));
    std::string name = fs::path(f.path).filename().string();
    EXPECT_TRUE(name.starts_with(".zorim-") && name.size() == 13) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kRuns));  // no name used twice
  EXPECT_EQ(slurp(dir / "c.scad"), "x" + std::to_string(kRuns - 1));
  EXPECT_EQ(slurp(dir / "victim"), "victim");
  EXPECT_EQ(dir.names(), (std::set<std::string>{".zorim-XXXXXX", "c.scad", "victim"}));
}

// ---- faults of the real file system, through the real program

const std::vector<std::string> kCoilArgs = {"solenoid", "-wd", "0.225", "-wcd", "0.2",
                                            "-fd",      "38",  "-n",    "40"};

std::vector<std::string> coil_args(const std::string& file) {
  std::vector<std::string> args = kCoilArgs;
  args.push_back("-file");
  args.push_back(file);
  return args;
}

// The run fails with the error line after the progress marks of the model,
// writes nothing of its report, leaves no temporary file and does not touch
// what was there.
void expect_failed_run(const std::string& cwd, const std::string& file,
                       const std::set<std::string>& names_before, const std::string& old_target) {
  zorim_test::run_result r = zorim_test::run_zorim(coil_args(file), "zorim", cwd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, ".N=>L\n> -ERROR- write to file " + file + ".scad failed !\n");
  EXPECT_EQ(r.err, "");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(cwd)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, names_before);
  if (!old_target.empty()) {
    EXPECT_EQ(slurp(cwd + "/" + file + ".scad"), old_target);
  }
}

TEST(FileFaults, WrongPlaces) {
  struct test_case {
    const char* name;
    void (*setup)(const scratch_dir& dir);
    std::string file;
    std::set<std::string> names;
  };
  const test_case cases[] = {
      {"missing directory", [](const scratch_dir&) {}, "nodir/c", {}},
      {"target is a directory",
       [](const scratch_dir& dir) { fs::create_directory(dir / "c.scad"); },
       "c",
       {"c.scad"}},
      {"directory is a file",
       [](const scratch_dir& dir) { spit(dir / "f", "old", 0644); },
       "f/c",
       {"f"}},
      {"name too long", [](const scratch_dir&) {}, std::string(300, 'n'), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    c.setup(dir);
    expect_failed_run(dir.path(), c.file, c.names, "");
  }
}

// Gives this test process a mount namespace of its own, once: what it
// mounts is seen by nobody else and vanishes with it, even when a test
// dies half-way.  False where that is not allowed (not root).
bool private_mounts() {
  static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return done;
}

// A small file system of its own, mounted over a scratch directory; tests
// that need one skip themselves where mounting is not allowed.
class tmpfs_mount {
 public:
  explicit tmpfs_mount(const std::string& dir) : dir_(dir) {
    mounted_ =
        private_mounts() && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~tmpfs_mount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool remount_read_only() {
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(FileFaults, ReadOnlyFileSystem) {
  scratch_dir dir;
  tmpfs_mount mnt(dir.path());
  if (!mnt.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  spit(dir / "c.scad", "old", 0644);
  ASSERT_TRUE(mnt.remount_read_only());
  expect_failed_run(dir.path(), "c", {"c.scad"}, "old");
  expect_failed_run(dir.path(), "new", {"c.scad"}, "");
}

TEST(FileFaults, FullFileSystem) {
  scratch_dir dir;
  tmpfs_mount mnt(dir.path());
  if (!mnt.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  spit(dir / "c.scad", "old", 0644);
  {
    // Fill every block that is left.
    int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
  expect_failed_run(dir.path(), "c", {"c.scad", "filler"}, "old");
  expect_failed_run(dir.path(), "new", {"c.scad", "filler"}, "");
  // With room again the same run succeeds.
  ASSERT_EQ(::unlink((dir / "filler").c_str()), 0);
  zorim_test::run_result r = zorim_test::run_zorim(coil_args("c"), "zorim", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(slurp(dir / "c.scad").starts_with("// file: c.scad\n/*\n> solenoid:"));
}

// Runs that write the same target at the same time each replace it whole:
// the file left is the complete model of one of them.
TEST(FileFaults, ConcurrentRunsLeaveOneCompleteModel) {
  const int kRuns = 8;
  auto args_of = [](int i) {
    std::vector<std::string> args = coil_args("same");
    args[8] = std::to_string(30 + 7 * i);  // the turn count: every model differs
    return args;
  };
  // Each run's model, written alone.
  std::set<std::string> models;
  for (int i = 0; i < kRuns; ++i) {
    scratch_dir alone;
    ASSERT_EQ(zorim_test::run_zorim(args_of(i), "zorim", alone.path()).status, 0);
    models.insert(slurp(alone / "same.scad"));
  }
  ASSERT_EQ(models.size(), static_cast<size_t>(kRuns));

  scratch_dir dir;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<zorim_test::zorim_process>> procs;
    zorim_test::run_options opt;
    opt.cwd = dir.path();
    for (int i = 0; i < kRuns; ++i) {
      procs.push_back(std::make_unique<zorim_test::zorim_process>(args_of(i), opt));
    }
    for (auto& p : procs) EXPECT_EQ(p->finish().status, 0);
    EXPECT_EQ(models.count(slurp(dir / "same.scad")), 1u);
    EXPECT_EQ(dir.names(), std::set<std::string>{"same.scad"});
  }
}

// The generated model must be valid input for OpenSCAD itself.
TEST(ScadOpenscad, ModelsExport) {
  if (std::system("command -v openscad >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openscad not installed: apt-get install -y openscad";
  scratch_dir dir;
  std::string prn = "> test model\nL: 1 mH\n";
  std::string coil = dir / "coil.scad";
  std::string small = dir / "small.scad";
  std::string xfmr = dir / "xfmr.scad";
  ASSERT_EQ(run([&] { scad_choke(coil, prn, 0.005, 0.0005, -0.002, 3, 2, 10); }).status, 0);
  // STL export renders the solid, which takes seconds per turn: keep it tiny.
  ASSERT_EQ(run([&] { scad_choke(small, prn, 0.005, 0.0005, 0.002, 2, 2, 3); }).status, 0);
  ASSERT_EQ(run([&] {
              scad_xfmr(xfmr, prn, 0.005, 0.007, 0.0005, 0.00025, 0.0004, 0.0002, -0.001, 2, 0, 4,
                        6);
            }).status,
            0);
  struct test_case {
    std::string in, out;
  };
  const test_case cases[] = {
      {coil, dir / "coil.csg"},
      {xfmr, dir / "xfmr.csg"},
      {small, dir / "small.stl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::string log = c.out + ".log";
    std::string cmd = "openscad -o '" + c.out + "' '" + c.in + "' >'" + log + "' 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << slurp(log);
    EXPECT_TRUE(fs::exists(c.out) && fs::file_size(c.out) > 0) << slurp(log);
  }
}

}  // namespace
}  // namespace zorim
