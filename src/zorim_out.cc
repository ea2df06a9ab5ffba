#include "zorim_out.h"

#include <unistd.h>

#include <cerrno>
#include <streambuf>

namespace zorim {
namespace {

out_capture* g_capture = nullptr;

void fd_write(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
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

void out_write(std::string_view text) {
  if (g_capture) {
    g_capture->out.append(text);
    return;
  }
  fd_write(1, text);
}

void err_write(std::string_view text) {
  if (g_capture) {
    g_capture->err.append(text);
    return;
  }
  fd_write(2, text);
}

std::ostream& out_stream() {
  static out_buf buf;
  static std::ostream stream(&buf);
  return stream;
}

out_capture::out_capture() : prev_(g_capture) { g_capture = this; }
out_capture::~out_capture() { g_capture = prev_; }

}  // namespace zorim
