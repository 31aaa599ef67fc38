// Loaded with LD_PRELOAD into a process under test: the Nth read() of one file fails with EIO,
// as a failing disk would, and every other read() goes through untouched.
//
//   READ_ERROR_SHIM_FILE  the file whose reads are counted, however it was opened (by name or as
//                         standard input): matched by device and inode
//   READ_ERROR_SHIM_AT    which read of it fails, counting from 1 (that one and every later one)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t (*ReadFunction)(int, void*, size_t);

static ReadFunction real_read(void) {
    static _Atomic(ReadFunction) function;  // null until first looked up
    ReadFunction found = atomic_load(&function);
    if (found == NULL) {
        // Through memcpy: ISO C has no cast from an object pointer to a function pointer.
        void* symbol = dlsym(RTLD_NEXT, "read");
        memcpy(&found, &symbol, sizeof found);
        atomic_store(&function, found);
    }
    return found;
}

static int is_watched(int fd) {
    const char* path = getenv("READ_ERROR_SHIM_FILE");
    struct stat watched, opened;
    if (path == NULL || stat(path, &watched) != 0 || fstat(fd, &opened) != 0) return 0;
    return watched.st_dev == opened.st_dev && watched.st_ino == opened.st_ino;
}

ssize_t read(int fd, void* into, size_t count) {
    static atomic_long reads = 0;
    if (is_watched(fd)) {
        const char* at = getenv("READ_ERROR_SHIM_AT");
        const long fail_at = at != NULL ? atol(at) : 1;
        if (atomic_fetch_add(&reads, 1) + 1 >= fail_at) {
            errno = EIO;
            return -1;
        }
    }
    return real_read()(fd, into, count);
}
