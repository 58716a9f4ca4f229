/*
 * Builds the main window from two static tables: kEntries gives the menu bar's menus, entries,
 * submenus, shortcuts and, per entry, the login class and office switch it needs, and kTools gives
 * the tool bar. The constructor builds menus, tool bar and three status panels, then applyClass
 * hides what the login class may not run and disables every action. setCommand later attaches each
 * command to its entry, enables it where mayRun allows, routes the tool button through the menu
 * action and rechecks mayRun at every trigger before run executes it. Actions are keyed by their
 * caption after any '/', so those captions must be distinct.
 */
#include "mainwindow.h"

#include "appcontext.h"
#include "dates.h"
#include "errors.h"
#include "prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <exception>

// The background picture is compiled into the shell library; a static
// library's resources must be registered by hand.
static void initShellResources() { Q_INIT_RESOURCE(shell); }

namespace ombx {
namespace {

// Who may run a command. The menus show a class exactly the entries it may
// run, and every command checks the same rule again when it runs: a hidden
// entry is also disabled, and a command reached some other way (another
// program driving the window, a stray signal) does nothing for the wrong class.
enum class Who {
    Everyone,
    Administrators,
    Operators,
    AdministratorsByKey, // administrators, by a key of the window; never in the menu
    Nobody,              // defined, never offered
};
// An office switch the entry also needs.
enum class Needs { Nothing, ServiceFees, Villages };

// The menu bar: menu, entry, shortcut, who may run it, what it needs. "-" is a separator.
struct Entry {
    const char* menu;
    // An entry caption, "-" for a separator, or "submenu/entry" to put the entry in a submenu of
    // this menu.
    const char* caption;
    // Empty for no shortcut; otherwise parsed as QKeySequence text.
    const char* key;
    Who who;
    Needs needs = Needs::Nothing;
};

constexpr Who All = Who::Everyone;
constexpr Who Adm = Who::Administrators;
constexpr Who Opr = Who::Operators;

// Table order is menu-bar order: a menu is created at its first entry, and its entries and
// separators follow within it.
const Entry kEntries[] = {
    {"文件", "读卡", "F4", All},
    {"文件", "回抄", "", All},
    {"文件", "-", "", All},
    {"文件", "备份数据", "", All},
    {"文件", "恢复数据", "", Adm},
    {"文件", "-", "", All},
    {"文件", "退出", "", All},
    {"一表一卡操作", "买电", "F2", Opr},
    {"一表一卡操作", "开户", "F3", Opr},
    {"一表一卡操作", "补卡", "", Opr},
    {"一表一卡操作", "换表", "", Opr},
    {"一表一卡操作", "改写电量", "", Opr},
    {"一表一卡操作", "退补电量", "", Adm},
    {"一表一卡操作", "-", "", All},
    {"一表一卡操作", "清卡", "", All},
    {"特殊卡操作", "复位卡", "", Adm},
    {"特殊卡操作", "测试卡", "", Adm},
    {"系统设置", "设置小区", "", Adm, Needs::Villages},
    {"系统设置", "设置电价", "", Adm},
    {"系统设置", "设置表型", "", Adm},
    {"系统设置", "设置容量", "", Who::Nobody},
    {"系统设置", "其他收费标准", "", Adm, Needs::ServiceFees},
    {"系统设置", "-", "", All},
    {"系统设置", "功能开关", "", Adm},
    {"用户信息", "修改用户信息", "", Adm},
    {"用户信息", "销户", "", All},
    {"用户信息", "过户", "", All},
    {"用户信息", "可疑查询", "", Opr},
    {"信息查询", "用户查询", "", All},
    {"信息查询", "用户购电", "", All},
    {"信息查询", "购电详细信息", "", All},
    {"信息查询", "-", "", All},
    {"信息查询", "购电月报表", "", All},
    {"信息查询", "购电日报表", "", All},
    {"信息查询", "购电日统计", "", All},
    {"信息查询", "购电月统计", "", All},
    {"信息查询", "售电概览", "", All},
    {"信息查询", "-", "", All},
    {"信息查询", "销户查询", "", All},
    {"信息查询", "过户查询", "", All},
    {"信息查询", "补卡查询", "", All},
    {"信息查询", "回抄查询", "", All},
    {"信息查询", "-", "", All},
    {"信息查询", "单位月报表", "", All},
    {"信息查询", "单位日报表", "", All},
    {"信息查询", "段日期报表", "", All},
    {"信息查询", "退补电量查询", "", All},
    {"信息查询", "操作记录", "", Who::AdministratorsByKey},
    {"信息查询", "其他收费报表", "", All, Needs::ServiceFees},
    {"信息查询", "-", "", All},
    {"信息查询", "票据补打", "", All},
    {"其他", "打开USB读写器", "", All},
    {"其他", "局号局名", "", Adm},
    {"其他", "-", "", All},
    {"其他", "增加操作员", "", Adm},
    {"其他", "修改操作员", "", All},
    {"其他", "删除操作员", "", Adm},
    {"其他", "-", "", All},
    {"其他", "增加管理员", "", Adm},
    {"其他", "修改管理员", "", Adm},
    {"其他", "删除管理员", "", Adm},
    {"其他", "-", "", All},
    {"其他", "数据核查", "", Adm},
    {"其他", "-", "", All},
    {"其他", "编辑报表/收款凭据设计", "", All},
    {"其他", "编辑报表/用户购电报表设计", "", All},
    {"其他", "-", "", All},
    {"其他", "重新登陆", "", All},
    {"帮助", "关于", "", All},
    {"帮助", "帮助", "F1", Who::Nobody},
};

// First entry whose whole caption, or the part after its '/', equals the argument; for example
// "收款凭据设计" finds "编辑报表/收款凭据设计". An unknown caption gives nullptr.
const Entry* entryOf(const QString& caption)
{
    for (const Entry& e : kEntries) {
        const QString c = QString::fromUtf8(e.caption);
        if (c == caption || c.section(QLatin1Char('/'), 1) == caption)
            return &e;
    }
    return nullptr;
}

bool switchedOn(Needs needs, const OfficeSwitches& office)
{
    switch (needs) {
    case Needs::Nothing: return true;
    case Needs::ServiceFees: return office.serviceFees;
    case Needs::Villages: return office.villageSupport;
    }
    // Only reached for a value outside the enum.
    return false;
}

// classMayRun treats AdministratorsByKey like Administrators; only inMenu tells them apart.
bool classMayRun(Who who, int loginClass)
{
    switch (who) {
    case Who::Everyone: return true;
    case Who::Administrators:
    case Who::AdministratorsByKey: return loginClass == kAdministratorClass;
    case Who::Operators: return loginClass == kOperatorClass;
    case Who::Nobody: return false;
    }
    return false;
}

// The tool bar, in order: caption and hint; "-" is a separator.
const std::pair<const char*, const char*> kTools[] = {
    {"复位卡", ""}, {"测试卡", ""}, {"清卡", "清所有类型卡"}, {"读卡", "一表一卡读卡"}, {"回抄", "一表一卡回抄"},
    {"-", ""},      {"买电", "一表一卡买电"}, {"开户", "一表一卡开户"}, {"补卡", "一表一卡补卡"},
    {"换表", "一表一卡换表"}, {"改写电量", "一表一卡改写电量"}, {"-", ""}, {"备份数据", ""}, {"恢复数据", ""},
    {"-", ""},      {"退出", "退出本软件！"},
};

// A tool button is shown where its command may run, except "回抄", whose
// button administrators do not see (its menu entry stays).
const QStringList kToolsHiddenForAdministrators = {"回抄"};

// Captions without an icon of their own get the plain file icon.
QIcon toolIcon(const QString& caption)
{
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {"复位卡", QStyle::SP_BrowserReload},   {"测试卡", QStyle::SP_DialogApplyButton},
        {"清卡", QStyle::SP_DialogResetButton}, {"读卡", QStyle::SP_FileDialogContentsView},
        {"回抄", QStyle::SP_ArrowBack},         {"买电", QStyle::SP_DialogYesButton},
        {"开户", QStyle::SP_FileDialogNewFolder}, {"补卡", QStyle::SP_FileIcon},
        {"换表", QStyle::SP_BrowserStop},       {"改写电量", QStyle::SP_FileDialogDetailedView},
        {"备份数据", QStyle::SP_DialogSaveButton}, {"恢复数据", QStyle::SP_DialogOpenButton},
        {"退出", QStyle::SP_DialogCloseButton},
    };
    return QApplication::style()->standardIcon(icons.value(caption, QStyle::SP_FileIcon));
}

// The client area: the background picture stretched over it.
class Background : public QWidget {
public:
    explicit Background(QWidget* parent) : QWidget(parent), m_picture(QStringLiteral(":/shell/background.jpg")) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Stretched to the widget's rectangle with no regard for the picture's aspect ratio.
        p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

TFmmain::TFmmain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx)
{
    // Runs before Background is made, so that its resource path resolves.
    initShellResources();
    setObjectName(QStringLiteral("TFmmain"));
    setWindowTitle(QStringLiteral("Qarvel电气预付费电能表售电管理系统"));
    QFont f = font();
    // The first family available on the system is used.
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(12);
    setFont(f);
    setCentralWidget(new Background(this));
    buildMenus();
    buildToolBar();
    buildStatusBar();
    // applyClass needs the actions and the "ToolSeparator1" separator made by the two build calls
    // above.
    applyClass();
    // Without a primary screen the default geometry stays.
    if (const QScreen* screen = QApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void TFmmain::buildMenus()
{
    QHash<QString, QMenu*> menus;
    QHash<QString, QMenu*> submenus;
    for (const Entry& e : kEntries) {
        const QString title = QString::fromUtf8(e.menu);
        // A reference into the hash: the first entry of a title finds it null and creates the
        // menu.
        QMenu*& menu = menus[title];
        if (!menu) {
            menu = menuBar()->addMenu(title);
            menu->menuAction()->setObjectName(title);
            // m_menus keys the menu's action by title for applyClass.
            m_menus.insert(title, menu->menuAction());
        }
        QString caption = QString::fromUtf8(e.caption);
        if (caption == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QMenu* target = menu;
        if (caption.contains(QLatin1Char('/'))) {
            const QString sub = caption.section(QLatin1Char('/'), 0, 0);
            caption = caption.section(QLatin1Char('/'), 1);
            // Submenus are created at their first entry and keyed by submenu name alone.
            QMenu*& s = submenus[sub];
            if (!s)
                s = menu->addMenu(sub);
            target = s;
        }
        QAction* a = target->addAction(caption);
        // The action's name and its key in m_menuActions are the leaf caption, the one setCommand
        // and mayRun receive.
        a->setObjectName(caption);
        if (*e.key)
            a->setShortcut(QKeySequence(QString::fromLatin1(e.key)));
        a->setEnabled(false); // until its command is wired
        m_menuActions.insert(caption, a);
    }
}

void TFmmain::buildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(20, 20));
    // Separators are numbered from 1 in kTools order; the first, after "回抄", is the one applyClass
    // hides for administrators.
    int separators = 0;
    for (const auto& [cap, hint] : kTools) {
        const QString caption = QString::fromUtf8(cap);
        if (caption == QLatin1String("-")) {
            QAction* sep = bar->addSeparator();
            sep->setObjectName(QStringLiteral("ToolSeparator%1").arg(++separators));
            continue;
        }
        QAction* a = bar->addAction(toolIcon(caption), caption);
        a->setObjectName(QStringLiteral("Tool_") + caption);
        // An empty hint falls back to the caption.
        a->setToolTip(*hint ? QString::fromUtf8(hint) : caption);
        a->setEnabled(false);
        // The button exists once the action has been added to the bar.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            button->setMinimumSize(55, 35);
            button->setAutoRaise(true);
            button->setAccessibleName(caption);
        }
        m_toolActions.insert(caption, a);
    }
}

void TFmmain::buildStatusBar()
{
    // Account, class and date are those at construction; the code here never rewrites these
    // panels.
    const QString who = m_ctx.loginClass == kAdministratorClass ? QStringLiteral("管理员: ") : QStringLiteral("操作员: ");
    const QStringList texts = {who + m_ctx.account, QStringLiteral("USB接口读写器 "),
                               QStringLiteral("日期: ") + dateText(QDate::currentDate())};
    // Only the date panel gets a stretch of 1 below, so it takes the bar's spare width.
    const int widths[] = {300, 300, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(texts[i], this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Ordinary widgets, so they sit before LiveStatus's permanent panels.
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        m_status << panel;
    }
}

// Example: "其他收费标准" for an administrator with office.serviceFees off fails the switch check and
// gives false; a caption missing from kEntries also gives false.
bool TFmmain::mayRun(const QString& caption) const
{
    const Entry* e = entryOf(caption);
    return e && classMayRun(e->who, m_ctx.loginClass) && switchedOn(e->needs, m_ctx.office);
}

bool TFmmain::inMenu(const QString& caption) const
{
    const Entry* e = entryOf(caption);
    // e is non-null whenever mayRun is true, and the && stops before it otherwise.
    return mayRun(caption) && e->who != Who::AdministratorsByKey;
}

bool TFmmain::onToolBar(const QString& caption) const
{
    // Example: "回抄" gives true for an operator and false for an administrator, though both may run
    // it.
    return mayRun(caption) && !(m_ctx.loginClass == kAdministratorClass && kToolsHiddenForAdministrators.contains(caption));
}

void TFmmain::applyClass()
{
    // What a class may not run is hidden and disabled. Hidden entries are
    // also hidden actions, and Qt fires no shortcut of a hidden action: a
    // hidden entry never starts its command by its key.
    for (auto it = m_menuActions.cbegin(); it != m_menuActions.cend(); ++it) {
        it.value()->setVisible(inMenu(it.key()));
        it.value()->setEnabled(false); // enabled when its command is wired, where it may run
    }
    // A menu with no entry to show is hidden as a whole.
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        // A menu's visibility is worked out from all its table entries, submenu entries checked by
        // their leaf caption; "特殊卡操作" holds only administrator entries, so operators do not see
        // it.
        bool any = false;
        for (const Entry& e : kEntries) {
            const QString caption = QString::fromUtf8(e.caption);
            if (QString::fromUtf8(e.menu) == it.key() && caption != QLatin1String("-"))
                any |= inMenu(caption.contains(QLatin1Char('/')) ? caption.section(QLatin1Char('/'), 1) : caption);
        }
        it.value()->setVisible(any);
        it.value()->setEnabled(any);
    }
    for (auto it = m_toolActions.cbegin(); it != m_toolActions.cend(); ++it) {
        // Tool buttons follow onToolBar and stay disabled until setCommand.
        it.value()->setVisible(onToolBar(it.key()));
        it.value()->setEnabled(false);
    }
    if (m_ctx.loginClass == kAdministratorClass) {
        // buildToolBar has made this separator, so findChild does not return null here.
        findChild<QAction*>(QStringLiteral("ToolSeparator1"))->setVisible(false);
        // "操作记录" stays hidden, but an office needs its login records:
        // administrators open them with Ctrl+L, a key of the window itself.
        auto* records = new QAction(this);
        records->setObjectName(QStringLiteral("loginRecordsKey"));
        records->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
        addAction(records);
        // The key fires the hidden menu action, so setCommand's handler still rechecks mayRun,
        // which AdministratorsByKey passes for administrators.
        connect(records, &QAction::triggered, m_menuActions.value(QStringLiteral("操作记录")), &QAction::trigger);
    }
}

// Exceptions other than DatabaseError and std::exception pass through to the caller.
void TFmmain::run(const Command& command)
{
    try {
        command();
    } catch (const DatabaseError& e) {
        // Handled before the std::exception clause, showing the error's own text.
        m_ctx.prompter->error(e.text());
    } catch (const std::exception& e) {
        m_ctx.prompter->error(QString::fromLocal8Bit(e.what()));
    }
}

void TFmmain::setCommand(const QString& caption, Command command)
{
    QAction* menu = m_menuActions.value(caption);
    // The caption must be the leaf caption of an entry in kEntries.
    Q_ASSERT(menu);
    // Enabled only where mayRun allows; applyClass left it disabled.
    menu->setEnabled(mayRun(caption));
    // The class is checked again when the command runs, whatever enabled or
    // triggered the entry.
    connect(menu, &QAction::triggered, this, [this, caption, command] {
        if (mayRun(caption))
            run(command);
    });
    if (QAction* tool = m_toolActions.value(caption)) {
        tool->setEnabled(onToolBar(caption));
        // The button triggers the menu action rather than the command, so both go through the same
        // class check.
        connect(tool, &QAction::triggered, menu, &QAction::trigger);
    }
}

// Lists "menu/entry" for each visible entry; the submenu level is dropped, so a submenu entry
// comes out as "其他/收款凭据设计".
QStringList TFmmain::visibleMenuEntries() const
{
    QStringList out;
    for (QAction* menu : menuBar()->actions()) {
        if (!menu->isVisible() || !menu->menu())
            continue;
        // Held in a std::function so it can call itself for nested submenus.
        const std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                if (a->menu())
                    walk(a->menu());
                else
                    out << menu->text() + QLatin1Char('/') + a->text();
            }
        };
        walk(menu->menu());
    }
    return out;
}

QStringList TFmmain::visibleToolButtons() const
{
    QStringList out;
    // Walks kTools rather than the hash so the result is in tool-bar order.
    for (const auto& [cap, hint] : kTools) {
        const QString caption = QString::fromUtf8(cap);
        if (QAction* a = m_toolActions.value(caption); a && a->isVisible())
            out << caption;
    }
    return out;
}

QStringList TFmmain::statusTexts() const
{
    QStringList out;
    for (QLabel* l : m_status)
        out << l->text();
    return out;
}

void TFmmain::bringToFront()
{
    // A minimized window comes back maximized rather than at its former size.
    if (isMinimized())
        showMaximized();
    raise();
    activateWindow();
}

} // namespace ombx
