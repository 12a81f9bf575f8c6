#pragma once

#include <QString>
#include <QWidget>

// Creates a control of a window at its place (left, top, width, height), named
// as the window's design names it so that tests and style sheets find it.
template <typename Control>
Control* placeControl(QWidget* parent, const char* name, int left, int top, int width, int height,
                      const QString& caption = {})
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    if constexpr (requires { control->setText(caption); }) {
        if (!caption.isEmpty())
            control->setText(caption);
    }
    return control;
}
