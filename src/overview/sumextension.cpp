// Loadable extension for the sqlite3 shell: exact_sum as the program has it,
// so the overview's statements run unchanged in the shell:
//   sqlite3 DB/adm.db  then  .load ./libombx_exactsum
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "exactsum.h" // the program's own aggregate

extern "C" int sqlite3_ombxexactsum_init(sqlite3* db, char** err, const sqlite3_api_routines* api)
{
    (void)err;
    SQLITE_EXTENSION_INIT2(api);
    return ombx::queries::createExactSum(db, "exact_sum", true);
}
