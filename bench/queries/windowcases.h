#pragma once
// A query window's criteria as a benchmark sets them, by the names the
// windows give their fields ("dateFrom", "monthYear", ...).
#include "querywindow.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QString>

namespace benchcases {

struct Case {
    const char* what;
    const char* window;
    QList<QPair<QString, QString>> criteria;   // key, value as the tests set them
};

// Sets the criterion `key`: a text, a list, a check box, a date range
// ("2024-05-01..2024-05-31"), a day or a month ("2024 05").
inline void set(ombx::queries::QueryWindow& w, const QString& key, const QString& value)
{
    if (auto* e = w.findChild<QLineEdit*>(key + "Edit"))
        e->setText(value);
    if (auto* l = w.findChild<QComboBox*>(key + "List"))
        l->setEditText(value);
    if (auto* check = w.findChild<QCheckBox*>(key + "Check"))
        check->setChecked(true);
    const QStringList days = value.split(QStringLiteral(".."));
    if (auto* from = w.findChild<QDateEdit*>(key + "From")) {
        from->setDate(QDate::fromString(days.first(), Qt::ISODate));
        if (auto* to = w.findChild<QDateEdit*>(key + "To"))
            to->setDate(QDate::fromString(days.last(), Qt::ISODate));
    }
    if (auto* c = w.findChild<QCalendarWidget*>(key + "Calendar"))
        c->setSelectedDate(QDate::fromString(value, Qt::ISODate));
    if (auto* y = w.findChild<QComboBox*>(key + "Year")) {
        y->setEditText(value.section(' ', 0, 0));
        w.findChild<QComboBox*>(key + "Month")->setEditText(value.section(' ', 1, 1));
    }
}

} // namespace benchcases
