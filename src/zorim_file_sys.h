// The system calls behind file_write_str, gathered in one table so that a
// test can make one of them fail (a full disk, a refused rename, a directory
// that takes no new file) and check what is left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zorim::file_sys {

struct calls {
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*mkostemp)(char* tmpl, int flags);
};

// The table in use; starts as the real calls.
extern calls sys;

}  // namespace zorim::file_sys
