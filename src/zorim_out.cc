#include "zorim_out.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <streambuf>
#include <string>

namespace zorim {
namespace {

// Per thread: the page's and the Python module's runs may go on side by
// side in one process, each with its own capture.
thread_local out_capture* g_capture = nullptr;
thread_local bool g_out_error = false;
// Whether the text written to standard output so far ends inside a line (a
// run of progress dots); a capture starts with its own, empty, output.
thread_local bool g_line_open = false;
// The message of the last error line.
thread_local std::string g_last_error;

// Writes all of `text`; false when the descriptor refuses it.  A descriptor
// left non-blocking by whoever started us (a shared pipe) is waited on
// rather than given up: its reader is merely slow.
bool fd_write(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    if (n == 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Unbuffered: every character reaches out_write at once.
class out_buf : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) {
      char c = traits_type::to_char_type(ch);
      out_write(std::string_view(&c, 1));
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    out_write(std::string_view(s, static_cast<size_t>(n)));
    return n;
  }
};

}  // namespace

void run_exit(int status) { throw exit_request{status}; }

void error_exit(std::string_view error_str) {
  try {
    g_last_error.assign(error_str);
  } catch (const std::bad_alloc&) {
    g_last_error.clear();
  }
  // The line leaves in one write, so that it arrives whole; a run that is
  // out of memory may not have even the few bytes for that, and then it
  // leaves in pieces.
  std::string line;
  try {
    line = g_line_open ? "\n" : "";
    line += "> -ERROR- ";
    line += error_str;
    line += " !\n";
  } catch (const std::bad_alloc&) {
    if (g_line_open) out_write("\n");
    out_write("> -ERROR- ");
    out_write(error_str);
    out_write(" !\n");
    run_exit(1);
  }
  out_write(line);
  run_exit(1);
}

void out_of_memory_exit() { error_exit("out of memory"); }

void out_of_memory_quit() noexcept {
  constexpr std::string_view line = "\n> -ERROR- out of memory !\n";
  fd_write(1, g_line_open ? line : line.substr(1));
  std::_Exit(1);
}

void out_write(std::string_view text) {
  if (!text.empty()) g_line_open = text.back() != '\n';
  if (g_capture) {
    g_capture->out.append(text);
    if (g_capture->on_out) g_capture->on_out(text);
    return;
  }
  if (!fd_write(1, text)) g_out_error = true;
}

void err_write(std::string_view text) {
  if (g_capture) {
    g_capture->err.append(text);
    return;
  }
  fd_write(2, text);
}

const std::string& out_last_error() { return g_last_error; }

bool out_take_error() {
  bool failed = g_out_error;
  g_out_error = false;
  return failed;
}

std::ostream& out_stream() {
  static out_buf buf;
  static std::ostream stream(&buf);
  return stream;
}

out_capture::out_capture() : prev_(g_capture), prev_line_open_(g_line_open) {
  g_capture = this;
  g_line_open = false;
}
out_capture::~out_capture() {
  g_capture = prev_;
  g_line_open = prev_line_open_;
}

}  // namespace zorim
