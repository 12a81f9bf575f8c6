/*
 * Turns a report expression's text into a flat list of nodes and evaluates it from the root for
 * one row of a source. Children are added before their parents and are referred to by index. From
 * loosest binding, the grammar is comparison with = and >, over sums with +, over primaries: a
 * parenthesized expression, an integer, a quoted text, a field name, PAGENUMBER, or a call to IF,
 * STR or SUM. Each SUM gets a slot holding a running total: accumulate adds each row's argument to
 * it, evaluate reads the total, and resetSums zeroes every slot. Any error throws ReportError
 * quoting the whole text.
 */
#include "reports/engine/Expression.h"

#include "reports/engine/ReportError.h"
#include "reports/engine/ReportSource.h"

namespace report {

// Recursive descent over the expression text, appending nodes to the result.
class ExpressionParser
{
public:
    ExpressionParser(const QString& text, const QString& sourceName, Expression& result)
        : m_text(text), m_sourceName(sourceName), m_result(result) {}

    void parse()
    {
        // The root is the last node the top-level parse adds; it is kept apart because nodes are
        // only ever appended.
        m_result.m_root = parseComparison();
        skipSpaces();
        // Text left after a complete expression fails the parse, for instance the ".5" after the
        // integer in "1.5", since literals have no fraction.
        if (m_pos < m_text.size())
            fail(QStringLiteral("лишний текст «%1»").arg(m_text.mid(m_pos)));
    }

private:
    using Op = Expression::Op;
    using Node = Expression::Node;

    int parseComparison()
    {
        int left = parseSum();
        // Operators group to the left: a = b > c compares the result of a = b with c.
        for (;;) {
            if (accept(u'='))
                left = add(Op::Equal, {left, parseSum()});
            else if (accept(u'>'))
                left = add(Op::Greater, {left, parseSum()});
            else
                return left;
        }
    }

    int parseSum()
    {
        int left = parsePrimary();
        while (accept(u'+'))
            left = add(Op::Add, {left, parsePrimary()});
        return left;
    }

    int parsePrimary()
    {
        skipSpaces();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("выражение оборвано"));
        const QChar ch = m_text[m_pos];
        // accept skips spaces first, so ch, read above, is already the first significant
        // character.
        if (accept(u'(')) {
            const int inner = parseComparison();
            expect(u')');
            return inner;
        }
        if (ch.isDigit())
            return parseInteger();
        if (ch == u'\'')
            return parseText();
        if (ch.isLetter() || ch == u'_')
            return parseName();
        fail(QStringLiteral("непонятный знак «%1»").arg(ch));
    }

    int parseInteger()
    {
        // Only digits are taken, so literals are whole numbers; Decimal::parse fails here only
        // when the value overflows.
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].isDigit())
            ++m_pos;
        const std::optional<Decimal> number = Decimal::parse(QStringView(m_text).mid(start, m_pos - start));
        if (!number)
            fail(QStringLiteral("слишком большое число"));
        Node node;
        node.constant = Value::number(*number);
        return add(std::move(node));
    }

    int parseText()
    {
        ++m_pos; // opening quote
        QString text;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("нет закрывающей кавычки"));
            const QChar ch = m_text[m_pos++];
            // Two quotes in a row stand for one quote inside the text: 'it''s' reads as it's.
            if (ch != u'\'') {
                text += ch;
            } else if (m_pos < m_text.size() && m_text[m_pos] == u'\'') {
                text += ch;
                ++m_pos;
            } else {
                break;
            }
        }
        Node node;
        node.constant = Value::text(text);
        return add(std::move(node));
    }

    int parseName()
    {
        QString name = readIdentifier();
        // A point right after a name makes it a qualified field name. The qualifier must be the
        // source's own name, compared without case, and is then dropped.
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            if (m_sourceName.isEmpty() || name.compare(m_sourceName, Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("неизвестный набор данных «%1»").arg(name));
            ++m_pos;
            if (m_pos >= m_text.size() || !(m_text[m_pos].isLetter() || m_text[m_pos] == u'_'))
                fail(QStringLiteral("после «%1.» нет имени поля").arg(name));
            Node node;
            node.op = Op::Field;
            node.field = readIdentifier();
            return add(std::move(node));
        }
        skipSpaces();
        // A name followed by an opening parenthesis is always a call, so PAGENUMBER must be
        // written without one.
        if (accept(u'('))
            return parseCall(name);
        if (name.compare(u"PAGENUMBER", Qt::CaseInsensitive) == 0) {
            Node node;
            node.op = Op::PageNumber;
            return add(std::move(node));
        }
        // Any other name reads as a field; it is not checked against the source here, and
        // fieldNames lists such names for that check.
        Node node;
        node.op = Op::Field;
        node.field = name;
        return add(std::move(node));
    }

    // The opening parenthesis has been read.
    int parseCall(const QString& name)
    {
        const QString function = name.toUpper();
        if (function == u"IF") {
            const int condition = parseComparison();
            expect(u',');
            const int whenTrue = parseComparison();
            expect(u',');
            const int whenFalse = parseComparison();
            expect(u')');
            return add(Op::If, {condition, whenTrue, whenFalse});
        }
        if (function == u"STR") {
            const int argument = parseComparison();
            expect(u')');
            return add(Op::Str, {argument});
        }
        if (function == u"SUM") {
            // SUM cannot appear inside another SUM's argument.
            if (m_insideSum)
                fail(QStringLiteral("SUM внутри SUM"));
            m_insideSum = true;
            const int argument = parseComparison();
            m_insideSum = false;
            expect(u')');
            const int node = add(Op::Sum, {argument});
            // The slot indexes both m_sumArguments and m_sums, which grow together, one entry for
            // each SUM in the text.
            m_result.m_nodes[size_t(node)].sumSlot = int(m_result.m_sumArguments.size());
            m_result.m_sumArguments.push_back(argument);
            m_result.m_sums.emplace_back();
            return node;
        }
        fail(QStringLiteral("неизвестная функция «%1»").arg(name));
    }

    QString readIdentifier()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    int add(Op op, std::initializer_list<int> args)
    {
        Node node;
        node.op = op;
        // Copies as many child indices as given: two for the operators, three for IF, and one for
        // STR and SUM.
        std::copy(args.begin(), args.end(), node.args.begin());
        return add(std::move(node));
    }

    int add(Node node)
    {
        m_result.m_nodes.push_back(std::move(node));
        return int(m_result.m_nodes.size()) - 1;
    }

    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool accept(char16_t ch)
    {
        skipSpaces();
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(char16_t ch)
    {
        if (!accept(ch))
            fail(QStringLiteral("ожидается «%1»").arg(QChar(ch)));
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw ReportError(QStringLiteral("Ошибка в выражении «%1»: %2").arg(m_text, why));
    }

    const QString& m_text;
    const QString& m_sourceName;
    Expression& m_result;
    qsizetype m_pos = 0;
    bool m_insideSum = false;
};

Expression Expression::parse(const QString& text, const QString& sourceName)
{
    Expression result;
    result.m_text = text;
    // The parser keeps references to the stored text and to the result, both of which live through
    // the call.
    ExpressionParser(result.m_text, sourceName, result).parse();
    return result;
}

QStringList Expression::fieldNames() const
{
    QStringList names;
    for (const Node& node : m_nodes) {
        // Each name is listed once, in the spelling first seen, ignoring case.
        if (node.op == Op::Field && !names.contains(node.field, Qt::CaseInsensitive))
            names.append(node.field);
    }
    return names;
}

Value Expression::evaluate(const EvalContext& context) const
{
    return evaluateNode(m_root, context);
}

void Expression::accumulate(const EvalContext& context)
{
    for (size_t slot = 0; slot < m_sums.size(); ++slot) {
        const std::optional<Decimal> number = evaluateNode(m_sumArguments[slot], context).toNumber();
        // Arguments that do not read as a number, such as null fields, add nothing.
        if (number)
            m_sums[slot] += *number;
    }
}

void Expression::resetSums()
{
    std::fill(m_sums.begin(), m_sums.end(), Decimal());
}

Value Expression::evaluateNode(int index, const EvalContext& context) const
{
    const Node& node = m_nodes[size_t(index)];
    const auto argument = [&](int which) { return evaluateNode(node.args[size_t(which)], context); };
    switch (node.op) {
    case Op::Constant:
        return node.constant;
    case Op::Field:
        // Without a source or a row, a field reads as an empty value.
        if (context.source == nullptr || context.row < 0)
            return {};
        return Value::fromVariant(context.source->value(context.row, node.field));
    case Op::PageNumber:
        return Value::number(Decimal::fromInteger(context.pageNumber));
    case Op::Add:
        return argument(0) + argument(1);
    case Op::Equal:
        return Value::boolean(Value::equal(argument(0), argument(1)));
    case Op::Greater:
        return Value::boolean(Value::greater(argument(0), argument(1)));
    case Op::If:
        // Only the chosen branch is evaluated, so fields in the other branch are not read.
        return argument(0).isTrue() ? argument(1) : argument(2);
    case Op::Str:
        return Value::text(argument(0).toPlainText(Value::localDecimalPoint()));
    case Op::Sum:
        // SUM gives the total that accumulate has built so far, not its argument for this row.
        return Value::number(m_sums[size_t(node.sumSlot)]);
    }
    return {};
}

} // namespace report
