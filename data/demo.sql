-- Табель demo data: a small metal-parts plant with three months of shift records
-- ending today, for trying the application by hand. Run it once, right after
-- the ERP stand-ins and `tabel-db upgrade --with-erp-link`, on an empty database:
--   psql -v ON_ERROR_STOP=1 -h localhost -U sys -d mirel_erp -f data/demo.sql
-- All dates count back from current_date, so today's journal is never empty.
-- The random choices are seeded, so two runs on the same day give the same data.

\set ON_ERROR_STOP on

BEGIN;

DO $$
BEGIN
  -- A second run would only collide with the unique indexes halfway through.
  IF EXISTS (SELECT 1 FROM accounts_dep.izdel) OR EXISTS (SELECT 1 FROM accounts_dep.person)
     OR EXISTS (SELECT 1 FROM accounts_dep.smena) OR EXISTS (SELECT 1 FROM accounts_dep.vid_oper) THEN
    RAISE EXCEPTION 'demo data needs an empty database: accounts_dep already has rows';
  END IF;
  PERFORM setseed(0.42);
END
$$;

-- ERP lookups of the worker editor. The ERP hands out its own numeric ids.

INSERT INTO cmn_department.department (id, id_branch, s_code, s_caption, s_description, id_parent) VALUES
  (100, 1, '00', 'Завод',                   'Производственная площадка', NULL),
  (101, 1, '01', 'Цех штамповки',           'Прессы, штамповка и гибка заготовок', 100),
  (102, 1, '02', 'Заготовительный участок', 'Резка листа и рулона, зачистка кромок', 100),
  (103, 1, '03', 'Механический участок',    'Сверление, гибка, доводка', 100),
  (104, 1, '04', 'Сварочный участок',       'Сварные кронштейны', 100),
  (105, 1, '05', 'Цех покраски',            'Линия порошковой окраски', 100),
  (106, 1, '06', 'Участок упаковки',        'Фасовка и упаковка готовой продукции', 100),
  (107, 1, '07', 'ОТК',                     'Отдел технического контроля', 100),
  (108, 1, '08', 'Склад готовой продукции', NULL, 100),
  (109, 1, '09', 'Администрация',           NULL, NULL);

INSERT INTO hrms_staffpos.staffpos (id, id_department, s_code, s_caption, d_begin, d_end, s_description) VALUES
  (201, 101, '0101', 'Штамповщик',                     DATE '2015-01-01', NULL, NULL),
  (202, 101, '0102', 'Наладчик прессов',               DATE '2015-01-01', NULL, NULL),
  (203, 102, '0201', 'Резчик металла',                 DATE '2015-01-01', NULL, NULL),
  (204, 103, '0301', 'Сверловщик',                     DATE '2015-01-01', NULL, NULL),
  (205, 103, '0302', 'Слесарь механосборочных работ',  DATE '2016-03-01', NULL, NULL),
  (206, 104, '0401', 'Электрогазосварщик',             DATE '2015-01-01', NULL, NULL),
  (207, 105, '0501', 'Маляр',                          DATE '2015-01-01', NULL, 'Порошковая окраска'),
  (208, 105, '0502', 'Грунтовщик',                     DATE '2015-01-01', DATE '2022-12-31', 'Упразднена'),
  (209, 106, '0601', 'Упаковщик',                      DATE '2015-01-01', NULL, NULL),
  (210, 107, '0701', 'Контролер ОТК',                  DATE '2015-01-01', NULL, NULL),
  (211, 108, '0801', 'Кладовщик',                      DATE '2015-01-01', NULL, NULL),
  (212, 109, '0901', 'Мастер смены',                   DATE '2015-01-01', NULL, NULL),
  (213, 109, '0902', 'Начальник производства',         DATE '2015-01-01', NULL, NULL);

INSERT INTO adm_role.roles (id, s_name, s_caption, d_begin, d_end, b_active) VALUES
  (301, 'tabel_view',   'Просмотр табеля',      DATE '2018-01-01', NULL,              true),
  (302, 'tabel_master', 'Мастер смены',         DATE '2018-01-01', NULL,              true),
  (303, 'tabel_store',  'Кладовщик',            DATE '2018-01-01', NULL,              true),
  (304, 'tabel_admin',  'Администратор табеля', DATE '2018-01-01', NULL,              true),
  (305, 'hr_staff',     'Отдел кадров',         DATE '2019-06-01', NULL,              true),
  (306, 'erp_guest',    'Гость',                DATE '2018-01-01', DATE '2021-12-31', false);

-- Workers, with the department they work in. The trigger on accounts_dep.person
-- creates the ERP person whose code is the worker's id.

CREATE TEMP TABLE demo_worker_src (n integer, fio text, dept text) ON COMMIT DROP;
INSERT INTO demo_worker_src VALUES
  ( 1, 'Иванов Сергей Петрович',          'Цех штамповки'),
  ( 2, 'Кузнецов Алексей Владимирович',   'Цех штамповки'),
  ( 3, 'Смирнов Дмитрий Александрович',   'Цех штамповки'),
  ( 4, 'Попов Андрей Николаевич',         'Цех штамповки'),
  ( 5, 'Васильев Игорь Викторович',       'Цех штамповки'),
  ( 6, 'Петров Николай Сергеевич',        'Цех штамповки'),
  ( 7, 'Соколов Максим Юрьевич',          'Цех штамповки'),
  ( 8, 'Михайлов Владимир Иванович',      'Цех штамповки'),
  ( 9, 'Новиков Евгений Олегович',        'Цех штамповки'),
  (10, 'Федоров Роман Андреевич',         'Цех штамповки'),
  (11, 'Морозов Павел Геннадьевич',       'Цех штамповки'),
  (12, 'Волков Артем Дмитриевич',         'Цех штамповки'),
  (13, 'Алексеев Виктор Михайлович',      'Заготовительный участок'),
  (14, 'Лебедев Константин Борисович',    'Заготовительный участок'),
  (15, 'Семенов Олег Анатольевич',        'Заготовительный участок'),
  (16, 'Егоров Денис Валерьевич',         'Заготовительный участок'),
  (17, 'Павлов Юрий Степанович',          'Заготовительный участок'),
  (18, 'Козлов Илья Романович',           'Заготовительный участок'),
  (19, 'Степанов Григорий Васильевич',    'Заготовительный участок'),
  (20, 'Николаев Анатолий Федорович',     'Механический участок'),
  (21, 'Орлов Станислав Игоревич',        'Механический участок'),
  (22, 'Андреев Вадим Евгеньевич',        'Механический участок'),
  (23, 'Макаров Кирилл Алексеевич',       'Механический участок'),
  (24, 'Никитин Леонид Павлович',         'Механический участок'),
  (25, 'Захаров Тимур Рашидович',         'Механический участок'),
  (26, 'Зайцев Виталий Константинович',   'Механический участок'),
  (27, 'Соловьев Михаил Тимофеевич',      'Сварочный участок'),
  (28, 'Борисов Александр Львович',       'Сварочный участок'),
  (29, 'Яковлев Геннадий Сергеевич',      'Сварочный участок'),
  (30, 'Григорьев Руслан Ильич',          'Сварочный участок'),
  (31, 'Романов Валерий Николаевич',      'Сварочный участок'),
  (32, 'Воробьев Степан Аркадьевич',      'Сварочный участок'),
  (33, 'Сергеева Ольга Викторовна',       'Цех покраски'),
  (34, 'Кузьмина Татьяна Ивановна',       'Цех покраски'),
  (35, 'Фролова Наталья Сергеевна',       'Цех покраски'),
  (36, 'Александров Евгений Петрович',    'Цех покраски'),
  (37, 'Дмитриева Елена Николаевна',      'Цех покраски'),
  (38, 'Королев Антон Вячеславович',      'Цех покраски'),
  (39, 'Гусева Марина Александровна',     'Цех покраски'),
  (40, 'Киселева Светлана Юрьевна',       'Цех покраски'),
  (41, 'Ильин Борис Григорьевич',         'Цех покраски'),
  (42, 'Максимова Ирина Владимировна',    'Цех покраски'),
  (43, 'Полякова Людмила Анатольевна',    'Участок упаковки'),
  (44, 'Сорокина Галина Петровна',        'Участок упаковки'),
  (45, 'Виноградова Анна Михайловна',     'Участок упаковки'),
  (46, 'Ковалева Юлия Олеговна',          'Участок упаковки'),
  (47, 'Белова Надежда Васильевна',       'Участок упаковки'),
  (48, 'Медведева Оксана Игоревна',       'Участок упаковки'),
  (49, 'Антонова Валентина Степановна',   'Участок упаковки'),
  (50, 'Тарасова Екатерина Дмитриевна',   'Участок упаковки');

INSERT INTO accounts_dep.person (fio, s_staffpos_hl)
SELECT fio, dept FROM demo_worker_src ORDER BY n;

-- Products. k is a size factor that scales the piece rates of the product.

CREATE TEMP TABLE demo_izdel (n integer, marka text, nom text, massa double precision, k numeric) ON COMMIT DROP;
INSERT INTO demo_izdel VALUES
  ( 1, 'КК-100',    'Кляммеры концевые',  0.00125, 0.9),
  ( 2, 'КК-120',    'Кляммеры концевые',  0.00125, 1.0),
  ( 3, 'КК-150',    'Кляммеры концевые',  0.00167, 1.1),
  ( 4, 'КК-200',    'Кляммеры концевые',  0.0025,  1.3),
  ( 5, 'КР-75',     'Кляммеры рядовые',   0.001,   0.8),
  ( 6, 'КР-100',    'Кляммеры рядовые',   0.00125, 0.9),
  ( 7, 'КР-120',    'Кляммеры рядовые',   0.00143, 1.0),
  ( 8, 'КР-150',    'Кляммеры рядовые',   0.002,   1.2),
  ( 9, 'СМ 4,2х19', 'Саморезы',           0.0002,  0.25),
  (10, 'СМ 4,2х25', 'Саморезы',           0.00025, 0.3),
  (11, 'СМ 4,8х19', 'Саморезы',           0.00025, 0.3),
  (12, 'СМ 4,8х29', 'Саморезы',           0.00033, 0.35),
  (13, 'СМ 5,5х25', 'Саморезы',           0.0004,  0.4),
  (14, 'КН-90',     'Кронштейны',         0.01,    1.5),
  (15, 'КН-120',    'Кронштейны',         0.0125,  1.8),
  (16, 'КН-150',    'Кронштейны',         0.01667, 2.1),
  (17, 'КН-200',    'Кронштейны',         0.025,   2.6),
  (18, 'КН-250',    'Кронштейны',         0.03333, 3.0),
  (19, 'ПН-28х27',  'Профили',            0.05,    3.0),
  (20, 'ПП-60х27',  'Профили',            0.0625,  3.4),
  (21, 'ПС-50х50',  'Профили',            0.08333, 3.8),
  (22, 'ПШ-100',    'Профили',            0.1,     4.0),
  (23, 'УГ-32х32',  'Уголки',             0.00833, 1.4),
  (24, 'УГ-40х40',  'Уголки',             0.01,    1.6),
  (25, 'УГ-50х50',  'Уголки',             0.0125,  1.9),
  (26, 'УП-30',     'Уголки',             0.005,   1.2),
  (27, 'ПЛ-40',     'Планки',             0.00417, 1.1),
  (28, 'ПЛ-60',     'Планки',             0.00556, 1.3),
  (29, 'ПЛ-80',     'Планки',             0.00714, 1.5),
  (30, 'ПЛ-100',    'Планки',             0.00833, 1.7);

INSERT INTO accounts_dep.izdel (marka, nom, massa)
SELECT marka, nom, massa FROM demo_izdel ORDER BY n;

-- Operation types with the piece rate of a product of size factor 1.

CREATE TEMP TABLE demo_vid (n integer, vid text, base numeric) ON COMMIT DROP;
INSERT INTO demo_vid VALUES
  (1, 'Резка',             0.25),
  (2, 'Штамповка',         0.35),
  (3, 'Гибка',             0.45),
  (4, 'Сверление',         0.6),
  (5, 'Сварка',            3.5),
  (6, 'Зачистка',          0.5),
  (7, 'Порошковая краска', 1.2),
  (8, 'Упаковка',          0.08);

INSERT INTO accounts_dep.vid_oper (vid)
SELECT vid FROM demo_vid ORDER BY n;

-- Which operations each product group goes through: blanks (naimen 1) are cut and
-- stamped, finished products (naimen 0) are bent, drilled, welded, painted, packed.
-- Profiles are bent both as blanks and as finished products.

CREATE TEMP TABLE demo_route (nom text, vid text, naimen smallint, marka_like text) ON COMMIT DROP;
INSERT INTO demo_route VALUES
  ('Кляммеры концевые', 'Резка',             1, '%'),
  ('Кляммеры концевые', 'Штамповка',         1, '%'),
  ('Кляммеры концевые', 'Гибка',             0, '%'),
  ('Кляммеры концевые', 'Порошковая краска', 0, '%'),
  ('Кляммеры концевые', 'Упаковка',          0, '%'),
  ('Кляммеры рядовые',  'Резка',             1, '%'),
  ('Кляммеры рядовые',  'Штамповка',         1, '%'),
  ('Кляммеры рядовые',  'Гибка',             0, '%'),
  ('Кляммеры рядовые',  'Порошковая краска', 0, '%'),
  ('Кляммеры рядовые',  'Упаковка',          0, '%'),
  ('Саморезы',          'Штамповка',         1, '%'),
  ('Саморезы',          'Порошковая краска', 0, '%'),
  ('Саморезы',          'Упаковка',          0, '%'),
  ('Кронштейны',        'Резка',             1, '%'),
  ('Кронштейны',        'Штамповка',         1, '%'),
  ('Кронштейны',        'Гибка',             0, '%'),
  ('Кронштейны',        'Сверление',         0, '%'),
  ('Кронштейны',        'Сварка',            0, 'КН-2%'),
  ('Кронштейны',        'Зачистка',          0, '%'),
  ('Кронштейны',        'Порошковая краска', 0, '%'),
  ('Кронштейны',        'Упаковка',          0, '%'),
  ('Профили',           'Резка',             1, '%'),
  ('Профили',           'Гибка',             1, '%'),
  ('Профили',           'Гибка',             0, '%'),
  ('Профили',           'Сверление',         0, '%'),
  ('Профили',           'Порошковая краска', 0, '%'),
  ('Профили',           'Упаковка',          0, '%'),
  ('Уголки',            'Резка',             1, '%'),
  ('Уголки',            'Гибка',             0, '%'),
  ('Уголки',            'Сверление',         0, 'УП%'),
  ('Уголки',            'Зачистка',          0, '%'),
  ('Уголки',            'Порошковая краска', 0, '%'),
  ('Уголки',            'Упаковка',          0, '%'),
  ('Планки',            'Резка',             1, '%'),
  ('Планки',            'Гибка',             0, '%'),
  ('Планки',            'Порошковая краска', 0, '%'),
  ('Планки',            'Упаковка',          0, '%');

-- Piece rates: kopecks below a rouble, steps of 5 kopecks above.
CREATE FUNCTION pg_temp.demo_rate(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN x < 1 THEN greatest(round(x, 2), 0.01) ELSE round(x * 20) / 20 END
$$;

CREATE TEMP TABLE demo_oper ON COMMIT DROP AS
SELECT i.id AS i_id, v.id AS vid, r.naimen, i.marka, r.vid AS vid_name,
       pg_temp.demo_rate(dv.base * di.k * (0.9 + 0.2 * random())::numeric) AS price,
       1 + floor(random() * 3)::integer AS levels
  FROM demo_route r
  JOIN demo_izdel di ON di.nom = r.nom AND di.marka LIKE r.marka_like
  JOIN accounts_dep.izdel i ON i.marka = di.marka
  JOIN demo_vid dv ON dv.vid = r.vid
  JOIN accounts_dep.vid_oper v ON v.vid = r.vid
 ORDER BY di.n, dv.n, r.naimen DESC;

-- ПЛ-100 is a new product whose rates are not set yet, and one deburring job lost
-- its rate: these operations have no rate level and stay out of the operations list.
UPDATE demo_oper SET levels = 0
 WHERE marka = 'ПЛ-100' OR (marka = 'УГ-32х32' AND vid_name = 'Зачистка');

INSERT INTO accounts_dep.oper (i_id, vid, naimen, cena_new)
SELECT i_id, vid, naimen, price FROM demo_oper ORDER BY i_id, vid, naimen DESC;

-- Rate levels go up by 15 % each; the lowest is the rate entered with the operation.
INSERT INTO accounts_dep.norm (o_id, price)
SELECT o.id, pg_temp.demo_rate(d.price * (1 + 0.15 * (lv - 1)))
  FROM demo_oper d
  JOIN accounts_dep.oper o ON o.i_id = d.i_id AND o.vid = d.vid AND o.naimen = d.naimen
  CROSS JOIN LATERAL generate_series(1, d.levels) lv
 ORDER BY o.id, lv;

-- What each department works on: every priced operation of its types, and on the
-- painting line every operation in every colour (1 is primer, the rest RAL numbers).

CREATE TEMP TABLE demo_dept_vid (dept text, vid text) ON COMMIT DROP;
INSERT INTO demo_dept_vid VALUES
  ('Цех штамповки',           'Штамповка'),
  ('Цех штамповки',           'Гибка'),
  ('Заготовительный участок', 'Резка'),
  ('Заготовительный участок', 'Зачистка'),
  ('Механический участок',    'Сверление'),
  ('Механический участок',    'Гибка'),
  ('Механический участок',    'Зачистка'),
  ('Сварочный участок',       'Сварка'),
  ('Сварочный участок',       'Зачистка'),
  ('Цех покраски',            'Порошковая краска'),
  ('Участок упаковки',        'Упаковка');

CREATE TEMP TABLE demo_cand ON COMMIT DROP AS
SELECT dv.dept, o.id AS o_id, o.i_id, col.color, n.price
  FROM demo_dept_vid dv
  JOIN accounts_dep.vid_oper v ON v.vid = dv.vid
  JOIN accounts_dep.oper o ON o.vid = v.id
  JOIN (SELECT o_id, min(price) AS price FROM accounts_dep.norm GROUP BY o_id) n ON n.o_id = o.id
  CROSS JOIN LATERAL (
    SELECT unnest(CASE WHEN v.vid LIKE '%краска%'
                       THEN ARRAY[1, 3005, 3011, 5005, 6005, 7004, 7024, 8017, 9003]
                       ELSE ARRAY[0] END) AS color
  ) col;

-- The period: three months back to today.

CREATE TEMP TABLE demo_day ON COMMIT DROP AS
SELECT d, d - first_day AS dn,
       extract(isodow FROM d) IN (6, 7) AS weekend,
       d = current_date AS today,
       -- weeks counted from a Monday, so the shift teams rotate on Mondays
       (d - DATE '2000-01-03') / 7 AS wk
  FROM (SELECT (current_date - interval '3 months')::date AS first_day) p
  CROSS JOIN LATERAL (SELECT p.first_day + g AS d
                        FROM generate_series(0, current_date - p.first_day) g) days;

-- Three teams rotate weekly through shifts 1, 2 and 3. Weekdays almost everyone
-- comes; on weekends a few, with a duty roster so that no day is empty; today the
-- whole plant works except a few on leave, so every shift of today has records.

CREATE TEMP TABLE demo_grp_main ON COMMIT DROP AS
SELECT w.id AS w_id, w.s_staffpos_hl AS dept, dd.d, dd.dn, dd.weekend, dd.today,
       ((w.id + dd.wk) % 3 + 1)::smallint AS smena,
       random() AS r_att, random() AS r_len, random() AS r_n, random() AS r_ot
  FROM accounts_dep.person w
  CROSS JOIN demo_day dd
 ORDER BY dd.d, w.id;

DELETE FROM demo_grp_main
 WHERE NOT CASE WHEN today   THEN w_id % 10 <> 3
                WHEN weekend THEN r_att < 0.15 OR (w_id + dn) % 17 = 0
                ELSE r_att < 0.86 END;

-- Hours of a worker's shift: mostly 8, sometimes a long 12, sometimes a short day;
-- split over 1 to 5 records.
CREATE TEMP TABLE demo_grp (gid serial, w_id integer, dept text, d date, weekend boolean,
                            today boolean, smena smallint, hours integer, nrec integer) ON COMMIT DROP;

INSERT INTO demo_grp (w_id, dept, d, weekend, today, smena, hours, nrec)
SELECT w_id, dept, d, weekend, today, smena, hours,
       least(hours, CASE WHEN r_n < 0.12 THEN 1 WHEN r_n < 0.42 THEN 2 WHEN r_n < 0.72 THEN 3
                         WHEN r_n < 0.90 THEN 4 ELSE 5 END)
  FROM (SELECT *, CASE WHEN r_len < 0.12 THEN 12
                       WHEN r_len < 0.20 THEN 4 + floor(r_len * 100)::integer % 4
                       ELSE 8 END AS hours
          FROM demo_grp_main) m
 ORDER BY d, smena, w_id;

-- Overtime (shift 4): now and then after a day shift of 8 hours or less on a
-- weekday; today always a few.
INSERT INTO demo_grp (w_id, dept, d, weekend, today, smena, hours, nrec)
SELECT w_id, dept, d, weekend, today, 4, 2 + floor(r_ot * 1000)::integer % 3,
       CASE WHEN r_ot < 0.02 OR (today AND r_ot > 0.5) THEN 2 ELSE 1 END
  FROM (SELECT g.*, r.r_ot, row_number() OVER (PARTITION BY g.d ORDER BY g.w_id) AS rn
          FROM demo_grp g
          JOIN demo_grp_main r USING (w_id, d, smena)
         WHERE g.smena IN (1, 2) AND g.hours <= 8) m
 WHERE (NOT weekend AND r_ot < 0.06) OR (today AND (rn <= 3 OR r_ot < 0.1))
 ORDER BY d, w_id;

-- Each shift of a worker gets distinct (operation, colour) pairs of the worker's
-- department, so the unique key of the records holds; hours are split evenly.
CREATE TEMP TABLE demo_rec ON COMMIT DROP AS
SELECT *,
       hours / nrec + CASE WHEN k <= hours % nrec THEN 1 ELSE 0 END AS h
  FROM (SELECT g.gid, g.w_id, g.d, g.weekend, g.today, g.smena, g.hours, g.nrec,
               c.o_id, c.i_id, c.color, c.price,
               row_number() OVER (PARTITION BY g.gid ORDER BY random()) AS k
          FROM demo_grp g
          JOIN demo_cand c ON c.dept = g.dept) x
 WHERE k <= nrec;

-- Output per hour goes down as the rate goes up (about 300 roubles an hour),
-- capped for the cheapest jobs; large counts are rounded to tens.
INSERT INTO accounts_dep.smena
  (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod,
   prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT d, smena, w_id, i_id, o_id,
       round(price::numeric * CASE WHEN weekend THEN 2 ELSE 1 END
                            * CASE smena WHEN 3 THEN 1.2 WHEN 4 THEN 1.5 ELSE 1 END, 4),
       kol, brak, color, h, ok, d::timestamp,
       0, 0, 0, 0, 0, 0
  FROM (SELECT r.*, q.kol,
               CASE WHEN random() < 0.1 THEN least(q.kol, 1 + floor(random() * 6)::integer) ELSE 0 END AS brak,
               CASE WHEN r.today THEN CASE WHEN random() < 0.85 THEN 'no' ELSE 'ok' END
                    WHEN r.d >= current_date - 2 THEN
                         CASE WHEN random() < 0.5 THEN 'no' WHEN random() < 0.8 THEN 'ok' ELSE 'да' END
                    ELSE CASE WHEN random() < 0.03 THEN 'no' WHEN random() < 0.8 THEN 'ok' ELSE 'да' END
               END AS ok
          FROM demo_rec r
          CROSS JOIN LATERAL (
            SELECT CASE WHEN raw > 200 THEN round(raw / 10) * 10 ELSE greatest(round(raw), 1) END::integer AS kol
              FROM (SELECT r.h * least(300 / r.price, 1500) * (0.75 + 0.5 * random()) AS raw) z
          ) q) s
 ORDER BY s.d, s.smena, s.w_id, s.k;

-- The timesheet: per worker, shift and month the hours of each day.
INSERT INTO accounts_dep.h_tabel
  (w_id, smena, month, year,
   d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16,
   d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28, d29, d30, d31)
SELECT w_id, smena, m, y,
       coalesce(sum(time) FILTER (WHERE dd = 1), 0),  coalesce(sum(time) FILTER (WHERE dd = 2), 0),
       coalesce(sum(time) FILTER (WHERE dd = 3), 0),  coalesce(sum(time) FILTER (WHERE dd = 4), 0),
       coalesce(sum(time) FILTER (WHERE dd = 5), 0),  coalesce(sum(time) FILTER (WHERE dd = 6), 0),
       coalesce(sum(time) FILTER (WHERE dd = 7), 0),  coalesce(sum(time) FILTER (WHERE dd = 8), 0),
       coalesce(sum(time) FILTER (WHERE dd = 9), 0),  coalesce(sum(time) FILTER (WHERE dd = 10), 0),
       coalesce(sum(time) FILTER (WHERE dd = 11), 0), coalesce(sum(time) FILTER (WHERE dd = 12), 0),
       coalesce(sum(time) FILTER (WHERE dd = 13), 0), coalesce(sum(time) FILTER (WHERE dd = 14), 0),
       coalesce(sum(time) FILTER (WHERE dd = 15), 0), coalesce(sum(time) FILTER (WHERE dd = 16), 0),
       coalesce(sum(time) FILTER (WHERE dd = 17), 0), coalesce(sum(time) FILTER (WHERE dd = 18), 0),
       coalesce(sum(time) FILTER (WHERE dd = 19), 0), coalesce(sum(time) FILTER (WHERE dd = 20), 0),
       coalesce(sum(time) FILTER (WHERE dd = 21), 0), coalesce(sum(time) FILTER (WHERE dd = 22), 0),
       coalesce(sum(time) FILTER (WHERE dd = 23), 0), coalesce(sum(time) FILTER (WHERE dd = 24), 0),
       coalesce(sum(time) FILTER (WHERE dd = 25), 0), coalesce(sum(time) FILTER (WHERE dd = 26), 0),
       coalesce(sum(time) FILTER (WHERE dd = 27), 0), coalesce(sum(time) FILTER (WHERE dd = 28), 0),
       coalesce(sum(time) FILTER (WHERE dd = 29), 0), coalesce(sum(time) FILTER (WHERE dd = 30), 0),
       coalesce(sum(time) FILTER (WHERE dd = 31), 0)
  FROM (SELECT w_id, smena, time,
               extract(day FROM data)::integer AS dd,
               extract(month FROM data)::smallint AS m,
               extract(year FROM data)::smallint AS y
          FROM accounts_dep.smena) s
 GROUP BY w_id, smena, y, m
 ORDER BY y, m, smena, w_id;

COMMIT;
