/*
 * Keeps every query description in one list built once, and finds one by its window name by
 * scanning that list.
 */
#include "descriptions.h"

namespace ombx::queries {

const QList<QueryDescription>& queryDescriptions()
{
    // Built on the first call and kept until the program exits, so the pointers findDescription
    // returns stay valid.
    static const QList<QueryDescription> all = {
        customerSearch(), purchaseRecords(), purchaseDetails(), monthReport(), dayReport(),
        dayTotal(),       monthTotal(),      closedAccounts(),  transfers(),   cardReissues(),
        meterReadBacks(), unitMonthReport(), unitDayReport(),   dateRangeReport(), quantityRefunds(),
        otherFees(),
        loginRecords(),
    };
    return all;
}

const QueryDescription* findDescription(const QString& windowName)
{
    for (const QueryDescription& d : queryDescriptions())
        if (d.windowName == windowName)
            return &d;
    return nullptr;
}

} // namespace ombx::queries
