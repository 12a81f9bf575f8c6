/*
 * The steps the reference editors share: openFor sets the session and mode, runModal shows the
 * window, and store keeps the id the save returns, which runModal hands back.
 */
#include "ReferenceEditor.h"

#include "data/DbError.h"
#include "ui/ShowModal.h"

void ReferenceEditor::Button2Click()
{
    reject();
}

void ReferenceEditor::openFor(const Session& session, int mode)
{
    m_session = session;
    m_stored.reset();
    Tag = mode;
}

std::optional<int> ReferenceEditor::runModal()
{
    m_stored.reset();
    showModal(*this);
    return m_stored;
}

void ReferenceEditor::store(const std::function<int(const Session&)>& save)
{
    try {
        m_stored = save(m_session);
    } catch (const DbError& error) {
        // A row deleted meanwhile still closes the editor, and the error propagates to be shown.
        if (error.kind() == DbError::Kind::RowGone)
            reject();
        throw;
    }
    accept();
}
