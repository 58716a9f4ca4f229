/* Kills the process at its Nth file operation, for the crash harness.
 *
 * Loaded with LD_PRELOAD into a program that writes the database and the card.
 * Every write, pwrite, fsync, fdatasync, ftruncate, rename and unlink counts
 * as one operation, and so does every send on a socket: on a database server
 * each message to it (a statement, a COMMIT) is a point to be killed at. With OMBX_KILL_AT=N the Nth one is never carried out: the
 * process is killed with SIGKILL just before it, as a power cut or a kill -9
 * would. With OMBX_OP_COUNT=FILE the number of operations is written to FILE
 * when the process ends normally, so the harness knows how many points a run
 * has. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long killAt = -1;
static long done = 0;
static int ready = 0;

static void setup(void)
{
    if (ready)
        return;
    ready = 1;
    const char* at = getenv("OMBX_KILL_AT");
    if (at && *at)
        killAt = atol(at);
}

static void step(void)
{
    setup();
    ++done;
    if (killAt > 0 && done == killAt)
        raise(SIGKILL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t n) { step(); return NEXT(write)(fd, buf, n); }
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) { step(); return NEXT(pwrite)(fd, buf, n, off); }
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { step(); return NEXT(pwrite64)(fd, buf, n, off); }
ssize_t writev(int fd, const struct iovec* iov, int n) { step(); return NEXT(writev)(fd, iov, n); }
ssize_t send(int fd, const void* buf, size_t n, int flags) { step(); return NEXT(send)(fd, buf, n, flags); }
ssize_t sendto(int fd, const void* buf, size_t n, int flags, const struct sockaddr* to, socklen_t len)
{
    step();
    return NEXT(sendto)(fd, buf, n, flags, to, len);
}
ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) { step(); return NEXT(sendmsg)(fd, msg, flags); }
int fsync(int fd) { step(); return NEXT(fsync)(fd); }
int fdatasync(int fd) { step(); return NEXT(fdatasync)(fd); }
int ftruncate(int fd, off_t len) { step(); return NEXT(ftruncate)(fd, len); }
int ftruncate64(int fd, off_t len) { step(); return NEXT(ftruncate64)(fd, len); }
int rename(const char* a, const char* b) { step(); return NEXT(rename)(a, b); }
int renameat(int da, const char* a, int db, const char* b) { step(); return NEXT(renameat)(da, a, db, b); }
int renameat2(int da, const char* a, int db, const char* b, unsigned flags) { step(); return NEXT(renameat2)(da, a, db, b, flags); }
int unlink(const char* path) { step(); return NEXT(unlink)(path); }
int unlinkat(int dir, const char* path, int flags) { step(); return NEXT(unlinkat)(dir, path, flags); }

__attribute__((destructor)) static void report(void)
{
    const char* file = getenv("OMBX_OP_COUNT");
    if (!file || !*file)
        return;
    killAt = -1;
    FILE* f = fopen(file, "w");
    if (f) {
        fprintf(f, "%ld\n", done);
        fclose(f);
    }
}
