#pragma once
#include <QString>

namespace ombx {

// What this office has switched on beyond the program's plain set of
// windows, from the group [Office] of the settings file OMBX256.ini beside
// the program (the file the reader settings live in):
//
//   [Office]
//   ServiceFees=false     the fee buttons of the account windows, the fee
//                         schedule and the fee report
//   VillageSupport=false  the villages: kept, chosen at opening, shown when selling
//
// Both are off when the file or the value is missing or not understood. They
// are read once at start-up; a change takes effect at the next start.
struct OfficeSwitches {
    bool serviceFees = false;
    bool villageSupport = false;

    static OfficeSwitches load(const QString& programDir);
    // Writes the two values and keeps every other group of the file, which
    // is readable by its owner only. False when it could not be written, with
    // the reason in `error`; the file is then as it was.
    bool save(const QString& programDir, QString* error = nullptr) const;
};

} // namespace ombx
