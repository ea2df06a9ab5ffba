// Runs the real zorim binary with a given argument list (element 0 included)
// and collects its standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zorim_test {

struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
  bool timed_out = false;
};

struct run_options {
  std::string argv0 = "zorim";  // what the program sees as its own name
  std::string cwd;              // working directory of the run, if not empty
  int timeout_ms = 0;           // > 0: the run is killed after this long
  int stdout_fd = -1;           // >= 0: standard output goes there, uncollected
  bool close_stdout = false;    // the run starts with standard output closed
};

// One started run; finish() waits for it and collects what it wrote.
class zorim_process {
 public:
  zorim_process(const std::vector<std::string>& args, const run_options& opt) : opt_(opt) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (opt.close_stdout) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, opt.stdout_fd >= 0 ? opt.stdout_fd : out_pipe[1],
                                       1);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!opt.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, opt.cwd.c_str());

    std::vector<std::string> all{opt.argv0};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int rc = posix_spawn(&pid_, ZORIM_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
      close(out_pipe[0]);
      close(err_pipe[0]);
      throw std::runtime_error("spawn failed");
    }
    fds_[0] = out_pipe[0];
    fds_[1] = err_pipe[0];
    clock_gettime(CLOCK_MONOTONIC, &start_);
  }
  zorim_process(const zorim_process&) = delete;
  zorim_process& operator=(const zorim_process&) = delete;
  ~zorim_process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      finish();
    }
  }

  run_result finish() {
    run_result r;
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
      int wait_ms = -1;
      if (opt_.timeout_ms > 0) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed =
            (now.tv_sec - start_.tv_sec) * 1000 + (now.tv_nsec - start_.tv_nsec) / 1000000;
        wait_ms = elapsed >= opt_.timeout_ms ? 0 : static_cast<int>(opt_.timeout_ms - elapsed);
      }
      int ready = poll(fds, 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (ready == 0) {
        r.timed_out = true;
        kill(pid_, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_fds;
        }
      }
    }
    for (pollfd& p : fds) {
      if (p.fd >= 0) close(p.fd);
    }
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
  }

 private:
  run_options opt_;
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  timespec start_{};
};

inline run_result run_zorim_with(const std::vector<std::string>& args, const run_options& opt) {
  return zorim_process(args, opt).finish();
}

// `argv0` is what the program sees as its own name; `cwd` (if not empty) is
// the working directory of the run.
inline run_result run_zorim(const std::vector<std::string>& args,
                            const std::string& argv0 = "zorim", const std::string& cwd = "") {
  return run_zorim_with(args, run_options{argv0, cwd});
}

}  // namespace zorim_test
