/*
 * A modal dialog for editing a report template's text beside a live print preview of it. The
 * constructor loads the file, lists the data fields, variables and built-in names, and connects
 * edits to a 400 ms single-shot timer that calls refresh. refresh parses the text, builds m_report
 * from either the real rows or three sample rows, and asks the preview to repaint, which renders
 * m_report. save writes through replaceFile, and done offers to save unsaved changes before any
 * close.
 */
#include "designer.h"

#include "appcontext.h"
#include "database.h"
#include "durablefile.h"
#include "prompter.h"
#include "renderer.h"
#include "reporttemplate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace ombx {
namespace {

// Plausible values for the fields the office's templates show, so that the
// preview shows how wide each of them runs.
const QMap<QString, QString>& sampleValues()
{
    // Keys are lower case, and lookups lower-case the field name first.
    static const QMap<QString, QString> values = {
        {"usr_id", "100001"}, {"usr_name", "王明"}, {"buy_q", "100"}, {"pmoney", "53.5"},
        {"invoice", "202405010001"}, {"addr", "城关镇建设路12号"}, {"phone", "0311-5550123"},
        {"mtrno", "2024000123"}, {"per_iden", "130102198001010012"}, {"bt", "1:1"},
        {"remain", "0"}, {"price_type", "居民生活用电"}, {"dat_buy", "2024-05-01 09:30:00"},
        {"optr", "admin"}, {"base_p", "0.4"}, {"addon_p", "0.05"}, {"plus_p", "0.02"},
        {"city_p", "0.01"}, {"sanxia_p", "0.055"}, {"price", "0.535"}, {"buy_t", "3"},
        {"pay", "53.5"}, {"memo", ""},
    };
    return values;
}

// The captions the office knows the fields and variables by.
QString captionOf(const QString& name)
{
    static const QMap<QString, QString> captions = {
        {"usr_id", "用户号"}, {"usr_name", "用户名"}, {"buy_q", "购电量"}, {"pmoney", "购电金额"},
        {"invoice", "票据号"}, {"addr", "地址"}, {"phone", "电话"}, {"mtrno", "表号"}, {"per_iden", "身份证号"},
        {"bt", "电表倍率"}, {"remain", "余额"}, {"price_type", "用户类型"}, {"dat_buy", "购电时间"},
        {"optr", "操作员"}, {"base_p", "基本电价"}, {"addon_p", "附加电价"}, {"plus_p", "加价"},
        {"city_p", "城市附加"}, {"sanxia_p", "三峡基金"}, {"price", "电价"}, {"buy_t", "买电次数"},
        {"pay", "实收金额"}, {"memo", "备注"}, {"remainlast", "上次余额"}, {"totalcurr", "合计金额"},
        {"bignum", "金额大写"}, {"datesection", "日期范围"}, {"date", "打印日期"}, {"time", "打印时间"},
        {"page", "页码"},
    };
    // Case-insensitive lookup; an unknown name gives an empty caption, and the list then shows the
    // bare name.
    return captions.value(name.toLower());
}

// An unknown field shows its own name as its value. The numeric ids grow with the row so the rows
// differ: usr_id in row 2 becomes 100003.
QString sampleValue(const QString& field, int row)
{
    const QMap<QString, QString>& values = sampleValues();
    const QString key = field.toLower();
    if (!values.contains(key))
        return field;
    QString v = values.value(key);
    if (row > 0 && (key == "usr_id" || key == "invoice" || key == "mtrno"))
        v = QString::number(v.toLongLong() + row);
    return v;
}

} // namespace

// A database error becomes a notice and nullopt, and the designer is then not opened.
std::optional<DataSet> designerData(const DesignedTemplate& designed, Database& db, Prompter& prompter)
{
    try {
        return DataSet::fromRows(db.select(designed.fieldsStatement));
    } catch (const DatabaseError&) {
        prompter.notice(QStringLiteral("数据库打开失败！"));
        return std::nullopt;
    }
}

// Returns false only when the data could not be loaded; otherwise it blocks in exec until the
// dialog closes.
bool openReportDesigner(const DesignedTemplate& designed, AppContext& ctx, QWidget* parent)
{
    const std::optional<DataSet> data = designerData(designed, *ctx.db, *ctx.prompter);
    if (!data)
        return false;
    ReportDesigner designer(templatePath(ctx.reportDir(), designed.name), *data, designed.variables, *ctx.prompter,
                            parent);
    designer.exec();
    return true;
}

ReportDesigner::ReportDesigner(const QString& path, const DataSet& data, const QMap<QString, QString>& variables,
                               Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_path(path), m_data(data), m_variables(variables), m_prompter(prompter),
      m_printer(QPrinter::HighResolution)
{
    setModal(true);
    // As large as suits the work, never larger than the screen it opens on
    // (on a 1024x768 screen it leaves room for a title bar and a task bar).
    QSize size(980, 680);
    // Without a parent, the primary screen is used. If no screen is found, the size stays 980x680.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("templateEditor"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabChangesFocus(true); // a template needs no tab characters; Tab moves on
    QFile file(path);
    // A missing or unreadable file leaves the editor empty, so a new template starts blank and
    // saving creates it.
    if (file.open(QIODevice::ReadOnly))
        m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    // Cleared so the loaded text counts as unchanged for the title and for the save prompt in
    // done.
    m_editor->document()->setModified(false);

    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("templatePreview"));
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    // The preview only shows (the page fits it): no Tab stop.
    for (QWidget* w : m_preview->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus)
            w->setFocusPolicy(Qt::ClickFocus);
    // The preview renders whatever m_report holds, so refresh sets m_report before calling
    // updatePreview.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { renderReport(m_report, *printer); });

    m_names = new QListWidget(this);
    m_names->setObjectName(QStringLiteral("templateNames"));
    // Each name with its caption beside it; a double click inserts the name.
    const auto addName = [this](const QString& name) {
        const QString caption = captionOf(name);
        auto* item = new QListWidgetItem(caption.isEmpty() ? name : name + QStringLiteral("  ") + caption, m_names);
        // The bare name is kept in UserRole, so insertion never includes the caption.
        item->setData(Qt::UserRole, name);
    };
    for (const QString& f : m_data.fields)
        addName(f);
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it)
        addName(it.key());
    for (const char* builtIn : {"Date", "Time", "Page"})
        addName(QString::fromLatin1(builtIn));
    m_names->setToolTip(QStringLiteral("双击或按回车把名字插入到光标处"));
    connect(m_names, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { insertName(item->data(Qt::UserRole).toString()); });
    auto* namesLabel = new QLabel(QStringLiteral("字段和变量："), this);
    namesLabel->setBuddy(m_names);

    auto* sourceLabel = new QLabel(QStringLiteral("模板："), this);
    sourceLabel->setBuddy(m_editor);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(sourceLabel);
    leftLayout->addWidget(m_editor, 3);
    leftLayout->addWidget(namesLabel);
    leftLayout->addWidget(m_names, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(m_preview);
    splitter->setSizes({500, 600});

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("templateStatus"));
    m_status->setWordWrap(true);
    m_sample = new QCheckBox(QStringLiteral("示例数据"), this);
    // Sample data starts checked only when the statement returned no rows.
    m_sample->setChecked(m_data.rows.isEmpty());
    connect(m_sample, &QCheckBox::toggled, this, &ReportDesigner::refresh);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // Saving keeps the designer open; only "关闭" closes it.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_sample);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(400);
    // Each keystroke restarts the timer, so the preview is re-rendered only once typing pauses for
    // 400 ms.
    connect(m_timer, &QTimer::timeout, this, &ReportDesigner::refresh);
    connect(m_editor, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_editor->document(), &QTextDocument::modificationChanged, this, &ReportDesigner::updateTitle);

    updateTitle();
    refresh();
    m_editor->setFocus();
}

// Empty until a template has been parsed.
QString ReportDesigner::errorText() const { return m_report.layout ? m_report.layout->errors.join(QLatin1Char('\n')) : QString(); }

int ReportDesigner::previewPages() const { return m_preview->pageCount(); }

// Builds three rows from the real field list plus every sample field missing from it, compared
// case-insensitively.
DataSet ReportDesigner::sampleData() const
{
    DataSet sample;
    sample.fields = m_data.fields;
    // Fields a template may show beyond the statement's (Buy_T, Pay) get
    // sample values too, so that no placeholder shows bare.
    for (const QString& key : sampleValues().keys()) {
        bool present = false;
        for (const QString& f : sample.fields)
            present = present || f.compare(key, Qt::CaseInsensitive) == 0;
        if (!present)
            sample.fields.append(key);
    }
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        for (const QString& f : sample.fields)
            row.append(sampleValue(f, r));
        sample.rows.append(row);
    }
    return sample;
}

void ReportDesigner::refresh()
{
    m_timer->stop();
    // The text is parsed afresh each time. Parse errors stay in the layout and go to the status
    // line, joined with Chinese semicolons.
    auto layout = std::make_shared<const ReportTemplate>(ReportTemplate::parse(m_editor->toPlainText()));
    const bool sample = m_sample->isChecked();
    m_report = Report::fromTemplate(layout, sample ? sampleData() : m_data, m_variables);
    // With real data, every variable value is emptied, so the preview shows the variables blank;
    // sample mode keeps the given values.
    if (!sample)
        for (auto it = m_report.variables.begin(); it != m_report.variables.end(); ++it)
            it.value().clear();
    // The page layout is set before updatePreview so the preview paints at the template's paper
    // size and orientation.
    m_printer.setPageLayout(m_report.page.pageLayout());
    m_preview->updatePreview();
    m_status->setText(layout->errors.isEmpty() ? QString() : layout->errors.join(QStringLiteral("；")));
}

bool ReportDesigner::save()
{
    // Creates the template's directory first in case it does not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Written beside the template and forced to the disk before it takes its
    // place: a full disk leaves the old template whole.
    const QString why = replaceFile(m_path, m_editor->toPlainText().toUtf8(), FileMode::KeepMode);
    if (!why.isEmpty()) {
        m_prompter.error(QStringLiteral("模板保存失败：%1").arg(why));
        return false;
    }
    // Clearing the flag emits modificationChanged, which drops the "*" from the title.
    m_editor->document()->setModified(false);
    return true;
}

void ReportDesigner::done(int result)
{
    // Every close path reaches done, including the close button, Escape and the window's close
    // box. If the user chooses to save and saving fails, the dialog stays open; declining discards
    // the edits.
    if (m_editor->document()->isModified() && m_prompter.question(QStringLiteral("模板已修改，是否保存？")) && !save())
        return;
    QDialog::done(result);
}

void ReportDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("报表设计 - %1%2")
                       .arg(QFileInfo(m_path).fileName(), m_editor->document()->isModified() ? QStringLiteral(" *") : QString()));
}

void ReportDesigner::insertName(const QString& name)
{
    // Inserts the name in square brackets at the cursor, then returns focus to the editor so
    // typing can continue.
    m_editor->insertPlainText(QStringLiteral("[%1]").arg(name));
    m_editor->setFocus();
}

} // namespace ombx
