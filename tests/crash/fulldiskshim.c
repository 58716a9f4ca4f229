/* Makes one folder behave as if its disk were full or failing, for the tests
 * of files the program replaces.
 *
 * Loaded with LD_PRELOAD. OMBX_FULL_DIR names the folder (absolute, no links);
 * only files in it or below it are touched. OMBX_FULL_FAIL says what fails:
 *   write    (the default) writes store OMBX_FULL_ROOM bytes in all (default
 *            0), then fail with ENOSPC, as on a full disk
 *   lost     writes say they stored everything and store nothing
 *   sync     fsync and fdatasync of a file fail with EIO
 *   rename   renaming a file of the folder fails with ENOSPC
 *   dirsync  fsync of the folder itself fails with EIO */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static const char* dir;
static size_t dirLength;
static const char* fail = "write";
static long room;
static int ready;

static void setup(void)
{
    if (ready)
        return;
    ready = 1;
    dir = getenv("OMBX_FULL_DIR");
    dirLength = dir ? strlen(dir) : 0;
    const char* f = getenv("OMBX_FULL_FAIL");
    if (f && *f)
        fail = f;
    const char* r = getenv("OMBX_FULL_ROOM");
    room = r ? atol(r) : 0;
}

static int failing(const char* what) { return strcmp(fail, what) == 0; }

/* 2: the folder itself, 1: a file in or below it, 0: elsewhere. */
static int where(const char* path)
{
    setup();
    if (!dirLength || !path || strncmp(path, dir, dirLength) != 0)
        return 0;
    if (path[dirLength] == '\0')
        return 2;
    return path[dirLength] == '/' ? 1 : 0;
}

static int whereFd(int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return where(path);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* How much of a write of n bytes to fd goes through; -1 with errno set when none. */
static ssize_t allowed(int fd, size_t n, int* pretend)
{
    *pretend = 0;
    if (n == 0 || whereFd(fd) != 1)
        return (ssize_t)n;
    if (failing("lost")) {
        *pretend = 1;
        return (ssize_t)n;
    }
    if (!failing("write"))
        return (ssize_t)n;
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t part = (size_t)room < n ? (size_t)room : n;
    room -= (long)part;
    return (ssize_t)part;
}

ssize_t write(int fd, const void* buf, size_t n)
{
    int pretend;
    const ssize_t k = allowed(fd, n, &pretend);
    if (k < 0 || pretend)
        return k;
    return NEXT(write)(fd, buf, (size_t)k);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off)
{
    int pretend;
    const ssize_t k = allowed(fd, n, &pretend);
    if (k < 0 || pretend)
        return k;
    return NEXT(pwrite)(fd, buf, (size_t)k, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off)
{
    int pretend;
    const ssize_t k = allowed(fd, n, &pretend);
    if (k < 0 || pretend)
        return k;
    return NEXT(pwrite64)(fd, buf, (size_t)k, off);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    size_t n = 0;
    for (int i = 0; i < count; ++i)
        n += iov[i].iov_len;
    int pretend;
    const ssize_t k = allowed(fd, n, &pretend);
    if (k < 0 || pretend)
        return k;
    if ((size_t)k == n)
        return NEXT(writev)(fd, iov, count);
    /* Room for part of it only: what fits of the first buffers. */
    ssize_t done = 0;
    for (int i = 0; i < count && done < k; ++i) {
        size_t part = iov[i].iov_len;
        if ((size_t)(k - done) < part)
            part = (size_t)(k - done);
        const ssize_t w = NEXT(write)(fd, iov[i].iov_base, part);
        if (w < 0)
            return done ? done : -1;
        done += w;
    }
    return done;
}

static int syncFails(int fd)
{
    const int w = whereFd(fd);
    if ((w == 1 && failing("sync")) || (w == 2 && failing("dirsync"))) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int fsync(int fd) { return syncFails(fd) ? -1 : NEXT(fsync)(fd); }
int fdatasync(int fd) { return syncFails(fd) ? -1 : NEXT(fdatasync)(fd); }

static int renameFails(const char* from)
{
    if (where(from) == 1 && failing("rename")) {
        errno = ENOSPC;
        return 1;
    }
    return 0;
}

int rename(const char* a, const char* b) { return renameFails(a) ? -1 : NEXT(rename)(a, b); }
int renameat(int da, const char* a, int db, const char* b)
{
    return renameFails(a) ? -1 : NEXT(renameat)(da, a, db, b);
}
int renameat2(int da, const char* a, int db, const char* b, unsigned flags)
{
    return renameFails(a) ? -1 : NEXT(renameat2)(da, a, db, b, flags);
}
