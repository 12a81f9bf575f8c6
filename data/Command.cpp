/*
 * Runs its statement as a write; executeOnRow turns zero affected rows into an error.
 */
#include "Command.h"

#include "Connection.h"
#include "Query.h"

int Command::execute()
{
    return m_connection.run(m_statement, Connection::Access::Write).numRowsAffected();
}

void Command::executeOnRow()
{
    // Zero affected rows means the targeted row was not there to change.
    if (execute() == 0)
        throw Query::rowGoneError();
}
