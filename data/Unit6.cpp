#include "Unit6.h"

#include "ChangeCheck.h"
#include "ProductKindNames.h"


TDataModule6* DataModule6 = nullptr;

namespace {

QString smenaText(int shift)
{
    if (shift == 1) {
        return QStringList{
            QStringLiteral("select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
            QStringLiteral("smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT %1) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric,").arg(productKindNameSql(QStringLiteral("naimen"))),
            QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use"),
            QStringLiteral("from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
            QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and w_id=person.s_code::t_integer and "),
            QStringLiteral("oper.vid=vid_oper.id and smena.smena=1 and smena.data=:data and ok!=:ok order by "),
            QStringLiteral("fio, izdel.marka, vid_oper.vid, oper.naimen, color"),
        }.join(u'\n');
    }
    return QStringList{
        QStringLiteral("select smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, "),
        QStringLiteral("smena.cena, s_caption fio, izdel.marka, vid_oper.vid, (SELECT %1) as nmn, oper.naimen, smena.kol_vo::numeric, smena.brak, ").arg(productKindNameSql(QStringLiteral("naimen"))),
        QStringLiteral("round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, smena.id, color,time,smena.ok,vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use  "),
        QStringLiteral("from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper "),
        QStringLiteral("where smena.i_id=izdel.id and smena.o_id=oper.id and w_id=s_code::t_integer and "),
        QStringLiteral("oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and ok<>:ok order by fio").arg(shift),
    }.join(u'\n');
}

QString hTabelText(int shift)
{
    return QStringList{
        QStringLiteral("select person.s_caption fio, h_tabel.*,(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11"),
        QStringLiteral("+d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25"),
        QStringLiteral("+d26+d27+d28+d29+d30+d31) as summ from accounts_dep.h_tabel, cmn_contractor.person where "),
        QStringLiteral("h_tabel.w_id=person.s_code::integer and h_tabel.smena=%1 and month=:mnth and ").arg(shift),
        QStringLiteral("year=:yea order by fio"),
    }.join(u'\n');
}

} // namespace

TDataModule6::TDataModule6(QObject* parent)
    : QObject(parent)
{
    // The stored data source is kept as the initial setting but not opened: start-up
    // replaces it before any use, and a workstation without that data source must
    // still be able to start.
    ADO_DB.setConnectionString(storedConnectionString());
    ADO_DB.setRuleMessages(&TDataModule6::ruleMessage);

    Workers.setText(QStringLiteral("select * from accounts_dep.person"));
    Izdel.setText(QStringLiteral("select marka, id, nom, round(massa::numeric, 5) massa  from accounts_dep.IZDEL order by marka"));
    Oper.setText(QStringList{
        QStringLiteral("select izdel.MARKA, vid_oper.VID, oper.NAIMEN, (SELECT %1) as nmn,").arg(productKindNameSql(QStringLiteral("naimen"))),
        QStringLiteral("count(o_id) norma, round(min(price)::numeric,4) cena,"),
        QStringLiteral("oper.id, oper.i_id, oper.VID as oper_vid from accounts_dep.norm,accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER where OPER.i_id=IZDEL.id and norm.o_id=oper.id"),
        QStringLiteral("and oper.vid=vid_oper.id group by izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID order by izdel.marka, vid_oper.vid, oper.naimen"),
    }.join(u'\n'));
    Vid_oper.setText(QStringLiteral("select * from accounts_dep.VID_OPER order by vid"));
    Vid_oper.setUpdateTable(QStringLiteral("accounts_dep.vid_oper"));

    Smena1.setText(smenaText(1));
    Smena2.setText(smenaText(2));
    Smena3.setText(smenaText(3));
    Smena4.setText(smenaText(4));

    H_Tabel_1.setText(hTabelText(1));
    H_Tabel_2.setText(hTabelText(2));
    H_Tabel_3.setText(hTabelText(3));
    H_Tabel_4.setText(hTabelText(4));

    Oper_ins.setText(QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) \nvalues (:oper_vid, :naimen, :i_id, :cena_new)\n"));
    Oper_ed.setText(QStringLiteral("update accounts_dep.oper set vid=:oper_vid, naimen=:naimen,  i_id=:i_id where id=:id"));
    Oper_del.setText(QStringLiteral("delete from accounts_dep.oper where id=:id"));
}

QString TDataModule6::storedConnectionString()
{
    return QStringLiteral("Provider=MSDASQL.1;Password=kelbrow;Persist Security Info=True;User ID=sys;Data Source=Tabel_PgSQL");
}

Query& TDataModule6::smenaQuery(int shift)
{
    switch (shift) {
    case 2: return Smena2;
    case 3: return Smena3;
    case 4: return Smena4;
    default: return Smena1;
    }
}

bool TDataModule6::CheckDuplicate(const QString& sql, const QString& message, const QVariantHash& params)
{
    Control.close();
    Control.clearText();
    Control.addLine(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        Control.setParam(it.key(), it.value());
    readBeforeChange([this] { Control.open(); });
    const bool duplicate = Control.asInt(QStringLiteral("cnt")) > 0;
    Control.close();
    if (duplicate)
        Q_EMIT refusal(message);
    return duplicate;
}

QString TDataModule6::ruleMessage(const DbError& error)
{
    // A row another workstation holds: the statement gave up after the lock timeout.
    if (error.sqlState() == u"55P03" || error.driverText().contains(QLatin1String("lock timeout")))
        return QStringLiteral("Запись сейчас изменяется на другом рабочем месте. Повторите действие через несколько секунд.");
    // The program's own functions and triggers refuse in the user's words
    // (SQLSTATE class TB: a write into a closed month).
    if (error.sqlState().startsWith(QLatin1String("TB")))
        return error.serverMessage();

    struct Rule
    {
        const char* constraint;
        const char* whenWritten; // the row being written breaks the rule
        const char* whenDeleted; // the row being deleted is still referred to
    };
    static const Rule rules[] = {
        {"smena_record_uq", "Позиция с такими параметрами уже заведена!", nullptr},
        {"oper_vid_naimen_izdel_uq", "Операция с такими параметрами уже заведена!", nullptr},
        {"vid_oper_vid_uq", "Такая операция уже заведена!", nullptr},
        {"izdel_marka_uq", "Такое изделие уже заведено!", nullptr},
        {"h_tabel_cell_uq", "Строка табеля этого работника уже заведена на другом рабочем месте. Повторите действие.", nullptr},
        {"smena_w_id_fk", "Работник не найден: возможно, его удалили на другом рабочем месте.",
         "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."},
        {"h_tabel_w_id_fk", "Работник не найден: возможно, его удалили на другом рабочем месте.",
         "Работника нельзя удалить: на него заведены записи в журнале или в табеле по времени."},
        {"smena_o_id_fk", "Операция не найдена: возможно, её удалили на другом рабочем месте.",
         "Операцию нельзя удалить: она используется в записях журнала."},
        {"smena_i_id_fk", "Изделие не найдено: возможно, его удалили.",
         "Изделие нельзя удалить: оно используется в записях журнала."},
        {"oper_i_id_fk", "Изделие не найдено: возможно, его удалили.",
         "Изделие нельзя удалить: для него заведены операции."},
        {"oper_vid_fk", "Вид операции не найден: возможно, его удалили на другом рабочем месте.",
         "Вид операции нельзя удалить: он используется в операциях."},
        {"norm_o_id_fk", "Операция не найдена: возможно, её удалили на другом рабочем месте.", nullptr},
    };
    const QString constraint = error.constraint();
    if (constraint.isEmpty())
        return {};
    for (const Rule& rule : rules) {
        if (constraint != QLatin1String(rule.constraint))
            continue;
        const char* text = error.refusedDeletion() && rule.whenDeleted ? rule.whenDeleted : rule.whenWritten;
        return QString::fromUtf8(text);
    }
    return {};
}
