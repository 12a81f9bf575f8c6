/*
 * Fills the shared opener table with closures over the reference forms, so other windows can open
 * the worker and operation picks, the lists and the calendar without knowing these forms. Each
 * closure goes through made with the form's global pointer and object name, then calls its opening
 * command.
 */
#include "ReferenceOpeners.h"

#include "Unit28.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit8.h"
#include "app/WindowRegistry.h"

void addReferenceOpeners(windows::Openers& openers)
{
    using windows::made;
    openers.workerPick = [] { return made(Form5, "Form5").showAsPick(); };
    openers.workersPick = [] { return made(Form5, "Form5").showAsMultiPick(); };
    openers.operationPick = [](const PriceContext& context, int startOperationId) {
        return made(Form4, "Form4").pickOperation(context, startOperationId);
    };
    openers.workerList = [](const Session& session) { made(Form5, "Form5").showAsList(session); };
    openers.operationList = [](const Session& session) { made(Form4, "Form4").showAsList(session); };
    openers.operationTypeList = [](const Session& session) { made(Form8, "Form8").showAsList(session); };
    openers.calendar = [](const Session& session, int year) { made(Form28, "Form28").showCalendar(session, year); };
    openers.repricingOffer = &TForm28::offerRepricing;
}
