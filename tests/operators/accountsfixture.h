#pragma once
#include "appcontext.h"
#include "loginaccounts.h"
#include "passwords.h"
#include "prompter.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ombx {

// An installed database (administrator admin/admin) with one operator, and
// the administrator logged in.
struct AccountsFixture : ::testing::Test {
    TestProgramDir program;
    RecordingPrompter prompter;
    AppContext ctx;

    void SetUp() override
    {
        loginaccounts::add(program.db(), "op1", "op1-secret", "王五", loginaccounts::kOperator, "");
        ctx.programDir = program.path();
        ctx.db = &program.db();
        ctx.prompter = &prompter;
        ctx.account = "admin";
        ctx.loginClass = 0;
    }

    static void type(QWidget& w, const char* field, const QString& text)
    {
        if (auto* e = w.findChild<QLineEdit*>(field))
            e->setText(text);
        else
            w.findChild<QPlainTextEdit*>(field)->setPlainText(text);
    }
    static QPushButton* button(QWidget& w, const char* name) { return w.findChild<QPushButton*>(name); }
    // Clicks as the person would: a disabled button does nothing.
    static void click(QWidget& w, const char* name) { button(w, name)->click(); }

    QString text(const QString& sql) { return program.db().select(sql).text(0, 0); }
    bool passwordIs(const QString& account, const QString& typed)
    {
        return passwords::matches(text("select Pwd from adm where ID=" + QString("'%1'").arg(account)), typed);
    }
    // Whether the accounts keep the text anywhere (on SQLite freed space too).
    bool holds(const QString& typed) { return accountsHold(program, typed); }
};

} // namespace ombx
