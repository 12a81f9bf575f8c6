/*
 * Gives the statement of a month's hours per worker: the h_tabel rows of :mnth and :yea, joined to
 * the ERP person through its code cast to an integer, with day columns d1 to d31 summed into sd1
 * to sd31 across that worker's rows.
 */
#include "MonthHours.h"

QString monthHoursSql()
{
    // Grouping by w_id as well as the name keeps namesakes in separate rows, and w_id orders ties
    // of the same name.
    return QStringLiteral(
        "select person.s_caption fio,sum(d1) as sd1,sum(d2) as sd2,sum(d3) as sd3,sum(d4) as sd4, "
        "sum(d5) as sd5,sum(d6) as sd6,sum(d7) as sd7,sum(d8) as sd8,sum(d9) as sd9, "
        "sum(d10) as sd10,sum(d11) as sd11,sum(d12) as sd12,sum(d13) as sd13, "
        "sum(d14) as sd14,sum(d15) as sd15,sum(d16) as sd16,sum(d17) as sd17, "
        "sum(d18) as sd18,sum(d19) as sd19,sum(d20) as sd20,sum(d21) as sd21, "
        "sum(d22) as sd22,sum(d23) as sd23,sum(d24) as sd24,sum(d25) as sd25, "
        "sum(d26) as sd26,sum(d27) as sd27,sum(d28) as sd28,sum(d29) as sd29, "
        "sum(d30) as sd30,sum(d31) as sd31 "
        "from accounts_dep.h_tabel, cmn_contractor.person person "
        "where h_tabel.w_id=person.s_code::t_integer and month=:mnth and year=:yea "
        "group by h_tabel.w_id, person.s_caption order by fio, h_tabel.w_id");
}
