#pragma once

namespace ombx {

// SQLite makes the super-journal of a commit over several table files with
// the mode 0644, whatever the umask; one left behind by a kill would be
// readable by others. From the first call on, every connection of the process
// opens its files through the system's own file layer with one change: a
// super-journal is its owner's only. The other journals take their table
// file's mode already.
void usePrivateSuperJournals();

} // namespace ombx
