// Preloaded into the game by the start-up test: every read of a file named
// kaczka.png fails with EIO, as on a failing disk; all other reads go through.
// Qt reads files with read(2), so that is the one call replaced.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool is_the_picture(int fd) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0) return false;
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, "kaczka.png") == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (is_the_picture(fd)) {
        errno = EIO;
        return -1;
    }
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto next = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    return next(fd, buffer, count);
}
