#pragma once

#include "HandlerGuard.h"

#include <QDialog>
#include <QShowEvent>

// Base of every window: a dialog created once and reused, whose mode lives in
// its tag, and whose FormActivate runs each time it is shown. Its place and
// size on the screen are remembered on the workstation from one run to the
// next.
class TabelForm : public QDialog
{
    Q_OBJECT

public:
    explicit TabelForm(QWidget* parent = nullptr) : QDialog(parent) {}

    int Tag = 0;

    void setVisible(bool visible) override;

protected:
    virtual void FormActivate() {}

    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            runGuarded([this] { FormActivate(); });
    }

private:
    QByteArray m_storedPlace; // as the settings hold it since the window last showed
};
