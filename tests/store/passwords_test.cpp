#include "passwords.h"

#include <gtest/gtest.h>

using namespace ombx;

// A hash carries its own salt: the same password twice gives two different
// texts. Each accepts exactly its password, whatever the password holds.
TEST(Passwords, HashesAreSaltedAndAcceptOnlyTheirPassword)
{
    EXPECT_NE(passwords::hash("admin"), passwords::hash("admin"));
    for (const QString& typed : {QString(), QString("O'Brien \"x\""), QString("密码 123"), QString(300, QChar('p'))}) {
        const QString stored = passwords::hash(typed);
        EXPECT_TRUE(passwords::isHash(stored));
        EXPECT_LE(stored.size(), 128) << "adm.Pwd holds 128";
        EXPECT_TRUE(passwords::matches(stored, typed));
        EXPECT_FALSE(passwords::matches(stored, typed + "x"));
    }
}

// Rows an older installation wrote hold the password as typed; they are
// compared as typed, exactly.
TEST(Passwords, PlainStoredTextsCompareAsTyped)
{
    EXPECT_FALSE(passwords::isHash("admin"));
    EXPECT_TRUE(passwords::matches("admin", "admin"));
    EXPECT_FALSE(passwords::matches("admin", "Admin"));
    EXPECT_FALSE(passwords::matches("admin", "admin "));
    EXPECT_TRUE(passwords::matches("", ""));
    EXPECT_FALSE(passwords::matches("$argon2id$broken", "$argon2id$broken"));
}
