#pragma once

#include <QStringList>

class TDataModule6;

// Connects the data module with the connection the command line asks for.
// On failure shows "Подключение к БД отсутсвует!!!" and returns false: the
// application then ends without a sign-in.
bool connectDatabase(TDataModule6& module, const QStringList& arguments);

// The whole run of the application for the command line's arguments (without
// the program name): data module, connection, windows, message loop.
// Returns the exit code, 0 in every case.
int runTabel(const QStringList& arguments);
