#pragma once

class QCoreApplication;

// Gives Qt's own dialogs and buttons (file and print dialogs, the print
// preview's tools, the standard buttons) their Russian texts from Qt's shipped
// translations, whatever language the workstation is set to: the program's own
// texts are Russian only. False, and Qt's English stays, when the translation
// is not installed.
bool installQtRussian(QCoreApplication& app);
