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
        m_storedPlace = place;
    }
    // Written only when it moved: writing the settings file replaces it on
    // disk, and an editor opened for every record closes hundreds of times a shift.
    if (!key.isEmpty() && !visible && isVisible()) {
        const QByteArray place = saveGeometry();
        if (place != m_storedPlace) {
            workstationSettings().setValue(key, place);
            m_storedPlace = place;
        }
    }
    QDialog::setVisible(visible);
}
