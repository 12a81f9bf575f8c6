#include "Command.h"

#include "Connection.h"

int Command::execute()
{
    return m_statement.run(m_connection.database(), true).numRowsAffected();
}
