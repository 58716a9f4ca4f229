#pragma once
#include "querydescription.h"

namespace ombx {
struct DesignedTemplate;
}

namespace ombx::queries {

// The query screens.
QueryDescription customerSearch();        // TFmUserSearch
QueryDescription purchaseRecords();       // TFmUserBuy
// Its template as the report designer offers it: the fields and a sample
// of its variable.
DesignedTemplate designedPurchaseRecords();
QueryDescription purchaseDetails();       // TFmdetail
QueryDescription closedAccounts();        // TFmDelSearch
QueryDescription transfers();             // TFmMoveSearch
QueryDescription cardReissues();          // TFmAddSearch
QueryDescription meterReadBacks();        // TFmRetuSearch
QueryDescription quantityRefunds();       // TFmWasteNumSearch
QueryDescription otherFees();             // TFmFeerpt

// The sales reports.
QueryDescription dayReport();             // TFmDay
QueryDescription monthReport();           // TFmMonthSearch
QueryDescription dateRangeReport();       // TFmDateSearch
QueryDescription unitDayReport();         // TFmOrganizeday
QueryDescription unitMonthReport();       // TFmOrganize
QueryDescription dayTotal();              // TFmDayTotal
QueryDescription monthTotal();            // TFmMonthTotal

// The login records, reached by administrators only.
QueryDescription loginRecords();          // TFmAdmRec

// Every query and report window the program has, in menu order.
const QList<QueryDescription>& queryDescriptions();
// A window's description by its window name (TFmDay); nullptr when unknown.
const QueryDescription* findDescription(const QString& windowName);

} // namespace ombx::queries
