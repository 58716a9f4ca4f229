#pragma once
#include "prompter.h"

class QWidget;

namespace ombx {

// The program's message boxes, titled by one rule: a message is an
// information box titled with the program's name (the application title),
// as is the default error box; a question, and the notices the counter must
// stop at (no printer, the database not opened), are titled "提示".
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void info(const QString& text) override;
    bool question(const QString& text) override;
    void error(const QString& text) override;
    void notice(const QString& text) override;
    void status(const QString& text) override;

private:
    QWidget* m_parent;
};

} // namespace ombx
