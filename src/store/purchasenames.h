#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace ombx {

class Database;

// Every name purchases were made under (UsrBuy.Usr_Name holds the name at
// the time of the purchase, so a renamed customer's earlier purchases keep
// the earlier name), once each in UsrBuyName, with a trigram full-text index
// over them (UsrBuyName_fts). Both live in the purchases' file; triggers on
// UsrBuy add a name the moment a purchase brings it, in the transaction that
// writes the purchase. Names are only ever added: a name no purchase carries
// any more costs one row and finds nothing.
//
// A search by a part of the name asks the few thousand names first (the
// trigram index for three characters or more, a scan of the names for one or
// two) and then reads the purchases of the names found through the name index
// of UsrBuy, instead of walking the name index of every purchase.
namespace purchasenames {

// CREATE ... IF NOT EXISTS statements of the names table, its full-text index
// and the triggers; `schema` is the purchases' schema as attached ("usrbuy"),
// or empty in the purchases' own file.
QStringList createStatements(const QString& schema);

// For a bulk load of purchases into the purchases' own file (an import):
// the statements that stop the upkeep by trigger before the rows go in, and
// those that gather the names of every row at the end and start it again,
// one pass instead of a look-up per row.
QStringList suspendStatements();
QStringList resumeStatements();

// Creates what createStatements lists (where missing) and fills it from the
// purchases already in the file, telling `progress` how many purchases it
// has gone through out of how many. For an office from before the names;
// call it inside a transaction that holds UsrBuy. Running it again changes
// nothing.
void build(Database& db, const std::function<void(qint64 done, qint64 total)>& progress = {});

// A select of the names in UsrBuyName that may contain `text`: every name
// that contains it as `like` finds it (ASCII letters in any case), and for a
// text of three characters or more possibly a few more that differ in the
// case of other letters (the full-text index folds every letter). A search
// keeps its own like condition on the purchase rows as well.
QString namesContaining(const QString& text);
// The same select on PostgreSQL, which keeps no name table: the purchases'
// names that contain the text, found by UsrBuy's trigram index where the
// office has one (postgresIndexStatements), else by reading the purchases.
QString namesContainingOnPostgres(const QString& text);
// What adds that index: the extension and a GIN index over UsrBuy.Usr_Name.
// Run after the tables are made; a server without the extension goes
// without the index.
QStringList postgresIndexStatements();

} // namespace purchasenames
} // namespace ombx
