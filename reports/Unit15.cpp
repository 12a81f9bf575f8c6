/*
 * Lays out a month's hours report and shows it. monthlyHoursReport builds the bands once: a
 * caption row repeated on every page, a line per query row with the name, thirty-one day cells and
 * their sum, and a page-number footer. TForm15 holds the query behind that report. showMonth sets
 * the month and year, opens the query, titles and previews the report, and closes the query again
 * however it returns.
 */
#include "reports/Unit15.h"

#include <QScopeGuard>

#include "data/Unit6.h"
#include "reports/LayoutKit.h"
#include "rules/MonthHours.h"

TForm15* Form15 = nullptr;

namespace {

constexpr int kDays = 31;
constexpr double kDayWidthMm = 5.3;
constexpr double kTotalLeftMm = 264.6;
constexpr double kTotalWidthMm = 10.3;

// Day columns run from 81.2 mm (day 1) to 254.3 mm (day 31): the first ten
// 6.3 mm apart, the narrower rest evenly over what is left.
double dayLeftMm(int day)
{
    constexpr double first = 81.2;
    constexpr double last = 254.3;
    constexpr double wideStep = 6.3;
    constexpr int wideDays = 10;
    // Day 10 lands at 81.2 + 9 × 6.3 = 137.9 mm; the remaining 21 days share the 116.4 mm up to
    // day 31, 5.54 mm each, so day 11 sits at 143.4 mm and day 31 at 254.3 mm.
    const double tenth = first + (wideDays - 1) * wideStep;
    // Both steps, 6.3 and 5.54 mm, exceed the 5.3 mm cell width, so day cells never overlap.
    const double left = day <= wideDays ? first + (day - 1) * wideStep
                                        : tenth + (day - wideDays) * (last - tenth) / (kDays - wideDays);
    // Rounded to a tenth of a millimetre, so 143.443 becomes 143.4.
    return std::round(left * 10.0) / 10.0;
}

QString dayTotalExpression()
{
    QStringList days;
    for (int day = 1; day <= kDays; ++day)
        days << QStringLiteral("sd%1").arg(day);
    // Gives "sd1+sd2+…+sd31", which the total cell evaluates on each detail line.
    return days.join(u'+');
}

report::ReportDefinition monthlyHoursReport()
{
    report::ReportDefinition definition;
    definition.sourceName = QStringLiteral("H_Tabel");
    definition.documentTitle = QStringLiteral("Табель по времени");
    definition.page.orientation = report::Orientation::Landscape;
    definition.previewZoom = report::PreviewZoom::WholePage;

    report::ReportGroup header;
    header.repeatOnEveryPage = true;
    header.header.name = QStringLiteral("QRGroup1");
    header.header.heightMm = 6.6;
    header.header.edges.top = report::LineStyle::Solid;
    header.header.edges.bottom = report::LineStyle::Solid;
    std::vector<report::ReportElement>& captions = header.header.elements;
    // The caption covers the name column, 0 to 80.4 mm, ending just before day 1 at 81.2 mm.
    captions.push_back(layout::label(QStringLiteral("QRLabel33"), QStringLiteral("Данные за:"), 0.0,
                                     80.4, Qt::AlignLeft, true));
    // Day captions take the names QRLabel1 to QRLabel31, so the name caption and the total use 33
    // and 32.
    for (int day = 1; day <= kDays; ++day) {
        captions.push_back(layout::label(QStringLiteral("QRLabel%1").arg(day), QString::number(day),
                                         dayLeftMm(day), kDayWidthMm, Qt::AlignHCenter, true));
    }
    captions.push_back(layout::label(QStringLiteral("QRLabel32"), QStringLiteral("Итого"), kTotalLeftMm,
                                     kTotalWidthMm, Qt::AlignHCenter, true));
    definition.groups.push_back(std::move(header));

    report::ReportBand& detail = definition.detail;
    detail.name = QStringLiteral("QRBand1");
    detail.heightMm = 6.4;
    detail.edges.top = report::LineStyle::Dotted;
    detail.edges.bottom = report::LineStyle::Dotted;
    detail.keepWithBand = QStringLiteral("QRGroup1");
    detail.elements.push_back(layout::field(QStringLiteral("QRDBText1"), QStringLiteral("fio"), 0.0, 80.4));
    for (int day = 1; day <= kDays; ++day) {
        // Day fields are named QRDBText2 to QRDBText32 because QRDBText1 holds the name.
        report::ReportElement hours =
            layout::field(QStringLiteral("QRDBText%1").arg(day + 1), QStringLiteral("sd%1").arg(day),
                          dayLeftMm(day), kDayWidthMm, Qt::AlignHCenter);
        // Only odd days draw dotted sides, which sets alternate columns apart.
        if (day % 2 == 1) {
            hours.edges.left = report::LineStyle::Dotted;
            hours.edges.right = report::LineStyle::Dotted;
        }
        detail.elements.push_back(std::move(hours));
    }
    report::ReportElement total = layout::expression(QStringLiteral("QRExpr1"), dayTotalExpression(),
                                                     kTotalLeftMm, kTotalWidthMm, Qt::AlignHCenter);
    total.font = layout::reportFont(true);
    detail.elements.push_back(std::move(total));

    report::ReportBand pageFooter;
    pageFooter.name = QStringLiteral("QRBand2");
    pageFooter.heightMm = 5.0;
    // The page number's right edge meets the printable area's right edge, whatever that width is.
    const double printableWidth = definition.page.printableMm().width();
    pageFooter.elements.push_back(layout::expression(QStringLiteral("QRExpr2"), QStringLiteral("PAGENUMBER"),
                                                     printableWidth - 20.0, 20.0, Qt::AlignRight));
    definition.pageFooter = std::move(pageFooter);
    return definition;
}

} // namespace

TForm15::TForm15(QWidget* parent)
    : TabelForm(parent)
    , H_Tabel(DataModule6->ADO_DB)
    , QuickRep1(monthlyHoursReport())
    , QRLabel33(*QuickRep1.definition().element(QStringLiteral("QRLabel33")))
{
    setObjectName(QStringLiteral("Form15"));
    H_Tabel.setText(monthHoursSql());
    QuickRep1.setSource(&m_source);
    layout::previewThroughShowModal(QuickRep1);
}

void TForm15::showMonth(int month, int year, const QString& title, const QString& period, QWidget* parent)
{
    // Closed first so the new month and year take effect when it opens again.
    H_Tabel.close();
    H_Tabel.setParam(QStringLiteral("mnth"), month);
    H_Tabel.setParam(QStringLiteral("yea"), year);
    // Closes the query even when open, prepare or preview throws.
    const auto closeHours = qScopeGuard([this] { H_Tabel.close(); });
    H_Tabel.open();
    QRLabel33.text = title;
    QuickRep1.definition().documentPeriod = period;
    QuickRep1.prepare();
    QuickRep1.preview(parent);
}
