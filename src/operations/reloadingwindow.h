#pragma once
#include "cardchecks.h"

#include <QDialog>

namespace ombx {

struct AppContext;

// A card window that loads the card on the reader, its customer and the
// purchase on it when it opens, and again each time it becomes active: the
// clerk may have put another card on the reader meanwhile.
class ReloadingWindow : public QDialog {
    Q_OBJECT
public:
    // The handlers, also driven by tests.
    void activated(); // the window became active: load again
    bool closing() const { return m_closing; }

protected:
    ReloadingWindow(AppContext& ctx, QWidget* parent);

    // Loads the card and what the window shows of it.
    virtual void load() = 0;
    // The load found nothing to work on: the window closes, at once when it
    // is shown, else as soon as it is.
    void closeAfterLoad();
    // The command's card checks once more, right before a write: a card that
    // fails them is refused with the check's own message, nothing is written
    // and the window closes, as the command would have ended.
    bool cardStillPasses(checks::CardCommand command);

    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    AppContext& m_ctx;
    // A load that ended with its own message (or an error box) is not
    // repeated when the window becomes active again after that message: the
    // load sets this while it runs and when it showed a message.
    bool m_quietOnce = false;

private:
    bool m_closing = false;
};

} // namespace ombx
