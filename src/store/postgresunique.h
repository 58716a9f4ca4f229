#pragma once
#include "schema.h"

namespace ombx {

// Whether an index takes each value once on PostgreSQL: the unique indexes
// both databases have, and columns that several counters number at once.
bool postgresUnique(const Table& t, const Index& i);

} // namespace ombx
