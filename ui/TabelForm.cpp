#include "TabelForm.h"

#include "WorkstationSettings.h"

void TabelForm::setVisible(bool visible)
{
    // Named windows only: the key must be the same window on the next run.
    const QString key = objectName().isEmpty() ? QString() : QStringLiteral("windows/%1").arg(objectName());
    if (!key.isEmpty() && visible && !isVisible()) {
        const QByteArray place = workstationSettings().value(key).toByteArray();
        // Placed before it shows, so the dialog is not centred over its parent first.
        if (!place.isEmpty())
            restoreGeometry(place);
    }
    if (!key.isEmpty() && !visible && isVisible())
        workstationSettings().setValue(key, saveGeometry());
    QDialog::setVisible(visible);
}
