#pragma once
#include <QString>

namespace ombx {

struct DatabaseSettings;

// The operator account of the trial office.
inline constexpr const char* kTrialOperator = "clerk";
inline constexpr const char* kTrialOperatorPassword = "clerk";

// Installs a new database into dir (as installDatabase does, with the
// administrator account/password) and fills it with what a newcomer needs to
// sell at once: one operator (kTrialOperator), the bureau, two price types,
// two meter types with their ratings. Throws DatabaseError, leaving no table
// file behind, when dir already holds tables or a row cannot be written.
void installTrialOffice(const QString& dir, const QString& account = QStringLiteral("admin"),
                        const QString& password = QStringLiteral("admin"));

// The same in the PostgreSQL database the settings name (see
// installDatabase): all of it, or nothing when anything fails.
void installTrialOffice(const DatabaseSettings& settings, const QString& account = QStringLiteral("admin"),
                        const QString& password = QStringLiteral("admin"));

} // namespace ombx
