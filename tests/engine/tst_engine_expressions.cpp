/*
 * Checks the report expression language and the number formatting of printed fields. evaluates
 * parses each expression against the source name t_Report and runs it on a row of sampleRows with
 * page number 7. rejectsMalformed expects parse itself to throw ReportError.
 * sumAddsExactlyAndResets drives accumulate, evaluate and resetSums by hand. printsWithMask and
 * rejectsUnsupportedMask go through paginate on a one-field report and read back the drawn text.
 */
#include "ReportTestKit.h"

#include "reports/engine/Expression.h"
#include "reports/engine/MemorySource.h"
#include "reports/engine/Paginator.h"
#include "reports/engine/ReportError.h"
#include "reports/engine/ReportSource.h"

#include <QLocale>
#include <QTest>

using report::Decimal;
using report::EvalContext;
using report::Expression;
using report::MemorySource;
using report::ReportError;

namespace {

// A row per case: the columns the layouts' expressions read, in the types
// the database driver hands over (exact numerics also as decimal text).
MemorySource sampleRows()
{
    // Row 2's summa_text is not a number, which lets one expression show addition on row 0 and
    // concatenation on row 2; the nothing column is null in every row.
    MemorySource rows({QStringLiteral("fio"), QStringLiteral("naimen"), QStringLiteral("color"),
                       QStringLiteral("kolvo"), QStringLiteral("summa_text"),
                       QStringLiteral("nothing")});
    rows.addRow({QStringLiteral("Иванов И.И."), 0, 0, 1.5, QStringLiteral("12.5"), QVariant()});
    rows.addRow({QStringLiteral("Петров П.П."), 1, 1, 2.0, QStringLiteral("0.1"), QVariant()});
    rows.addRow({QStringLiteral("Сидоров С.С."), 2, 1015, 10, QStringLiteral("abc"), QVariant()});
    return rows;
}

// Every row answers the same value: enough rows to show accumulated error.
class RepeatedValue final : public report::ReportSource
{
public:
    // value ignores both row and field, and hasField accepts only v, so sum(v) adds the same value
    // rowCount times.
    RepeatedValue(int rows, QVariant value) : m_rows(rows), m_value(std::move(value)) {}
    int rowCount() const override { return m_rows; }
    bool hasField(const QString& field) const override { return field == u"v"; }
    QVariant value(int, const QString&) const override { return m_value; }

private:
    int m_rows;
    QVariant m_value;
};

} // namespace

class ExpressionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts use a comma as the decimal separator and Russian text; the default
        // locale is set once before any case runs.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void evaluates_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");

        const QString kind = QStringLiteral("IF(naimen=0,'Готовая продукция','Заготовки')");
        QTest::newRow("kind 0") << kind << 0 << QStringLiteral("Готовая продукция");
        QTest::newRow("kind 1") << kind << 1 << QStringLiteral("Заготовки");
        QTest::newRow("kind 2") << kind << 2 << QStringLiteral("Заготовки");

        // Row 0 has color 0 and takes the outer else, row 1 takes the inner then, and row 2 with
        // 1015 builds its text through STR.
        const QString colour =
            QStringLiteral("if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')");
        QTest::newRow("colour 0") << colour << 0 << QStringLiteral(" ");
        QTest::newRow("colour 1") << colour << 1 << QStringLiteral(" (грунт)");
        QTest::newRow("colour 1015") << colour << 2 << QStringLiteral(" (RAL: 1015)");

        // kolvo is 1.5 on row 0, so 1.5 + 1 prints as 2,5 with the comma passed to toPlainText.
        QTest::newRow("numbers add") << "kolvo+1" << 0 << "2,5";
        QTest::newRow("texts concatenate") << "fio+', '+'цех 2'" << 0 << "Иванов И.И., цех 2";
        QTest::newRow("quoted digits stay text") << "'1'+'2'" << 0 << "12";
        QTest::newRow("text and number") << "'x'+kolvo" << 0 << "x1,5";
        // On row 0 the text 12.5 reads as a number, and 12.5 + 1.5 = 14; on row 2 abc does not, so
        // kolvo 10 is appended as text.
        QTest::newRow("decimal text from data adds") << "summa_text+kolvo" << 0 << "14";
        QTest::newRow("other text from data concatenates") << "summa_text+kolvo" << 2 << "abc10";
        QTest::newRow("missing value adds nothing") << "nothing+5" << 0 << "5";
        QTest::newRow("missing value prints empty") << "nothing" << 0 << "";
        // A null value is neither 0 nor text: it adds nothing and prints empty, yet compares
        // unequal to 0.
        QTest::newRow("missing value is not 0") << "nothing=0" << 0 << "False";
        QTest::newRow("text equal") << "fio='Петров П.П.'" << 1 << "True";
        QTest::newRow("text not equal") << "fio='Петров'" << 1 << "False";
        // Row 1's kolvo is the double 2.0, which compares equal to the integer literal 2.
        QTest::newRow("number equal across types") << "kolvo=2" << 1 << "True";
        QTest::newRow("greater") << "color>1000" << 2 << "True";
        QTest::newRow("not greater") << "color>1015" << 2 << "False";
        QTest::newRow("text greater") << "'b'>'a'" << 0 << "True";
        QTest::newRow("plus binds tighter than equal") << "1+2=3" << 0 << "True";
        // On row 1, color 1 > 0 and naimen 1 > 0 are both true, so the two compared booleans are
        // equal.
        QTest::newRow("parentheses") << "IF((color>0)=(naimen>0),'same','differ')" << 1 << "same";
        QTest::newRow("STR of number") << "STR(kolvo)" << 0 << "1,5";
        // The prefix must match the source name given to parse, in any letter case; any other
        // prefix is rejected.
        QTest::newRow("prefixed field") << "t_Report.fio" << 2 << "Сидоров С.С.";
        QTest::newRow("prefix and field in any case") << "T_REPORT.FIO" << 1 << "Петров П.П.";
        QTest::newRow("quote inside text") << "'д''Артаньян'" << 0 << "д'Артаньян";
        // The 7 is the page number carried by the EvalContext built in evaluates.
        QTest::newRow("page number") << "'стр. '+STR(PAGENUMBER)" << 0 << "стр. 7";
    }

    void evaluates()
    {
        QFETCH(QString, expression);
        QFETCH(int, row);
        QFETCH(QString, expected);

        const MemorySource rows = sampleRows();
        const Expression parsed = Expression::parse(expression, QStringLiteral("t_Report"));
        // The context carries the source, the row to read and page number 7; toPlainText takes the
        // decimal separator to print with.
        const EvalContext context{&rows, row, 7};
        QCOMPARE(parsed.evaluate(context).toPlainText(QStringLiteral(",")), expected);
    }

    void rejectsMalformed_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("IF needs three arguments") << "IF(color>0,1)";
        QTest::newRow("unclosed quote") << "'abc";
        QTest::newRow("unknown function") << "MAX(kolvo)";
        QTest::newRow("foreign prefix") << "w_Report.fio";
        QTest::newRow("dangling operator") << "kolvo+";
        // The language has + but no -, so a subtraction is a parse error rather than a numeric
        // result.
        QTest::newRow("unknown operator") << "kolvo-1";
        QTest::newRow("unclosed parenthesis") << "(kolvo+1";
        QTest::newRow("trailing text") << "kolvo 1";
        // SUM cannot take another SUM as its argument.
        QTest::newRow("nested SUM") << "SUM(SUM(kolvo))";
        QTest::newRow("empty") << "";
    }

    void rejectsMalformed()
    {
        QFETCH(QString, expression);
        // Errors are expected at parse time, before any row is read.
        QVERIFY_THROWS_EXCEPTION(ReportError, Expression::parse(expression, QStringLiteral("t_Report")));
    }

    void sumAddsExactlyAndResets()
    {
        // 0.1 is not exact in binary floating point: a million of them added
        // as doubles drift away from 100000.
        const RepeatedValue rows(1'000'000, 0.1);
        Expression sum = Expression::parse(QStringLiteral("sum(v)"));
        QVERIFY(sum.hasSums());
        // Each accumulate call adds that row's value into the sum held inside the expression;
        // evaluate with an empty context then reads the running total without any row.
        for (int row = 0; row < rows.rowCount(); ++row)
            sum.accumulate({&rows, row, 1});
        // 1,000,000 × 0.1 must come out as exactly 100000 in Decimal, with no binary rounding
        // drift.
        QCOMPARE(sum.evaluate({}).toNumber(), Decimal::fromInteger(100'000));

        // resetSums sets the total back to 0 and later accumulation starts from there, so one more
        // 0.1 prints as 0,1.
        sum.resetSums();
        QCOMPARE(sum.evaluate({}).toNumber(), Decimal::fromInteger(0));
        sum.accumulate({&rows, 0, 1});
        QCOMPARE(sum.evaluate({}).toPlainText(QStringLiteral(",")), QStringLiteral("0,1"));
    }

    // Masks and plain numbers as printed by a data field of a one-row report.
    void printsWithMask_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("expected");

        QTest::newRow("money") << QVariant(1234.5) << "#0.00" << "1234,50";
        QTest::newRow("three places") << QVariant(2.0005) << "#0.000" << "2,001";
        // Halves round away from zero in both directions: 2.5 gives 3 and -2.5 gives -3, not 2 and
        // -2.
        QTest::newRow("whole, half away from zero") << QVariant(2.5) << "#0" << "3";
        QTest::newRow("negative half") << QVariant(-2.5) << "#0" << "-3";
        // -0.004 rounds to zero and prints without a minus sign.
        QTest::newRow("no negative zero") << QVariant(-0.004) << "#0.00" << "0,00";
        QTest::newRow("below one keeps its zero") << QVariant(0.5) << "#0.00" << "0,50";
        // The double nearest 1.005 lies slightly below it, yet the expected text is 1,01: the
        // value is rounded as the decimal it was written as.
        QTest::newRow("stored decimal, not its binary neighbour") << QVariant(1.005) << "#0.00" << "1,01";
        QTest::newRow("integer") << QVariant(qlonglong(5)) << "#0.00" << "5,00";
        // Decimal text is parsed as a number and masked; text that is not a number, as in the
        // plain text case, prints unchanged whatever the mask.
        QTest::newRow("decimal text") << QVariant(QStringLiteral("12.345")) << "#0.00" << "12,35";
        // With an empty mask a whole double drops its fraction, so 7.0 prints 7, and a fraction
        // keeps only the digits it has.
        QTest::newRow("plain fraction") << QVariant(1234.5) << "" << "1234,5";
        QTest::newRow("plain whole double") << QVariant(7.0) << "" << "7";
        QTest::newRow("plain integer") << QVariant(1015) << "" << "1015";
        QTest::newRow("plain text") << QVariant(QStringLiteral("Хомут 20-32")) << "#0.00" << "Хомут 20-32";
        QTest::newRow("no value") << QVariant() << "#0.00" << "";
    }

    void printsWithMask()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, mask);
        QFETCH(QString, expected);

        MemorySource rows({QStringLiteral("v")});
        // The source has one row holding the value under test, so the detail band prints it once
        // through field V.
        rows.addRow({value});
        report::ReportDefinition definition;
        report::ReportElement field = report::ReportElement::dataField(QStringLiteral("V"), QStringLiteral("v"), 0, 30);
        field.mask = mask;
        definition.detail = kit::band(QStringLiteral("Detail"), 5, {field});

        const QStringList printed = kit::textsOf(report::paginate(definition, rows), QStringLiteral("V"));
        // An empty text is not drawn at all.
        QCOMPARE(printed, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    void rejectsUnsupportedMask()
    {
        MemorySource rows({QStringLiteral("v")});
        report::ReportDefinition definition;
        report::ReportElement field = report::ReportElement::dataField(QStringLiteral("V"), QStringLiteral("v"), 0, 30);
        // The source below has no rows, yet paginate must refuse this mask, so the check cannot
        // wait for a value to print.
        field.mask = QStringLiteral("#,##0.00 р.");
        definition.detail = kit::band(QStringLiteral("Detail"), 5, {field});
        QVERIFY_THROWS_EXCEPTION(ReportError, report::paginate(definition, rows));
    }
};

QTEST_MAIN(ExpressionTest)
#include "tst_engine_expressions.moc"
