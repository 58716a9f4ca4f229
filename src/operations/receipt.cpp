/*
 * Builds and prints payment receipts, once right after a sale and again as reprints. The two row
 * queries share the column list from `columns` and `kPriceColumns`. `make` wraps the row with the
 * `RemainLast`, `totalcurr` and `BigNum` variables in a report from a named template. Both
 * printing paths go the same way: without a printer the receipt goes to `withoutPrinter`.
 * Otherwise `previewAndPrint` shows it, and only a print with no failure writes the new PrintNo to
 * the purchase row.
 */
#include "receipt.h"

#include "appcontext.h"
#include "capitals.h"
#include "designer.h"
#include "money.h"
#include "printing.h"
#include "printsettings.h"
#include "prompter.h"
#include "report.h"
#include "sqltext.h"

#include <QDir>

namespace ombx::receipt {

namespace {
// The receipt's columns; `balance` is put after BT (the designer offers the
// customer's balance there).
QString columns(const QString& balance = {})
{
    // A non-empty `balance` must end with a comma, as "U.Remain," does in `designedTemplate`,
    // because it sits between two column names.
    return QStringLiteral("B.Usr_id,B.Usr_Name,B.Buy_q,B.PMoney,B.Invoice,U.Addr,U.Phone,U.MtrNo,U.Per_iden,U.BT,") + balance +
           QStringLiteral("P.Price_type,B.Dat_Buy,B.Optr");
}
// The leading " ," joins these columns onto the end of `columns`, after B.Optr.
const QString kPriceColumns = QStringLiteral(" ,P.Base_P,P.Addon_p,P.Plus_p,P.City_p,P.Sanxia_p");

const QString kPrinterFailed = QStringLiteral("当前默认打印机不能打印或者没有装打印机！");

// The counter has no printer: "请先安装打印机！" and, once, the choice to keep
// receipts as PDF files from then on. A counter that chose it gets its
// receipts as PDF files in one step, the file named in the status bar; one
// that did not sees the receipt in the preview, from which it can keep it.
void withoutPrinter(AppContext& ctx, const Report& receipt)
{
    // The setting is read from beside the program on each call, so a choice made at one sale holds
    // for every later one.
    PrintSettings settings = PrintSettings::load(ctx.programDir);
    // Once the PDF choice is saved, the notice and the question are skipped and the receipt goes
    // straight to a file.
    if (!settings.receiptToPdf) {
        ctx.prompter->notice(QStringLiteral("请先安装打印机！"));
        if (!ctx.prompter->question(QStringLiteral("没有打印机时收据直接存为PDF吗？\n"
                                                   "确定：这张和以后的收据都直接存为PDF文件，不再询问；"
                                                   "取消：预览这张收据。"))) {
            // Declining only shows this receipt; `receiptToPdf` stays false, so the next receipt
            // asks again.
            ctx.printing->preview(receipt);
            if (const QString kept = ctx.printing->savedPdf(); !kept.isEmpty())
                ctx.prompter->status(QStringLiteral("收据已存为PDF文件：") + QDir::toNativeSeparators(kept));
            return;
        }
        settings.receiptToPdf = true;
        // A failed save is only reported: this receipt still goes to a PDF below, but the question
        // will come again next time.
        if (!settings.save(ctx.programDir))
            ctx.prompter->info(QStringLiteral("设置保存失败！"));
    }
    const QString path = pdfFileFor(ctx.programDir, receipt);
    // The folder is created first; if that fails, `toPdf` is not tried and the path is named in
    // the error box.
    if (QDir().mkpath(pdfFolder(ctx.programDir)) && ctx.printing->toPdf(receipt, path))
        ctx.prompter->status(QStringLiteral("收据已存为PDF文件：") + QDir::toNativeSeparators(path));
    else
        ctx.prompter->info(QStringLiteral("收据不能存为PDF文件：\n") + QDir::toNativeSeparators(path));
}

// The receipt in the preview, printed from there on the receipt printer.
// A failed print names its reason; the sale stays as it is and the receipt
// can be printed again from 票据补打. True when nothing failed.
bool previewAndPrint(AppContext& ctx, const Report& receipt)
{
    // The preview's result says whether it printed. A PDF kept from the preview is reported
    // whether or not the print went through.
    const bool printed = ctx.printing->preview(receipt);
    if (const QString kept = ctx.printing->savedPdf(); !kept.isEmpty())
        ctx.prompter->status(QStringLiteral("收据已存为PDF文件：") + QDir::toNativeSeparators(kept));
    if (printed)
        return true;
    // The printer's own reason, when it gives one, goes on a second line under the fixed text.
    QString text = kPrinterFailed;
    if (const QString why = ctx.printing->failure(); !why.isEmpty())
        text += QLatin1Char('\n') + why;
    ctx.prompter->info(text + QStringLiteral("\n收据没有打出，可以在“票据补打”中重新打印。"));
    return false;
}
} // namespace

Rows saleRow(Database& db, qint64 user)
{
    // The joins match the customer's current Card_T and Buy_T, so the row is the latest purchase.
    // Left outer joins still give the customer a row when no purchase or price type matches, with
    // those columns empty.
    return db.select(QStringLiteral("Select ") + columns() + kPriceColumns +
                     QStringLiteral(" ,B.Price,B.Remain,B.Buy_T") + QStringLiteral(" from Usr U") +
                     QStringLiteral(" left outer join Usrbuy B on U.Usr_id=B.Usr_id and U.Card_T=B.Card_T and "
                                    "U.Buy_T=B.Buy_T") +
                     QStringLiteral(" left outer join PriceType p on U.Price_id=P.Price_id") +
                     QStringLiteral(" where U.Usr_id=") + sqlQuote(QString::number(user)));
}

Rows reprintRow(Database& db, const QString& user, const QString& buyT)
{
    // Unlike the sale row, this one comes from Usrbuy for the given purchase number and carries
    // B.Pay, which `reprint` uses as the total.
    return db.select(QStringLiteral("Select ") + columns() + QStringLiteral(" ") + kPriceColumns +
                     QStringLiteral(" ,B.Price,B.Pay,B.Remain ") + QStringLiteral(" from Usrbuy B") +
                     QStringLiteral(" left outer join Usr U on U.Usr_id=B.Usr_id ") +
                     QStringLiteral(" left outer join PriceType p on U.Price_id=P.Price_id ") +
                     QStringLiteral(" where B.Usr_id=") + sqlQuote(user) + QStringLiteral(" and B.Buy_T=") +
                     sqlQuote(buyT));
}

// Blanks are trimmed before the conversion. " 53.5 " gives "53.50", and text that is not a number
// becomes 0.
QString twoDecimals(const QString& amount) { return money(amount.trimmed().toDouble()); }

Report make(const AppContext& ctx, const QString& templateName, const Rows& row, const QString& remainLast,
            const QString& total)
{
    QMap<QString, QString> variables;
    // The test is `isNull`, not `isEmpty`. The reprint passes a null `QString()` and gets no
    // RemainLast, while an empty but non-null balance is still set.
    if (!remainLast.isNull())
        variables.insert(QStringLiteral("RemainLast"), textVariable(remainLast.trimmed()));
    variables.insert(QStringLiteral("totalcurr"), textVariable(total));
    // The amount in capitals comes from the same total text, so the two always show the same
    // amount.
    variables.insert(QStringLiteral("BigNum"), textVariable(amountInCapitals(total.toDouble())));
    Report r = Report::fromTemplate(templatePath(reportDirectory(ctx.programDir), templateName), DataSet::fromRows(row),
                                    variables);
    r.destination = Report::Destination::Receipt;
    return r;
}

DesignedTemplate designedTemplate()
{
    // "Where 1=0" returns no rows: the designer gets only the column names, with the balance
    // column added after BT, and the sample values below fill the variables.
    return {QStringLiteral("收款凭据"),
            QStringLiteral("Select ") + columns(QStringLiteral("U.Remain,")) + kPriceColumns +
                QStringLiteral(" ,B.Price from Usrbuy B,Usr U,PriceType p Where 1=0 "),
            {{QStringLiteral("RemainLast"), QStringLiteral("0.00")},
             {QStringLiteral("totalcurr"), QStringLiteral("53.50")},
             {QStringLiteral("BigNum"), amountInCapitals(53.5)}}};
}

void printAfterSale(AppContext& ctx, qint64 user, const QString& remainLast, const QString& paid)
{
    Rows row;
    try {
        // Only the query is guarded: a database error here shows a message and no receipt.
        row = saleRow(*ctx.db, user);
    } catch (const DatabaseError&) {
        ctx.prompter->info(QStringLiteral("数据库打开失败！"));
        return;
    }
    const QString buyT = row.text(0, "Buy_T");
    Report receipt = make(ctx, QStringLiteral("收款凭据"), row, remainLast, twoDecimals(paid));
    // The name carries the customer and purchase number, for example "收款凭据-1001-5", and is what
    // the saved PDF is named by.
    receipt.name = QStringLiteral("收款凭据-%1-%2").arg(user).arg(buyT);
    if (!ctx.printing->hasPrinter()) {
        // Without a printer, PrintNo is left as it was, even when the receipt was saved as a PDF.
        withoutPrinter(ctx, receipt);
        return;
    }
    // A failed print leaves PrintNo unchanged, so the receipt can be printed again from 票据补打.
    if (!previewAndPrint(ctx, receipt))
        return;
    // The purchase is found by the same Buy_T the receipt row carried.
    ctx.db->exec(QStringLiteral("Update Usrbuy Set PrintNo=%1 Where Usr_id=%2 and Buy_T=%3")
                     .arg(sqlQuote(QStringLiteral("1")), sqlQuote(QString::number(user)), sqlQuote(buyT)));
}

Rows customer(Database& db, const QString& user)
{
    return db.select(QStringLiteral("Select usr_name,Mtrno,Addr,Price_id from Usr where Usr_id=") +
                     sqlQuote(user.trimmed()));
}

Rows purchases(Database& db, const QString& user)
{
    return db.select(QStringLiteral("Select buy_t,buy_q,pmoney,Price,dat_buy,PrintNo,memo,optr from Usrbuy where Usr_id=") +
                     sqlQuote(user.trimmed()));
}

bool reprint(AppContext& ctx, const QString& user, const QString& buyT, const QString& printNo)
{
    // An empty or non-numeric PrintNo converts to 0, so the first reprint stores 1, and "2"
    // becomes 3.
    const qint64 n = printNo.trimmed().toLongLong() + 1;
    Rows row;
    try {
        row = reprintRow(*ctx.db, user.trimmed(), buyT);
    } catch (const DatabaseError&) {
        ctx.prompter->info(QStringLiteral("数据库打开失败！"));
        return false;
    }
    // The reprint total is the stored Pay of that purchase, not a text passed in as at a sale.
    const QString total = twoDecimals(row.text(0, "Pay"));
    // The null balance leaves RemainLast unset on a reprint.
    Report receipt = make(ctx, QStringLiteral("收款凭据补打"), row, QString(), total);
    receipt.name = QStringLiteral("收款凭据补打-%1-%2").arg(user.trimmed(), buyT);
    if (!ctx.printing->hasPrinter()) {
        withoutPrinter(ctx, receipt);
        // The PDF path reports false, so the reprint counter is not raised.
        return false;
    }
    if (!previewAndPrint(ctx, receipt))
        return false;
    // The counter is written only after a print with no failure.
    ctx.db->exec(QStringLiteral("Update Usrbuy Set PrintNo=%1 Where Usr_id=%2 and Buy_T=%3")
                     .arg(sqlQuote(QString::number(n)), sqlQuote(user.trimmed()), sqlQuote(buyT)));
    return true;
}

} // namespace ombx::receipt
