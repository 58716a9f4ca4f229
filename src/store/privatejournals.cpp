/*
 * Registers a default SQLite file layer, once per process, that copies the system's layer and
 * replaces only its open. After each successful open of a super-journal, the file is chmodded to
 * owner read and write.
 */
#include "privatejournals.h"

#include <sqlite3.h>

#include <mutex>

#include <sys/stat.h>

namespace ombx {
namespace {

sqlite3_vfs g_private;
sqlite3_vfs* g_system = nullptr;

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = g_system->xOpen(g_system, name, file, flags, outFlags);
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_SUPER_JOURNAL))
        ::chmod(name, S_IRUSR | S_IWUSR);
    return rc;
}

} // namespace

void usePrivateSuperJournals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        // With no default layer, nothing is registered and SQLite keeps its own.
        if (!g_system)
            return;
        g_private = *g_system;
        g_private.zName = "ombx-private";
        g_private.xOpen = openFile;
        sqlite3_vfs_register(&g_private, 1);
    });
}

} // namespace ombx
