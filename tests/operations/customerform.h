#pragma once
#include "cardop.h"
#include "openaccount.h"

#include <gtest/gtest.h>

namespace ombx {

// The account of a customer of the counter fixture's single-phase type (price
// type 1, rating 1, alarm 20 kWh, cut-off 10), as the open-account window
// fills it.
inline openaccount::Form customerForm(qint64 user = 1, const QString& name = QStringLiteral("张三"))
{
    openaccount::Form f;
    f.customerNumber = QString::number(user);
    f.name = name;
    f.meterTypeText = QStringLiteral("单相|5(20)A");
    f.meterTypeKey = QStringLiteral("1");
    f.priceTypeText = QStringLiteral("居民生活");
    f.priceTypeKey = QStringLiteral("1");
    f.ratingText = QStringLiteral("5");
    f.ratingKey = QStringLiteral("1");
    f.alarm = QStringLiteral("20");
    f.cutOff = QStringLiteral("10");
    return f;
}

// Opens the account on the blank card on the reader.
inline void openOnCard(Database& db, CardLibrary& card, const openaccount::Form& f)
{
    const openaccount::Result r = openaccount::open(db, card, cardop::readCard(card), f, "op1");
    ASSERT_TRUE(r.opened) << r.message.toStdString();
}

} // namespace ombx
