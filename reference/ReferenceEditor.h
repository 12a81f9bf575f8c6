#pragma once

#include "rules/Session.h"
#include "ui/TabelForm.h"

#include <functional>
#include <optional>

// What the reference editors share: opened by their list for a session with
// the fields prepared, they read their fields, hand them to the rules, and
// close with the id the rules stored, which the list gets back from runModal.
// A refusal leaves the editor open and is shown in the rule's words by the
// handler guard.
class ReferenceEditor : public TabelForm
{
    Q_OBJECT

public:
    static constexpr int AddMode = 1;
    static constexpr int ChangeMode = 2;

    // "Отмена": closes without saving.
    void Button2Click();

protected:
    using TabelForm::TabelForm;

    // The opening command's first step: the session the save is made for and
    // the mode; the editor has stored nothing yet.
    void openFor(const Session& session, int mode);
    const Session& session() const { return m_session; }

    // Shows the editor modally: the id it stored, nothing when it was left.
    std::optional<int> runModal();

    // "Записать": stores through the rule given and closes. A row another
    // workstation deleted meanwhile closes the editor too, so that the list
    // rereads; the error is shown.
    void store(const std::function<int(const Session&)>& save);

private:
    Session m_session;
    std::optional<int> m_stored;
};
