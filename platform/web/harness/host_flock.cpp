// flock() for the browser harness: Emscripten's own pretends every lock succeeds, so two
// copies of the game on one store file would both write it. The lock is taken on the host
// instead, on the launcher's descriptor of the file (library_hostfs.js), and held as natively
// until that descriptor closes.
#include <sys/file.h>

#include <cerrno>

// library_hostfs.js: 0 or an errno.
extern "C" int glm_host_flock(int fd, int exclusive, int unlock, int nonblocking);

extern "C" int flock(int fd, int operation) {
  const int error = glm_host_flock(fd, (operation & LOCK_EX) != 0, (operation & LOCK_UN) != 0,
                                   (operation & LOCK_NB) != 0);
  if (error == 0) return 0;
  errno = error;
  return -1;
}
