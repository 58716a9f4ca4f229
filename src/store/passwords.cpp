/*
 * Turns login passwords into libsodium Argon2id hash strings and checks typed passwords against a
 * stored text, which may be such a hash or a password kept as typed.
 */
#include "passwords.h"

#include "errors.h"

#include <QByteArray>

#include <sodium.h>

namespace ombx::passwords {
namespace {

// Interactive limits (64 MiB, two passes): a login checks its password in
// well under a second on the counter's computer.
constexpr auto kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr auto kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The static is set by the first call only, so sodium_init runs once per process. If it failed,
// every later call throws before any hashing.
void ensureReady()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DatabaseError(QStringLiteral("密码库初始化失败"));
}

} // namespace

QString hash(const QString& typed)
{
    ensureReady();
    const QByteArray bytes = typed.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str writes a NUL-terminated ASCII string that carries the algorithm, its costs
    // and a fresh salt. That is why the buffer is STRBYTES long and why it is read back as
    // Latin-1.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), kOps, kMem) != 0)
        throw DatabaseError(QStringLiteral("密码加密失败（内存不足）"));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)); }

bool matches(const QString& stored, const QString& typed)
{
    if (!isHash(stored))
        return stored == typed;
    ensureReady();
    const QByteArray h = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

} // namespace ombx::passwords
