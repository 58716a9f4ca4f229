#pragma once
#include "officefolder.h"

#include <QString>

namespace ombx {

// Makes an installed program's office ready, at every start: its folder, the
// report templates it does not have yet (templates the office has designed
// are kept), and at the very first start, when the folder holds no database,
// the trial office (trialoffice.h) with a virtual card reader and three blank
// cards, as scripts/run gives a program in its build folder. Nothing is done
// for a program that is not installed. Returns what failed, or an empty text.
QString prepareOffice(const OfficeFolder& office);

} // namespace ombx
