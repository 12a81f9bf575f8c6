#include "SchemaCatalog.h"

#include "RoleRights.h"
#include "rules/MonthClose.h"
#include "rules/RoleLogins.h"
#include "rules/Session.h"

using namespace Qt::StringLiterals;

namespace schema {

QString Noun::count(qlonglong n) const
{
    const qlonglong lastTwo = n % 100;
    const qlonglong last = n % 10;
    const QString& form = (lastTwo >= 11 && lastTwo <= 14) ? many : last == 1 ? one : (last >= 2 && last <= 4) ? few : many;
    return QString::number(n) + u' ' + form;
}

QString Lookups::workerName(const QString& workerId) const
{
    return m_exists(u"accounts_dep.person"_s)
        ? u"(select p.fio::text from accounts_dep.person p where p.id = %1 limit 1)"_s.arg(workerId)
        : u"NULL::text"_s;
}

QString Lookups::productMark(const QString& productId) const
{
    const QString mark = m_exists(u"accounts_dep.izdel"_s)
        ? u"(select i.marka::text from accounts_dep.izdel i where i.id = %1 limit 1)"_s.arg(productId)
        : u"NULL::text"_s;
    return u"coalesce(%1, 'изделие № ' || %2)"_s.arg(mark, productId);
}

QString Lookups::operationType(const QString& typeId) const
{
    const QString name = m_exists(u"accounts_dep.vid_oper"_s)
        ? u"(select v.vid::text from accounts_dep.vid_oper v where v.id = %1 limit 1)"_s.arg(typeId)
        : u"NULL::text"_s;
    return u"coalesce(%1, 'вид операции № ' || %2)"_s.arg(name, typeId);
}

QString Lookups::operationTypeOfOperation(const QString& operationId) const
{
    const QString name = m_exists(u"accounts_dep.oper"_s) && m_exists(u"accounts_dep.vid_oper"_s)
        ? u"(select v.vid::text from accounts_dep.oper o join accounts_dep.vid_oper v on v.id = o.vid "
          u"where o.id = %1 limit 1)"_s.arg(operationId)
        : u"NULL::text"_s;
    return u"coalesce(%1, 'операция № ' || %2)"_s.arg(name, operationId);
}

QString Table::createStatement() const
{
    QStringList lines;
    for (const Column& column : columns)
        lines << (u"  "_s + column.name + u' ' + column.type + (column.constraints.isEmpty() ? QString() : u' ' + column.constraints));
    return u"CREATE TABLE %1 (\n%2\n)"_s.arg(name, lines.join(u",\n"_s));
}

QString Index::createStatement() const
{
    return u"CREATE %1INDEX %2 ON %3 %4"_s.arg(unique ? u"UNIQUE "_s : QString(), name, table, keys);
}

QString ForeignKey::addStatement() const
{
    return u"ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (id)%5"_s.arg(
        table, name, column, references, cascade ? u" ON DELETE CASCADE"_s : QString());
}

namespace {

QString dayMonthYear(const QString& date) { return u"to_char(%1, 'DD.MM.YYYY')"_s.arg(date); }

QList<Column> dayColumns()
{
    QList<Column> days;
    for (int day = 1; day <= 31; ++day)
        days.append({u"d"_s + QString::number(day), u"smallint DEFAULT 0"_s, {}});
    return days;
}

QList<Table> makeTables()
{
    const RowText noWorker{u"NULL::text"_s, u"NULL::integer"_s, {}};
    QList<Table> all;

    all.append({u"accounts_dep.izdel"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"marka"_s, u"varchar(50)"_s, u"NOT NULL"_s},
                 {u"nom"_s, u"varchar(100)"_s, {}},
                 {u"massa"_s, u"double precision"_s, {}}},
                {u"изделие"_s, u"изделия"_s, u"изделий"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', 'изделие ' || coalesce(t.marka::text, '(без марки)'), 'id ' || t.id)"_s;
                    return row;
                }});

    all.append({u"accounts_dep.vid_oper"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s}, {u"vid"_s, u"varchar(50)"_s, u"NOT NULL"_s}},
                {u"вид операции"_s, u"вида операции"_s, u"видов операций"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', 'вид операции ' || coalesce(t.vid::text, '(без названия)'), 'id ' || t.id)"_s;
                    return row;
                }});

    all.append({u"accounts_dep.oper"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"i_id"_s, u"integer"_s, u"NOT NULL"_s},
                 {u"vid"_s, u"integer"_s, u"NOT NULL"_s},
                 {u"naimen"_s, u"smallint DEFAULT 0"_s, u"NOT NULL"_s},
                 {u"cena_new"_s, u"double precision"_s, {}}},
                {u"операция"_s, u"операции"_s, u"операций"_s},
                [noWorker](const Lookups& lookups) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', %1, %2, "
                               u"case when t.naimen = 0 then 'готовая продукция' else 'заготовки' end, 'id ' || t.id)"_s
                                   .arg(lookups.operationType(u"t.vid"_s), lookups.productMark(u"t.i_id"_s));
                    return row;
                }});

    all.append({u"accounts_dep.norm"_s,
                {{u"o_id"_s, u"integer"_s, u"NOT NULL"_s}, {u"price"_s, u"double precision"_s, u"NOT NULL"_s}},
                {u"расценка"_s, u"расценки"_s, u"расценок"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', 'операция № ' || t.o_id, 'расценка ' || t.price)"_s;
                    return row;
                }});

    all.append({u"accounts_dep.person"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"fio"_s, u"varchar(254)"_s, u"NOT NULL"_s},
                 {u"s_staffpos_hl"_s, u"varchar(254)"_s, {}}},
                {u"работник"_s, u"работника"_s, u"работников"_s},
                [](const Lookups&) {
                    return RowText{u"t.fio::text"_s, u"t.id"_s, u"'№ ' || t.id"_s};
                }});

    all.append({u"accounts_dep.smena"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"data"_s, u"date"_s, u"NOT NULL"_s},
                 {u"smena"_s, u"smallint"_s, u"NOT NULL"_s},
                 {u"w_id"_s, u"integer"_s, u"NOT NULL"_s},
                 {u"i_id"_s, u"integer"_s, u"NOT NULL"_s},
                 {u"o_id"_s, u"integer"_s, u"NOT NULL"_s},
                 {u"cena"_s, u"double precision"_s, {}},
                 {u"kol_vo"_s, u"integer DEFAULT 0"_s, u"NOT NULL"_s},
                 {u"brak"_s, u"smallint DEFAULT 0"_s, u"NOT NULL"_s},
                 {u"color"_s, u"integer DEFAULT 0"_s, u"NOT NULL"_s},
                 {u"time"_s, u"integer DEFAULT 0"_s, u"NOT NULL"_s},
                 {u"ok"_s, u"varchar(2)"_s, {}},
                 {u"vvod"_s, u"timestamp"_s, {}},
                 {u"prize"_s, u"double precision DEFAULT 0"_s, {}},
                 {u"id_doc"_s, u"numeric(15, 0) DEFAULT 0"_s, {}},
                 {u"id_doc_item"_s, u"numeric(15, 0) DEFAULT 0"_s, {}},
                 {u"f_gds_qty_use"_s, u"double precision DEFAULT 0"_s, {}},
                 {u"id_gds_use"_s, u"numeric(15, 0) DEFAULT 0"_s, {}},
                 {u"id_cons_use"_s, u"numeric(15, 0) DEFAULT 0"_s, {}}},
                {u"запись смены"_s, u"записи смены"_s, u"записей смены"_s},
                [](const Lookups& lookups) {
                    return RowText{
                        lookups.workerName(u"t.w_id"_s), u"t.w_id"_s,
                        u"concat_ws(', ', %1, %2, %3, 'смена ' || t.smena, "
                        u"case when t.color = 1 then 'грунт' when t.color > 1 then 'RAL ' || t.color end)"_s
                            .arg(lookups.productMark(u"t.i_id"_s), lookups.operationTypeOfOperation(u"t.o_id"_s),
                                 dayMonthYear(u"t.data"_s))};
                }});

    QList<Column> timesheet{{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                            {u"w_id"_s, u"integer"_s, u"NOT NULL"_s},
                            {u"smena"_s, u"smallint"_s, u"NOT NULL"_s},
                            {u"month"_s, u"smallint"_s, u"NOT NULL"_s},
                            {u"year"_s, u"smallint"_s, u"NOT NULL"_s}};
    timesheet += dayColumns();
    all.append({u"accounts_dep.h_tabel"_s, timesheet,
                {u"строка табеля"_s, u"строки табеля"_s, u"строк табеля"_s},
                [](const Lookups& lookups) {
                    return RowText{lookups.workerName(u"t.w_id"_s), u"t.w_id"_s,
                                   u"concat_ws(', ', 'смена ' || t.smena, lpad(t.month::text, 2, '0') || '.' || t.year)"_s};
                }});

    all.append({historyTable,
                {{u"id"_s, u"bigserial"_s, u"PRIMARY KEY"_s},
                 {u"changed_at"_s, u"timestamptz DEFAULT now()"_s, u"NOT NULL"_s},
                 {u"table_name"_s, u"text"_s, u"NOT NULL"_s},
                 {u"row_id"_s, u"bigint"_s, {}},
                 {u"action"_s, u"text"_s, u"NOT NULL CHECK (action IN ('insert', 'update', 'delete', 'rebuild'))"_s},
                 {u"old_values"_s, u"jsonb"_s, {}},
                 {u"new_values"_s, u"jsonb"_s, {}},
                 {u"w_id"_s, u"integer"_s, {}},
                 {u"program_role"_s, u"text"_s, {}},
                 {u"workstation"_s, u"text"_s, {}},
                 {u"os_user"_s, u"text"_s, {}},
                 {u"db_login"_s, u"text DEFAULT session_user"_s, u"NOT NULL"_s},
                 {u"client_addr"_s, u"inet DEFAULT inet_client_addr()"_s, {}},
                 // The change whose state a record was taken back to ("Вернуть это состояние").
                 {u"reverts"_s, u"bigint"_s, {}}},
                {u"запись истории изменений"_s, u"записи истории изменений"_s, u"записей истории изменений"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', t.table_name, t.action, 'id ' || t.id)"_s;
                    return row;
                }});

    // The calendar of days off: a date marked against its weekday (a holiday,
    // or a Saturday or Sunday worked), one for every workstation.
    all.append({u"accounts_dep.calendar"_s,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"day"_s, u"date"_s, u"NOT NULL"_s},
                 {u"day_off"_s, u"boolean"_s, u"NOT NULL"_s},
                 {u"name"_s, u"varchar(100)"_s, {}}},
                {u"отметка календаря"_s, u"отметки календаря"_s, u"отметок календаря"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', %1, case when t.day_off then 'выходной' else 'рабочий день' end, t.name)"_s
                                   .arg(dayMonthYear(u"t.day"_s));
                    return row;
                }});

    // The months whose wages are closed: one row per month ever closed, written
    // only by the close's function; the records' and cells' guard reads it.
    all.append({monthCloseTable,
                {{u"id"_s, u"serial"_s, u"PRIMARY KEY"_s},
                 {u"month"_s, u"date"_s, u"NOT NULL"_s},
                 {u"closed"_s, u"boolean"_s, u"NOT NULL"_s},
                 {u"changed_at"_s, u"timestamptz DEFAULT now()"_s, u"NOT NULL"_s},
                 {u"changed_by"_s, u"text"_s, {}},
                 {u"reason"_s, u"text"_s, {}}},
                {u"отметка закрытия месяца"_s, u"отметки закрытия месяца"_s, u"отметок закрытия месяца"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"concat_ws(', ', 'месяц ' || to_char(t.month, 'MM.YYYY'), "
                               u"case when t.closed then 'закрыт' else 'открыт' end, t.reason)"_s;
                    return row;
                }});

    all.append({u"accounts_dep.ver"_s,
                {{u"d"_s, u"integer"_s, {}}, {u"t"_s, u"integer"_s, {}}},
                {u"отметка версии"_s, u"отметки версии"_s, u"отметок версии"_s},
                [noWorker](const Lookups&) {
                    RowText row = noWorker;
                    row.what = u"t.d || ' ' || t.t"_s;
                    return row;
                }});
    return all;
}

QList<Index> makeIndexes()
{
    return {
        {u"izdel_marka_uq"_s, u"accounts_dep.izdel"_s, u"(upper(marka))"_s, true,
         u"Марки изделий повторяются (без учёта регистра)"_s},
        {u"vid_oper_vid_uq"_s, u"accounts_dep.vid_oper"_s, u"(upper(vid))"_s, true,
         u"Виды операций повторяются (без учёта регистра)"_s},
        {u"oper_vid_naimen_izdel_uq"_s, u"accounts_dep.oper"_s, u"(vid, naimen, i_id)"_s, true,
         u"Операции повторяются (вид операции, готовая продукция или заготовки, изделие)"_s},
        {u"norm_o_id_idx"_s, u"accounts_dep.norm"_s, u"(o_id)"_s, false, {}},
        {u"smena_data_smena_idx"_s, u"accounts_dep.smena"_s, u"(data, smena)"_s, false, {}},
        {u"smena_worker_idx"_s, u"accounts_dep.smena"_s, u"(w_id, smena, data)"_s, false, {}},
        {u"smena_record_uq"_s, u"accounts_dep.smena"_s, u"(w_id, o_id, i_id, data, smena, color)"_s, true,
         u"Записи смены повторяют ключ (работник, операция, изделие, дата, смена, цвет)"_s},
        {u"smena_o_id_idx"_s, u"accounts_dep.smena"_s, u"(o_id)"_s, false, {}},
        {u"smena_i_id_idx"_s, u"accounts_dep.smena"_s, u"(i_id)"_s, false, {}},
        {u"h_tabel_cell_uq"_s, u"accounts_dep.h_tabel"_s, u"(w_id, smena, month, year)"_s, true,
         u"Строки табеля повторяются (работник, смена, месяц, год)"_s},
        // The timesheet window, its printout and the month rebuild read a month of all workers.
        {u"h_tabel_month_idx"_s, u"accounts_dep.h_tabel"_s, u"(year, month, smena)"_s, false, {}},
        // A row's history, the changes of a period, a worker's changes in a period.
        {u"change_history_row_idx"_s, historyTable, u"(table_name, row_id, id)"_s, false, {}},
        {u"change_history_time_idx"_s, historyTable, u"(changed_at)"_s, false, {}},
        {u"change_history_worker_idx"_s, historyTable, u"(w_id, changed_at)"_s, false, {}},
        {u"calendar_day_uq"_s, u"accounts_dep.calendar"_s, u"(day)"_s, true, u"Дата отмечена в календаре дважды"_s},
        {u"month_close_month_uq"_s, monthCloseTable, u"(month)"_s, true, u"Месяц отмечен закрытым дважды"_s},
    };
}

// Rate levels go with their operation; everything else still named by a row cannot
// be deleted, so a deletion racing a save on another workstation orphans nothing.
QList<ForeignKey> makeForeignKeys()
{
    return {
        {u"smena_w_id_fk"_s, u"accounts_dep.smena"_s, u"w_id"_s, u"accounts_dep.person"_s, false,
         u"Записи смены работника, которого нет в списке работников"_s},
        {u"smena_i_id_fk"_s, u"accounts_dep.smena"_s, u"i_id"_s, u"accounts_dep.izdel"_s, false,
         u"Записи смены изделия, которого нет"_s},
        {u"smena_o_id_fk"_s, u"accounts_dep.smena"_s, u"o_id"_s, u"accounts_dep.oper"_s, false,
         u"Записи смены операции, которой нет"_s},
        {u"oper_i_id_fk"_s, u"accounts_dep.oper"_s, u"i_id"_s, u"accounts_dep.izdel"_s, false,
         u"Операции изделия, которого нет"_s},
        {u"oper_vid_fk"_s, u"accounts_dep.oper"_s, u"vid"_s, u"accounts_dep.vid_oper"_s, false,
         u"Операции вида, которого нет"_s},
        {u"norm_o_id_fk"_s, u"accounts_dep.norm"_s, u"o_id"_s, u"accounts_dep.oper"_s, true,
         u"Расценки операции, которой нет"_s},
        {u"h_tabel_w_id_fk"_s, u"accounts_dep.h_tabel"_s, u"w_id"_s, u"accounts_dep.person"_s, false,
         u"Строки табеля работника, которого нет в списке работников"_s},
    };
}

QList<ErpTable> makeErpTables()
{
    return {
        {u"cmn_contractor.person"_s, {u"s_code"_s, u"s_caption"_s}, u"ФИО работников в журнале, табеле и отчётах"_s},
        {u"hrms_staffpos.staffpos"_s,
         {u"id"_s, u"id_department"_s, u"s_code"_s, u"s_caption"_s, u"d_begin"_s, u"d_end"_s, u"s_description"_s},
         u"список должностей в карточке работника"_s},
        {u"cmn_department.department"_s,
         {u"id"_s, u"id_branch"_s, u"s_code"_s, u"s_caption"_s, u"s_description"_s, u"id_parent"_s},
         u"список подразделений в карточке работника"_s},
        {u"adm_role.roles"_s, {u"id"_s, u"s_name"_s, u"s_caption"_s, u"d_begin"_s, u"d_end"_s, u"b_active"_s},
         u"список ролей в карточке работника"_s},
    };
}

} // namespace

const QList<Table>& tables()
{
    static const QList<Table> all = makeTables();
    return all;
}

const QList<Index>& indexes()
{
    static const QList<Index> all = makeIndexes();
    return all;
}

const QList<ForeignKey>& foreignKeys()
{
    static const QList<ForeignKey> all = makeForeignKeys();
    return all;
}

const QList<ErpTable>& erpTables()
{
    static const QList<ErpTable> all = makeErpTables();
    return all;
}

const Table* findTable(const QString& name)
{
    for (const Table& table : tables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Without ON CONFLICT, so it needs no unique index on the ERP's codes.
QString erpLinkFunctionStatement()
{
    return uR"(CREATE OR REPLACE FUNCTION accounts_dep.person_sync_erp() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE cmn_contractor.person SET s_caption = NEW.fio WHERE s_code = NEW.id::text;
    IF NOT FOUND THEN
      INSERT INTO cmn_contractor.person (s_code, s_caption) VALUES (NEW.id::text, NEW.fio);
    END IF;
    RETURN NEW;
  ELSIF TG_OP = 'UPDATE' THEN
    UPDATE cmn_contractor.person SET s_code = NEW.id::text, s_caption = NEW.fio
     WHERE s_code = OLD.id::text;
    IF NOT FOUND THEN
      INSERT INTO cmn_contractor.person (s_code, s_caption) VALUES (NEW.id::text, NEW.fio);
    END IF;
    RETURN NEW;
  ELSE
    DELETE FROM cmn_contractor.person WHERE s_code = OLD.id::text;
    RETURN OLD;
  END IF;
END
$$)"_s;
}

QString erpLinkTriggerStatement()
{
    return u"CREATE TRIGGER person_sync_erp AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.person "
           u"FOR EACH ROW EXECUTE FUNCTION accounts_dep.person_sync_erp()"_s;
}

namespace {

// Security definer functions find nothing through a search path the caller could
// put objects into: everything they name is qualified.
const QString definerSettings = u"SECURITY DEFINER SET search_path = pg_catalog, pg_temp"_s;
const QString invokerSettings = u"SECURITY INVOKER SET search_path = pg_catalog, pg_temp"_s;

// Who, as the program set it on its connection; nothing outside the program.
const QString whoValues = u"nullif(current_setting('tabel.role', true), ''),\n"
                          u"          nullif(current_setting('tabel.workstation', true), ''),\n"
                          u"          nullif(current_setting('tabel.os_user', true), '')"_s;

// One row per changed row: the whole row for an insert or a deletion, only the
// changed columns for an update, nothing for an update that changed nothing. A
// change that takes a record back to an earlier state says which, in
// tabel.reverts, set for its transaction.
// Trigger arguments: the column that names the row, then the worker's column if any.
QString noteChangeBody()
{
    return uR"(
DECLARE
  old_values jsonb;
  new_values jsonb;
  this_row jsonb;
BEGIN
  IF TG_OP = 'UPDATE' THEN
    this_row := to_jsonb(NEW);
    SELECT jsonb_object_agg(o.key, o.value), jsonb_object_agg(o.key, this_row -> o.key)
      INTO old_values, new_values
      FROM jsonb_each(to_jsonb(OLD)) o
     WHERE o.value IS DISTINCT FROM this_row -> o.key;
    IF old_values IS NULL THEN
      RETURN NULL;
    END IF;
  ELSIF TG_OP = 'INSERT' THEN
    new_values := to_jsonb(NEW);
    this_row := new_values;
  ELSE
    old_values := to_jsonb(OLD);
    this_row := old_values;
  END IF;
  INSERT INTO accounts_dep.change_history
         (table_name, row_id, action, old_values, new_values, w_id, program_role, workstation, os_user, reverts)
  VALUES (TG_TABLE_NAME, (this_row ->> TG_ARGV[0])::bigint, lower(TG_OP), old_values, new_values,
          CASE WHEN TG_NARGS > 1 THEN (this_row ->> TG_ARGV[1])::integer END,
          %1,
          CASE WHEN nullif(current_setting('tabel.reverts', true), '') ~ '^[0-9]+$'
               THEN current_setting('tabel.reverts', true)::bigint END);
  RETURN NULL;
END
)"_s.arg(whoValues);
}

// Refuses the statement when one of the months (first days) in the array is
// closed, with the rules' own words; a block of its own, placed anywhere.
QString closedMonthCheck(const QString& months)
{
    const QString words = QString::fromUtf8(MonthClose::refusalWords)
                              .replace(u"%1"_s, u"%s"_s).replace(u"%2"_s, u"%s"_s).replace(u"%3"_s, u"%s"_s);
    return uR"(DECLARE
    refusal text;
  BEGIN
    SELECT format(%1, to_char(c.month, 'MM.YYYY'), to_char(c.changed_at, 'DD.MM.YYYY'), coalesce(c.changed_by, ''))
      INTO refusal
      FROM accounts_dep.month_close c
     WHERE c.closed AND c.month = ANY (%2)
     ORDER BY c.month LIMIT 1;
    IF refusal IS NOT NULL THEN
      RAISE EXCEPTION USING ERRCODE = '%3', MESSAGE = refusal;
    END IF;
  END;)"_s.arg(literal(words), months, QString::fromLatin1(MonthClose::refusedState));
}

// A worker's cell of one shift and day: the hours of that day's records, so no
// login can write a cell the records do not give. The table is locked first, in
// the mode every writer of cells takes, so a rebuild already running is waited
// for before a row is locked here (the other order would deadlock with it); each
// statement runs with a new snapshot, so the sum sees every record committed
// while the row was waited for. No row is made for a day without hours.
QString updateCellBody()
{
    return uR"(
DECLARE
  cell_month smallint := extract(month FROM work_day);
  cell_year smallint := extract(year FROM work_day);
  cell_id integer;
BEGIN
  LOCK TABLE accounts_dep.h_tabel IN ROW EXCLUSIVE MODE;
  SELECT h.id INTO cell_id FROM accounts_dep.h_tabel h
   WHERE h.w_id = worker_id AND h.smena = shift_number AND h.month = cell_month AND h.year = cell_year FOR UPDATE;
  IF cell_id IS NULL THEN
    INSERT INTO accounts_dep.h_tabel (smena, w_id, month, year)
    SELECT shift_number, worker_id, cell_month, cell_year
     WHERE EXISTS (SELECT 1 FROM accounts_dep.smena s
                    WHERE s.w_id = worker_id AND s.smena = shift_number AND s.data = work_day AND s.time <> 0)
    ON CONFLICT (w_id, smena, month, year) DO NOTHING;
    SELECT h.id INTO cell_id FROM accounts_dep.h_tabel h
     WHERE h.w_id = worker_id AND h.smena = shift_number AND h.month = cell_month AND h.year = cell_year FOR UPDATE;
    IF cell_id IS NULL THEN
      RETURN;
    END IF;
  END IF;
  EXECUTE format('UPDATE accounts_dep.h_tabel SET d%s = (SELECT coalesce(sum(s.time), 0) FROM accounts_dep.smena s '
                 'WHERE s.w_id = $1 AND s.smena = $2 AND s.data = $3) WHERE id = $4', extract(day FROM work_day)::integer)
    USING worker_id, shift_number, work_day, cell_id;
END
)"_s;
}

// A month's timesheet written again from the records: one row per worker and
// shift with records in the month, day n the summed hours of the records dated
// n (hours without a value and days without records 0), and one row of the
// change history for the whole month, written here and nowhere else, so a
// rebuild cannot be told that did not happen. Cell writers wait for it, it for them.
QString rebuildBody()
{
    QStringList columns;
    QStringList sums;
    for (int day = 1; day <= 31; ++day) {
        columns << u"d"_s + QString::number(day);
        sums << u"coalesce(sum(coalesce(s.time, 0)) FILTER (WHERE extract(day FROM s.data) = %1), 0)"_s.arg(day);
    }
    return uR"(
DECLARE
  first_day date := make_date(year_number, month_number, 1);
  written integer;
BEGIN
  LOCK TABLE accounts_dep.h_tabel IN SHARE ROW EXCLUSIVE MODE;
  %4
  DELETE FROM accounts_dep.h_tabel h WHERE h.month = month_number AND h.year = year_number;
  INSERT INTO accounts_dep.h_tabel (w_id, smena, month, year, %1)
  SELECT s.w_id, s.smena, month_number, year_number, %2
    FROM accounts_dep.smena s
   WHERE s.data >= first_day AND s.data < (first_day + interval '1 month')::date
   GROUP BY s.w_id, s.smena;
  GET DIAGNOSTICS written = ROW_COUNT;
  INSERT INTO accounts_dep.change_history
         (table_name, row_id, action, old_values, new_values, w_id, program_role, workstation, os_user)
  VALUES ('h_tabel', NULL, 'rebuild', NULL,
          jsonb_build_object('month', month_number, 'year', year_number, 'rows', written), NULL,
          %3);
  RETURN written;
END
)"_s.arg(columns.join(u", "_s), sums.join(u",\n         "_s), whoValues,
                  closedMonthCheck(u"ARRAY[first_day]"_s));
}

// The acceptance mark is the right of those who accept: a new record carries
// none unless its writer may set the mark, and a role held to one kind of
// product accepts only records of that kind. It runs as the one who writes, so
// it asks the server about that login's own rights.
QString recordGuardBody()
{
    QStringList held;
    QString heldKind = u"o.naimen = 0"_s;
    for (const RoleLogin& login : roleLogins()) {
        const std::optional<ProductKind> kind = Session(login.role).fixedProductKind();
        if (!kind)
            continue;
        held << literal(login.login);
        heldKind = *kind == ProductKind::Blanks ? u"o.naimen <> 0"_s : u"o.naimen = 0"_s;
    }
    return uR"(
BEGIN
  IF TG_OP = 'INSERT' THEN
    IF NEW.ok IN ('ok', 'да') AND NOT pg_catalog.has_column_privilege('accounts_dep.smena', 'ok', 'UPDATE') THEN
      RAISE EXCEPTION 'Недостаточно прав для приёмки записей.' USING ERRCODE = 'insufficient_privilege';
    END IF;
  ELSIF NEW.ok IS DISTINCT FROM OLD.ok AND current_user::text IN (%1)
        AND NOT EXISTS (SELECT 1 FROM accounts_dep.oper o WHERE o.id = OLD.o_id AND %2) THEN
    RAISE EXCEPTION 'Недостаточно прав для приёмки записей этого вида продукции.' USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NEW;
END
)"_s.arg(held.isEmpty() ? u"NULL"_s : held.join(u", "_s), heldKind);
}

// Nothing dated in a closed month is written, by any login: a record added,
// changed (its acceptance too), moved into or out of such a month, deleted;
// a timesheet row of such a month written or deleted.
QString closedMonthGuardBody()
{
    return uR"(
DECLARE
  months date[] := ARRAY[]::date[];
BEGIN
  IF TG_TABLE_NAME = 'smena' THEN
    IF TG_OP <> 'INSERT' THEN
      months := months || date_trunc('month', OLD.data)::date;
    END IF;
    IF TG_OP <> 'DELETE' THEN
      months := months || date_trunc('month', NEW.data)::date;
    END IF;
  ELSE
    IF TG_OP <> 'INSERT' THEN
      months := months || make_date(OLD.year, OLD.month, 1);
    END IF;
    IF TG_OP <> 'DELETE' THEN
      months := months || make_date(NEW.year, NEW.month, 1);
    END IF;
  END IF;
  %1
  IF TG_OP = 'DELETE' THEN
    RETURN OLD;
  END IF;
  RETURN NEW;
END
)"_s.arg(closedMonthCheck(u"months"_s));
}

// Closing or reopening a month. It first waits for every transaction writing
// records or cells, and holds later ones until it ends, so that no write
// checked against the open month lands in it after the close.
QString setMonthClosedBody()
{
    return uR"(
DECLARE
  month_start date := date_trunc('month', first_day)::date;
BEGIN
  IF NOT closing AND coalesce(btrim(why), '') = '' THEN
    RAISE EXCEPTION 'Укажите причину, по которой месяц открывается.' USING ERRCODE = 'check_violation';
  END IF;
  LOCK TABLE accounts_dep.smena, accounts_dep.h_tabel IN SHARE MODE;
  INSERT INTO accounts_dep.month_close AS c (month, closed, changed_at, changed_by, reason)
  VALUES (month_start, closing, now(),
          coalesce(nullif(current_setting('tabel.role', true), ''), session_user::text),
          CASE WHEN closing THEN NULL ELSE btrim(why) END)
  ON CONFLICT (month) DO UPDATE
     SET closed = excluded.closed, changed_at = excluded.changed_at,
         changed_by = excluded.changed_by, reason = excluded.reason;
END
)"_s;
}

QList<Function> makeMonthCloseFunctions()
{
    return {
        {u"set_month_closed"_s, u"first_day date, closing boolean, why text"_s, u"date, boolean, text"_s, u"void"_s,
         u"plpgsql"_s, setMonthClosedBody()},
        {u"guard_closed_month"_s, {}, {}, u"trigger"_s, u"plpgsql"_s, closedMonthGuardBody()},
    };
}

QList<Function> makeCellFunctions()
{
    return {
        {u"update_timesheet_cell"_s, u"worker_id integer, shift_number integer, work_day date"_s,
         u"integer, integer, date"_s, u"void"_s, u"plpgsql"_s, updateCellBody()},
        {u"rebuild_timesheet"_s, u"month_number integer, year_number integer"_s, u"integer, integer"_s,
         u"integer"_s, u"plpgsql"_s, rebuildBody()},
    };
}

QList<Function> makeHistoryFunctions()
{
    return {
        {u"note_change"_s, {}, {}, u"trigger"_s, u"plpgsql"_s, noteChangeBody()},
    };
}

// Rate levels have no id of their own: they are told by their operation.
QList<Trigger> makeHistoryTriggers()
{
    return {
        {u"smena_history"_s, u"accounts_dep.smena"_s, u"'id', 'w_id'"_s},
        {u"oper_history"_s, u"accounts_dep.oper"_s, u"'id'"_s},
        {u"norm_history"_s, u"accounts_dep.norm"_s, u"'o_id'"_s},
        {u"person_history"_s, u"accounts_dep.person"_s, u"'id', 'id'"_s},
        {u"vid_oper_history"_s, u"accounts_dep.vid_oper"_s, u"'id'"_s},
        {u"calendar_history"_s, u"accounts_dep.calendar"_s, u"'id'"_s},
        {u"izdel_history"_s, u"accounts_dep.izdel"_s, u"'id'"_s},
        {u"month_close_history"_s, monthCloseTable, u"'id'"_s},
    };
}

} // namespace

QString Function::createStatement() const
{
    return u"CREATE OR REPLACE FUNCTION accounts_dep.%1(%2) RETURNS %3 LANGUAGE %4 %5 AS $$%6$$"_s.arg(
        name, arguments, returns, language, definer ? definerSettings : invokerSettings, body);
}

QString Trigger::createStatement() const
{
    return u"CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 "
           u"FOR EACH ROW EXECUTE FUNCTION accounts_dep.note_change(%3)"_s.arg(name, table, arguments);
}

const QList<Function>& historyFunctions()
{
    static const QList<Function> all = makeHistoryFunctions();
    return all;
}

const QList<Trigger>& historyTriggers()
{
    static const QList<Trigger> all = makeHistoryTriggers();
    return all;
}

const QList<Function>& cellFunctions()
{
    static const QList<Function> all = makeCellFunctions();
    return all;
}

const QList<Function>& monthCloseFunctions()
{
    static const QList<Function> all = makeMonthCloseFunctions();
    return all;
}

QList<Function> ownedFunctions()
{
    return historyFunctions() + cellFunctions() + QList<Function>{recordGuard()} + monthCloseFunctions();
}

QString GuardTrigger::createStatement() const
{
    return u"CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION accounts_dep.%4()"_s.arg(
        name, events, table, function);
}

const QList<GuardTrigger>& guardTriggers()
{
    static const QList<GuardTrigger> all{
        {recordGuardTrigger, u"accounts_dep.smena"_s, u"INSERT OR UPDATE OF ok"_s, recordGuard().name,
         u"отметку приёмки ставят только те, кому можно"_s},
        {u"smena_closed_month"_s, u"accounts_dep.smena"_s, u"INSERT OR UPDATE OR DELETE"_s, u"guard_closed_month"_s,
         u"записи закрытого месяца не изменяются"_s},
        {u"h_tabel_closed_month"_s, timesheetTable, u"INSERT OR UPDATE OR DELETE"_s, u"guard_closed_month"_s,
         u"табель закрытого месяца не изменяется"_s},
    };
    return all;
}

const Function& recordGuard()
{
    static const Function guard{u"guard_acceptance"_s, {}, {}, u"trigger"_s, u"plpgsql"_s, recordGuardBody(), false};
    return guard;
}


const QStringList& retiredFunctions()
{
    // The rebuild's note, once callable by the program: anyone could write a
    // rebuild into the history that never happened.
    static const QStringList all{u"accounts_dep.note_timesheet_rebuild(integer, integer, integer)"_s};
    return all;
}

QString protectionStatement(const QString& programLogin, const Protection& how)
{
    const QString login = quotedIdentifier(programLogin);
    const QString loginLiteral = u'\'' + QString(programLogin).replace(u'\'', u"''"_s) + u'\'';
    QStringList lines;
    lines << u"IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '%1') THEN"_s.arg(ownerRole)
          << u"  CREATE ROLE %1 NOLOGIN;"_s.arg(ownerRole) << u"END IF;"_s;
    // A database its login owns, the program's login could drop or rename with
    // everything in it; a database someone else owns (the ERP's) stays theirs.
    lines << u"IF pg_catalog.pg_has_role(%1, (SELECT d.datdba FROM pg_catalog.pg_database d "_s.arg(loginLiteral)
          << u"                             WHERE d.datname = pg_catalog.current_database()), 'MEMBER') THEN"_s
          << u"  EXECUTE format('ALTER DATABASE %I OWNER TO %s', pg_catalog.current_database(), '%1');"_s.arg(ownerRole)
          << u"END IF;"_s
          << u"EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %s', pg_catalog.current_database(), '%1');"_s.arg(
                 QString(login).replace(u'\'', u"''"_s))
          << u"ALTER SCHEMA accounts_dep OWNER TO %1;"_s.arg(ownerRole)
          << u"GRANT USAGE ON SCHEMA accounts_dep TO %1;"_s.arg(login);
    // The program's tables: what the program does with rows, no more (no
    // truncation, which would skip the history). Cells are written by their
    // functions alone, the history by its triggers alone.
    for (const Table& table : tables()) {
        lines << u"ALTER TABLE %1 OWNER TO %2;"_s.arg(table.name, ownerRole)
              << u"REVOKE ALL ON %1 FROM PUBLIC, %2;"_s.arg(table.name, login);
        if (how.roleLogins)
            continue; // the role logins' rights below
        const bool readOnly = table.name == historyTable || table.name == timesheetTable || table.name == monthCloseTable;
        lines << (readOnly ? u"GRANT SELECT ON %1 TO %2;"_s.arg(table.name, login)
                           : u"GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2;"_s.arg(table.name, login));
    }
    // Sequences not tied to a column went with no table.
    lines << u"FOR seq IN SELECT c.oid::regclass::text FROM pg_catalog.pg_class c"_s
          << u"           WHERE c.relnamespace = 'accounts_dep'::regnamespace AND c.relkind = 'S'"_s
          << u"             AND c.relowner <> '%1'::regrole LOOP"_s.arg(ownerRole)
          << u"  EXECUTE format('ALTER SEQUENCE %s OWNER TO %1', seq);"_s.arg(ownerRole) << u"END LOOP;"_s;
    if (!how.roleLogins)
        lines << u"GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA accounts_dep TO %1;"_s.arg(login);
    for (const Function& function : ownedFunctions()) {
        lines << u"ALTER FUNCTION %1 OWNER TO %2;"_s.arg(function.qualified(), ownerRole)
              << u"REVOKE ALL ON FUNCTION %1 FROM PUBLIC, %2;"_s.arg(function.qualified(), login);
    }
    if (!how.roleLogins) {
        for (const Function& function : cellFunctions() + QList<Function>{monthCloseFunctions().first()})
            lines << u"GRANT EXECUTE ON FUNCTION %1 TO %2;"_s.arg(function.qualified(), login);
    }
    // The link to the ERP runs as the one who changes a worker, who may write the ERP's rows.
    lines << u"IF EXISTS (SELECT 1 FROM pg_catalog.pg_proc p WHERE p.pronamespace = 'accounts_dep'::regnamespace"_s
          << u"           AND p.proname = '%1') THEN"_s.arg(erpLinkTrigger)
          << u"  ALTER FUNCTION accounts_dep.%1() OWNER TO %2;"_s.arg(erpLinkTrigger, ownerRole) << u"END IF;"_s;
    if (how.roleLogins)
        lines += roleLoginStatements(programLogin, {how.withErpLink});
    return u"DO $protect$\nDECLARE\n  seq text;\n  col record;\nBEGIN\n  "_s + lines.join(u"\n  "_s) + u"\nEND\n$protect$"_s;
}

QString definitionText()
{
    QStringList statements;
    for (const Table& table : tables())
        statements << table.createStatement();
    for (const Index& index : indexes())
        statements << index.createStatement();
    for (const ForeignKey& key : foreignKeys())
        statements << key.addStatement();
    statements << erpLinkFunctionStatement() << erpLinkTriggerStatement();
    for (const Function& function : ownedFunctions())
        statements << function.createStatement();
    for (const Trigger& trigger : historyTriggers())
        statements << trigger.createStatement();
    for (const GuardTrigger& trigger : guardTriggers())
        statements << trigger.createStatement();
    statements << protectionStatement(u"sys"_s, {true, true});
    return statements.join(u";\n"_s);
}

} // namespace schema
