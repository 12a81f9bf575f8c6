#include "MonthRebuild.h"

#include "data/Unit6.h"

#include <QDate>
#include <QStringList>

namespace {

constexpr int kDays = 31;

// One row per worker and shift; day n is the sum of the hours of the records
// dated n. Hours without a value count as 0, and so does a day without records.
QString insertText()
{
    QStringList columns;
    QStringList sums;
    for (int day = 1; day <= kDays; ++day) {
        columns << QStringLiteral("d%1").arg(day);
        sums << QStringLiteral("coalesce(sum(coalesce(time, 0)) filter (where extract(day from data) = %1), 0)")
                    .arg(day);
    }
    return QStringLiteral(
               "insert into accounts_dep.h_tabel (w_id, smena, month, year, %1) "
               "select w_id, smena, :mnth, :yea, %2 "
               "from accounts_dep.smena where data >= :first_day and data < :next_month "
               "group by w_id, smena")
        .arg(columns.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")));
}

} // namespace

void MonthRebuild::run(TDataModule6& module, int month, int year, const Progress& progress)
{
    const QDate firstDay(year, month, 1);
    const auto report = [&progress](int step) {
        if (progress)
            progress(step);
    };
    module.ADO_DB.transaction([&] {
        // Writers of single cells wait for the rebuild, and it for them.
        module.DelSmena.setText(QStringLiteral("lock table accounts_dep.h_tabel in share row exclusive mode"));
        module.DelSmena.execute();
        report(1);

        module.DelSmena.setText(QStringLiteral("delete from accounts_dep.h_tabel where month=:mnth and year=:yea"));
        module.DelSmena.setParam(QStringLiteral("mnth"), month);
        module.DelSmena.setParam(QStringLiteral("yea"), year);
        module.DelSmena.execute();
        report(2);

        module.H_Tabel_ins.setText(insertText());
        module.H_Tabel_ins.setParam(QStringLiteral("mnth"), month);
        module.H_Tabel_ins.setParam(QStringLiteral("yea"), year);
        module.H_Tabel_ins.setParam(QStringLiteral("first_day"), firstDay);
        module.H_Tabel_ins.setParam(QStringLiteral("next_month"), firstDay.addMonths(1));
        module.H_Tabel_ins.execute();
        report(3);
    });
}
