#include "zorim_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_binary.h"
#include "zorim_main.h"

namespace zorim {
namespace {

using zorim_test::run_options;
using zorim_test::run_result;
using zorim_test::run_zorim_with;

const std::string kWriteError = "zorim: write error\n";

// An open descriptor that the test closes when done.
struct fd_guard {
  int fd;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(OutCapture, NestsAndRestores) {
  out_capture outer;
  out_write("a");
  {
    out_capture inner;
    out_write("b");
    err_write("e");
    EXPECT_EQ(inner.out, "b");
    EXPECT_EQ(inner.err, "e");
  }
  out_write("c");
  EXPECT_EQ(outer.out, "ac");
  EXPECT_EQ(outer.err, "");
  EXPECT_FALSE(out_take_error());
}

// An error line starts a line of its own: an open line of progress marks is
// ended first, and nothing is added after a finished line or at the start.
TEST(ErrorExit, StartsALineOfItsOwn) {
  struct test_case {
    const char* before;
    const char* expected;
  };
  const test_case cases[] = {
      {"", "> -ERROR- no good !\n"},
      {"...", "...\n> -ERROR- no good !\n"},
      {"..L=>N\n", "..L=>N\n> -ERROR- no good !\n"},
      {"..L=>N\n.", "..L=>N\n.\n> -ERROR- no good !\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    out_capture cap;
    out_write(c.before);
    try {
      error_exit("no good");
    } catch (const exit_request& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(cap.out, c.expected);
  }
  // an open line in an enclosing capture is not this capture's business
  out_capture outer;
  out_write(".");
  {
    out_capture inner;
    try {
      error_exit("x");
    } catch (const exit_request&) {
    }
    EXPECT_EQ(inner.out, "> -ERROR- x !\n");
  }
}

// Whatever was written to standard output before it failed, and whichever
// way the run was going to end, a failed write makes the status 1 with one
// line on standard error.
TEST(StdoutFailure, ReportsWriteErrorWithStatusOne) {
  struct test_case {
    const char* name;
    std::vector<std::string> args;
    bool closed;  // standard output closed rather than /dev/full
  };
  const test_case cases[] = {
      {"report", {"wire", "-awg", "32"}, false},
      {"help", {"help", "-v"}, false},
      {"bare run", {}, false},
      {"error line", {"wire"}, false},
      {"hint line", {"wier"}, false},
      {"progress marks and report", {"solenoid", "-awg", "32", "-fd", "10", "-l", "0.005"}, false},
      {"marks then error line",
       {"solenoid", "-awg", "32", "-fd", "10", "-l", "0.005", "-file", "/nonexistent-zorim/c"},
       false},
      {"closed descriptor", {"wire", "-awg", "32"}, true},
      {"closed descriptor, error line", {"lcf"}, true},
  };
  fd_guard full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
  ASSERT_GE(full.fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_options opt;
    if (c.closed) {
      opt.close_stdout = true;
    } else {
      opt.stdout_fd = full.fd;
    }
    run_result r = run_zorim_with(c.args, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kWriteError);
  }
}

// Runs that write nothing to standard output are not affected by it.
TEST(StdoutFailure, RunsThatOnlyUseStandardErrorKeepTheirStatus) {
  fd_guard full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
  ASSERT_GE(full.fd, 0);
  run_options opt;
  opt.stdout_fd = full.fd;

  run_result listing = run_zorim_with({"wire", "-h"}, opt);
  EXPECT_EQ(listing.status, 0);
  EXPECT_TRUE(listing.err.starts_with("Usage of wire:\n")) << listing.err;

  run_result bad_flag = run_zorim_with({"wire", "-b", "x"}, opt);
  EXPECT_EQ(bad_flag.status, 2);
  EXPECT_TRUE(bad_flag.err.starts_with("invalid value \"x\" for flag -b: parse error\nUsage of"))
      << bad_flag.err;
  EXPECT_EQ(bad_flag.err.find(kWriteError), std::string::npos);
}

// A reader that has gone away ends the run on SIGPIPE, silently, even when
// the parent ignores the signal (an ignored signal is inherited).
TEST(StdoutFailure, ClosedPipeEndsOnSigpipe) {
  for (bool parent_ignores : {false, true}) {
    SCOPED_TRACE(parent_ignores);
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ::close(p[0]);
    fd_guard write_end{p[1]};
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = parent_ignores ? SIG_IGN : SIG_DFL;
    ::sigaction(SIGPIPE, &ignore, &saved);
    run_options opt;
    opt.stdout_fd = write_end.fd;
    run_result r = run_zorim_with({"help", "-v"}, opt);
    ::sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
  }
}

// A non-blocking pipe inherited from the parent, with a reader that is slow
// to start, still gets the whole output.
TEST(StdoutFailure, NonBlockingPipeWithSlowReaderGetsEverything) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  fd_guard read_end{p[0]};
  fd_guard write_end{p[1]};
  ASSERT_EQ(::fcntl(write_end.fd, F_SETFL, O_NONBLOCK), 0);
  // One error line far longer than the pipe's buffer.
  const std::string word(120000, 'q');
  run_options opt;
  opt.stdout_fd = write_end.fd;
  zorim_test::zorim_process proc({word}, opt);
  ::close(write_end.fd);
  write_end.fd = -1;
  ::usleep(300000);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(read_end.fd, buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  run_result r = proc.finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out, "> -ERROR- Command '" + word + "' not found !\n");
}

// In-process runs (the fuzzers' seam): a failure belongs to the run that had
// it, not to the next one.
TEST(StdoutFailure, InProcessFailureIsClearedForTheNextRun) {
  char out_name[] = "/tmp/zorim_out_XXXXXX";
  char err_name[] = "/tmp/zorim_err_XXXXXX";
  fd_guard out_file{::mkstemp(out_name)};
  fd_guard err_file{::mkstemp(err_name)};
  ASSERT_GE(out_file.fd, 0);
  ASSERT_GE(err_file.fd, 0);
  ::unlink(out_name);
  ::unlink(err_name);
  fd_guard full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
  ASSERT_GE(full.fd, 0);

  // No assertion may print while the test's own descriptors are redirected.
  std::fflush(stdout);
  std::fflush(stderr);
  fd_guard saved_out{::dup(1)};
  fd_guard saved_err{::dup(2)};
  ::dup2(err_file.fd, 2);
  const std::vector<std::string> args{"zorim", "wire", "-awg", "32"};
  ::dup2(full.fd, 1);
  int failed = zorim_main(args);
  ::dup2(out_file.fd, 1);
  int ok = zorim_main(args);
  ::dup2(saved_out.fd, 1);
  ::dup2(saved_err.fd, 2);

  auto contents = [](int fd) {
    std::string s;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  };
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(contents(out_file.fd).starts_with("> wire: awg[32]\n\n"));
  EXPECT_EQ(contents(err_file.fd), kWriteError);
}

}  // namespace
}  // namespace zorim
