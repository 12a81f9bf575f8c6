/*
 * Forwards the text and parameter calls to one owned SqlStatement, so deriving classes share its
 * editing API; the protected non-virtual destructor keeps an object from being deleted through a
 * StatementOwner pointer.
 */
#pragma once

#include "SqlStatement.h"

// The statement text and named parameters that queries and commands share.
class StatementOwner
{
public:
    QString text() const { return m_statement.text(); }
    void setText(const QString& text) { m_statement.setText(text); }
    void addLine(const QString& line) { m_statement.addLine(line); }
    void clearText() { m_statement.clear(); }
    void setParam(const QString& name, const QVariant& value) { m_statement.setParam(name, value); }
    void setParams(const QVariantHash& params) { m_statement.setParams(params); }
    QVariant param(const QString& name) const { return m_statement.param(name); }

protected:
    ~StatementOwner() = default;

    SqlStatement m_statement;
};
