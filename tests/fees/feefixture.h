#pragma once
#include "appcontext.h"
#include "feewindow.h"
#include "prompter.h"
#include "testsupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace ombx {

// A fee window's world: an installed database with one price type's fee
// schedule, a customer of that type and an operator logged in.
struct FeeTest : ::testing::Test {
    TestProgramDir program;
    RecordingPrompter prompter;
    AppContext ctx;
    Database& db = program.db();
    const FeeCustomer customer{"1001", "张三", "居民", "1"};

    FeeTest()
    {
        ctx.programDir = program.path();
        ctx.db = &db;
        ctx.prompter = &prompter;
        ctx.account = "op1";
        db.exec("insert into FeeType (Price_id, Price_Type, NewUser, ChangeMtr, Move, DelUsr, Buka)"
                " values (1, '居民', 10, 11.5, 12, 0, 14)");
    }
    static QString field(TFmFee& w, const char* name) { return w.findChild<QLineEdit*>(name)->text(); }
    static void setField(TFmFee& w, const char* name, const QString& text) { w.findChild<QLineEdit*>(name)->setText(text); }
    qint64 feeRows() { return db.select("select count(*) from Fee").integer(0, 0); }
};

} // namespace ombx
