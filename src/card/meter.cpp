/*
 * Plays a customer's prepaid meter against a card image. It checks that the card belongs to this
 * system and takes a bound, unused purchase into the remaining energy. It then draws the requested
 * use, copies the meter's figures into the card's back fields, and saves the meter state to a
 * per-customer settings file. insertCard reads the card from the virtual reader, hands the image
 * to play(), and writes it back only when play() succeeded. The state is therefore saved before
 * the card write is tried.
 */
#include "meter.h"

#include "cardpassword.h"
#include "durablefile.h"

#include <QDir>
#include <QSettings>

#include <cmath>

namespace ombx {

Meter::Result Meter::insertCard(const QString& name) { return insertCard(name, Use()); }

Meter::Result Meter::insertCard(const QString& name, const Use& use)
{
    auto card = m_reader.readCard(name);
    if (!card) {
        Result r;
        r.message = QStringLiteral("card '%1' cannot be read").arg(name);
        return r;
    }
    Result r = play(m_reader.folder(), *card, use);
    // A failed card write turns the result to not ok, but the meter state saved by play() stays.
    if (r.ok && !m_reader.writeCard(name, *card)) {
        r.ok = false;
        r.message = QStringLiteral("cannot write card '%1': %2").arg(name, m_reader.lastError());
    }
    return r;
}

Meter::Result Meter::play(const QString& stateFolder, CardImage& card, const Use& use)
{
    Result r;
    if (card.kind != CardImage::Customer || card.systemType != 2 || card.user == 0) {
        r.message = QStringLiteral("the card is not a customer card of this system");
        return r;
    }
    const double useKwh = use.useKwh, tamperKwh = use.tamperKwh;
    // The negated comparisons also reject NaN, since every comparison with NaN is false; isfinite
    // rejects infinity.
    if (!(useKwh >= 0) || !(tamperKwh >= 0) || !std::isfinite(useKwh) || !std::isfinite(tamperKwh)) {
        r.message = QStringLiteral("energy must be a number of kWh, not below 0");
        return r;
    }

    // One file per customer number in the state folder; for example, user 1234 gives
    // meter-1234.ini.
    const QString statePath = QDir(stateFolder).filePath(QStringLiteral("meter-%1.ini").arg(card.user));
    QSettings state(statePath, QSettings::IniFormat);
    // A new meter starts empty; its figures replace the old meter's once the
    // card has been written.
    const bool fresh = use.newMeter;
    // With newMeter the stored figures are ignored but not deleted; the save below overwrites
    // them.
    double remaining = fresh ? 0.0 : state.value(QStringLiteral("remaining"), 0.0).toDouble();
    double used = fresh ? 0.0 : state.value(QStringLiteral("used"), 0.0).toDouble();
    int purchases = fresh ? 0 : state.value(QStringLiteral("purchases"), 0).toInt();
    QStringList taken = fresh ? QStringList() : state.value(QStringLiteral("taken")).toStringList();

    QStringList notes;
    // validFlag 0 marks a purchase not yet taken. Taking it sets 255, so the same card is not
    // taken again on a later insertion.
    if (card.validFlag == 0) {
        const CardPassword expected = deriveCardPassword(card.kwh, card.index, card.user);
        // Both password bytes must equal what deriveCardPassword gives for the card's kWh, index
        // and user; otherwise nothing is added.
        const bool bound = expected.customerByte == card.password1 && expected.quantityByte == card.password2;
        const QString index = QString::number(card.index);
        if (!bound) {
            notes << QStringLiteral("purchase refused: the password does not bind it to this customer");
        } else if (taken.contains(index)) {
            notes << QStringLiteral("purchase refused: index %1 was taken before").arg(index);
        } else {
            remaining += card.kwh;
            taken << index;
            ++purchases;
            card.validFlag = 255;
            r.tookPurchase = true;
            notes << QStringLiteral("took %1 kWh (index %2)").arg(card.kwh).arg(index);
        }
    } else {
        notes << QStringLiteral("no valid purchase on the card");
    }

    // Use never drains below empty. For example, with remaining 10, use 15 and tamper 2, drawn is
    // 10, remaining becomes 0 and used grows by 12.
    const double drawn = std::min(useKwh, remaining);
    remaining -= drawn;
    used += drawn + tamperKwh;
    if (drawn > 0)
        notes << QStringLiteral("used %1 kWh").arg(drawn);
    if (tamperKwh > 0)
        notes << QStringLiteral("reports %1 kWh more used than it was sold").arg(tamperKwh);

    // The back fields carry the meter's view onto the card: the card's own customer values, the
    // purchase count and the energy figures.
    card.backUser = card.user;
    card.backBuyTimes = quint32(purchases);
    card.backWarn1 = card.warn1;
    card.backWarn2 = card.warn2;
    card.backBureau = card.bureau;
    card.backRemaining = remaining;
    card.backUsed = used;
    // The meter keeps its figures before it marks the card: should the card
    // write fail, the purchase stays taken in the meter and cannot be taken twice.
    const QString failed = updateSettings(statePath, [&](QSettings& saved) {
        saved.setValue(QStringLiteral("remaining"), remaining);
        saved.setValue(QStringLiteral("used"), used);
        saved.setValue(QStringLiteral("purchases"), purchases);
        saved.setValue(QStringLiteral("taken"), taken);
    });
    // A failed save returns not ok, so the changed card is not written by insertCard.
    if (!failed.isEmpty()) {
        r.message = QStringLiteral("cannot save the meter of customer %1: %2").arg(card.user).arg(failed);
        return r;
    }
    r.ok = true;
    r.message = notes.join(QStringLiteral("; ")) +
                QStringLiteral("; remaining %1 kWh, used %2 kWh").arg(remaining).arg(used);
    return r;
}

} // namespace ombx
