#pragma once
#include <QString>

namespace ombx {

// Login passwords are kept as salted, slow hashes (Argon2id through
// libsodium): the stored text carries its own salt and cost parameters, so a
// copy of adm.db does not give away anybody's password.
namespace passwords {

// The stored form of a typed password. Throws DatabaseError when the machine
// cannot give the hash the memory it needs.
QString hash(const QString& typed);
// Whether a stored text is such a hash (and not a password kept as typed by
// an older installation).
bool isHash(const QString& stored);
// Whether the typed password is the one stored. A stored text that is no
// hash is compared as typed, so an office's older rows keep working until
// their next login replaces them.
bool matches(const QString& stored, const QString& typed);

} // namespace passwords
} // namespace ombx
