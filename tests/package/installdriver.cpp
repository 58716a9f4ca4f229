// A clerk's hands for the installed program: loaded into /usr/bin/OMBX256
// with LD_PRELOAD by tests/package/installed-sale, it logs in as the trial
// office's operator, opens an account on the blank card on the reader and
// sells 100 kWh onto it, answers every message box on the way, and closes the
// main window. It uses Qt and the windows' object names only, so the program
// under test is the installed one, byte for byte. Each step is written to
// standard error; when the sale has not gone through within a minute the
// program ends with exit code 3.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

enum class Stage { Login, Main, OpenAccount, Opening, Buying, Selling, Sold, Closed };

void say(const QString& text) { std::fprintf(stderr, "installdriver: %s\n", text.toLocal8Bit().constData()); }

void press(QAbstractButton* button) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }

template <typename T> T* child(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        say(QStringLiteral("%1 has no %2").arg(window->objectName(), QString::fromLatin1(name)));
        std::_Exit(3);
    }
    return w;
}

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TFmmain") && w->isVisible())
            return w;
    return nullptr;
}

void step(Stage& stage)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Information is acknowledged, a question answered no (no backup, no
        // new login); the sale does not depend on either.
        say(QStringLiteral("message: ") + box->text());
        QAbstractButton* answer = box->escapeButton();
        if (!answer)
            answer = box->defaultButton();
        if (!answer && !box->buttons().isEmpty())
            answer = box->buttons().first();
        if (answer)
            press(answer);
        return;
    }
    const QString window = modal ? modal->objectName() : QString();
    if (window == QLatin1String("TFmlogin") && stage == Stage::Login) {
        child<QComboBox>(modal, "ComboBox1")->setCurrentIndex(0); // 操作员
        child<QComboBox>(modal, "ComboBox2")->setEditText(QStringLiteral("clerk"));
        child<QLineEdit>(modal, "Edit2")->setText(QStringLiteral("clerk"));
        say(QStringLiteral("logging in as clerk"));
        press(child<QPushButton>(modal, "BitBtn1"));
        stage = Stage::Main;
    } else if (window == QLatin1String("TFmNewUsr") && stage == Stage::OpenAccount) {
        child<QLineEdit>(modal, "nameEdit")->setText(QStringLiteral("安装检验"));
        // The first meter type (which fills its ratings), price type and rating.
        for (const char* name : {"meterTypeCombo", "priceTypeCombo", "ratingCombo"})
            if (auto* combo = child<QComboBox>(modal, name); combo->currentIndex() < 0 && combo->count() > 0)
                combo->setCurrentIndex(0);
        say(QStringLiteral("opening an account"));
        press(child<QPushButton>(modal, "BitBtn1"));
        stage = Stage::Opening;
    } else if (window == QLatin1String("TFmNewUsr") && stage == Stage::Opening) {
        if (auto* toBuy = child<QPushButton>(modal, "BitBtn3"); toBuy->isEnabled()) {
            say(QStringLiteral("account opened, on to the sale"));
            press(toBuy);
            stage = Stage::Buying;
        }
    } else if (window == QLatin1String("TFmBuy") && stage == Stage::Buying) {
        auto* quantity = child<QLineEdit>(modal, "quantityEdit");
        quantity->setText(QStringLiteral("100"));
        QMetaObject::invokeMethod(quantity, "editingFinished");
        say(QStringLiteral("selling 100 kWh"));
        press(child<QPushButton>(modal, "BitBtn1"));
        stage = Stage::Selling;
    } else if (window == QLatin1String("TFmBuy") && stage == Stage::Selling) {
        if (child<QPushButton>(modal, "BitBtn2")->isEnabled()) {
            say(QStringLiteral("sold, invoice ") + child<QLineEdit>(modal, "invoiceEdit")->text());
            press(child<QPushButton>(modal, "BitBtn3"));
            stage = Stage::Sold;
        }
    } else if (!modal) {
        QWidget* main = mainWindow();
        if (!main)
            return;
        if (stage == Stage::Main) {
            auto* open = main->findChild<QAction*>(QStringLiteral("开户"));
            if (!open) {
                say(QStringLiteral("the main window has no 开户"));
                std::_Exit(3);
            }
            stage = Stage::OpenAccount;
            QMetaObject::invokeMethod(open, "trigger", Qt::QueuedConnection);
        } else if (stage == Stage::Sold) {
            say(QStringLiteral("closing the main window"));
            stage = Stage::Closed;
            QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        }
    }
}

void start()
{
    auto* stage = new Stage(Stage::Login);
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, stage, clock] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) { // no windows to drive
            timer->stop();
            return;
        }
        if (clock->elapsed() > 60000) {
            say(QStringLiteral("no sale within a minute (stage %1)").arg(int(*stage)));
            std::_Exit(3);
        }
        step(*stage);
    });
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
