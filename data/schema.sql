-- Табель database objects. Safe to run again on a database that already has them.

CREATE SCHEMA IF NOT EXISTS accounts_dep;
CREATE SCHEMA IF NOT EXISTS cmn_contractor;
CREATE SCHEMA IF NOT EXISTS hrms_staffpos;
CREATE SCHEMA IF NOT EXISTS cmn_department;
CREATE SCHEMA IF NOT EXISTS adm_role;

-- The ERP keeps employee codes as text and casts them with its integer domain.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace
                 WHERE t.typname = 't_integer' AND n.nspname = 'public') THEN
    CREATE DOMAIN public.t_integer AS integer;
  END IF;
END
$$;

-- Stand-ins for the ERP tables the application reads.
CREATE TABLE IF NOT EXISTS cmn_contractor.person (
  id        bigserial PRIMARY KEY,
  s_code    varchar(254) NOT NULL,
  s_caption varchar(254)
);
CREATE UNIQUE INDEX IF NOT EXISTS person_s_code_uq ON cmn_contractor.person (s_code);

CREATE TABLE IF NOT EXISTS cmn_department.department (
  id            numeric(15) PRIMARY KEY,
  id_branch     numeric(15),
  s_code        varchar(254),
  s_caption     varchar(254),
  s_description varchar(4000),
  id_parent     numeric(15)
);

CREATE TABLE IF NOT EXISTS hrms_staffpos.staffpos (
  id            numeric(15) PRIMARY KEY,
  id_department numeric(15),
  s_code        varchar(254),
  s_caption     varchar(254),
  d_begin       date,
  d_end         date,
  s_description varchar(4000)
);

CREATE TABLE IF NOT EXISTS adm_role.roles (
  id        numeric(15) PRIMARY KEY,
  s_name    varchar(30),
  s_caption varchar(254),
  d_begin   date,
  d_end     date,
  b_active  boolean
);

-- Products, operation types, operations and their rate levels.
CREATE TABLE IF NOT EXISTS accounts_dep.izdel (
  id    serial PRIMARY KEY,
  marka varchar(50) NOT NULL,
  nom   varchar(100),
  massa double precision
);
CREATE UNIQUE INDEX IF NOT EXISTS izdel_marka_uq ON accounts_dep.izdel (upper(marka));

CREATE TABLE IF NOT EXISTS accounts_dep.vid_oper (
  id  serial PRIMARY KEY,
  vid varchar(50) NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS vid_oper_vid_uq ON accounts_dep.vid_oper (upper(vid));

CREATE TABLE IF NOT EXISTS accounts_dep.oper (
  id       serial PRIMARY KEY,
  i_id     integer NOT NULL,
  vid      integer NOT NULL,
  naimen   smallint NOT NULL DEFAULT 0,
  cena_new double precision
);
CREATE UNIQUE INDEX IF NOT EXISTS oper_vid_naimen_izdel_uq ON accounts_dep.oper (vid, naimen, i_id);

CREATE TABLE IF NOT EXISTS accounts_dep.norm (
  o_id  integer NOT NULL,
  price double precision NOT NULL
);
CREATE INDEX IF NOT EXISTS norm_o_id_idx ON accounts_dep.norm (o_id);

-- Workers. Every worker is also an ERP person whose code is the worker's id, because
-- the journal, the timesheet and the reports take the name from the ERP person.
CREATE TABLE IF NOT EXISTS accounts_dep.person (
  id            serial PRIMARY KEY,
  fio           varchar(254) NOT NULL,
  s_staffpos_hl varchar(254)
);

CREATE OR REPLACE FUNCTION accounts_dep.person_sync_erp() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO cmn_contractor.person (s_code, s_caption) VALUES (NEW.id::text, NEW.fio)
      ON CONFLICT (s_code) DO UPDATE SET s_caption = EXCLUDED.s_caption;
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
$$;

DROP TRIGGER IF EXISTS person_sync_erp ON accounts_dep.person;
CREATE TRIGGER person_sync_erp AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.person
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.person_sync_erp();

-- Shift records.
CREATE TABLE IF NOT EXISTS accounts_dep.smena (
  id            serial PRIMARY KEY,
  data          date NOT NULL,
  smena         smallint NOT NULL,
  w_id          integer NOT NULL,
  i_id          integer NOT NULL,
  o_id          integer NOT NULL,
  cena          double precision,
  kol_vo        integer NOT NULL DEFAULT 0,
  brak          smallint NOT NULL DEFAULT 0,
  color         integer NOT NULL DEFAULT 0,
  time          integer NOT NULL DEFAULT 0,
  ok            varchar(2),
  vvod          timestamp,
  prize         double precision DEFAULT 0,
  id_doc        numeric(15, 0) DEFAULT 0,
  id_doc_item   numeric(15, 0) DEFAULT 0,
  f_gds_qty_use double precision DEFAULT 0,
  id_gds_use    numeric(15, 0) DEFAULT 0,
  id_cons_use   numeric(15, 0) DEFAULT 0
);
CREATE INDEX IF NOT EXISTS smena_data_smena_idx ON accounts_dep.smena (data, smena);
CREATE INDEX IF NOT EXISTS smena_worker_idx ON accounts_dep.smena (w_id, smena, data);
CREATE UNIQUE INDEX IF NOT EXISTS smena_record_uq
  ON accounts_dep.smena (w_id, o_id, i_id, data, smena, color);

-- Monthly hours timesheet: one row per worker, shift and month.
CREATE TABLE IF NOT EXISTS accounts_dep.h_tabel (
  id    serial PRIMARY KEY,
  w_id  integer NOT NULL,
  smena smallint NOT NULL,
  month smallint NOT NULL,
  year  smallint NOT NULL,
  d1  smallint DEFAULT 0, d2  smallint DEFAULT 0, d3  smallint DEFAULT 0, d4  smallint DEFAULT 0,
  d5  smallint DEFAULT 0, d6  smallint DEFAULT 0, d7  smallint DEFAULT 0, d8  smallint DEFAULT 0,
  d9  smallint DEFAULT 0, d10 smallint DEFAULT 0, d11 smallint DEFAULT 0, d12 smallint DEFAULT 0,
  d13 smallint DEFAULT 0, d14 smallint DEFAULT 0, d15 smallint DEFAULT 0, d16 smallint DEFAULT 0,
  d17 smallint DEFAULT 0, d18 smallint DEFAULT 0, d19 smallint DEFAULT 0, d20 smallint DEFAULT 0,
  d21 smallint DEFAULT 0, d22 smallint DEFAULT 0, d23 smallint DEFAULT 0, d24 smallint DEFAULT 0,
  d25 smallint DEFAULT 0, d26 smallint DEFAULT 0, d27 smallint DEFAULT 0, d28 smallint DEFAULT 0,
  d29 smallint DEFAULT 0, d30 smallint DEFAULT 0, d31 smallint DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS h_tabel_cell_uq ON accounts_dep.h_tabel (w_id, smena, month, year);
-- The timesheet window, its printout and the month rebuild read a month of all workers.
CREATE INDEX IF NOT EXISTS h_tabel_month_idx ON accounts_dep.h_tabel (year, month, smena);

-- Build stamp of the newest program that has connected.
CREATE TABLE IF NOT EXISTS accounts_dep.ver (
  d integer,
  t integer
);

-- Foreign keys between the application's own tables, so that a deletion racing a save
-- on another workstation cannot leave records that point nowhere. The data module maps
-- these names to its messages. Rate levels go with their operation; everything else
-- that is still named by a record cannot be deleted.
-- Each key is added only when missing. A database that already holds rows pointing
-- nowhere still gets the key for new rows (NOT VALID) and a warning naming it; a later
-- run validates it once those rows are gone.
DO $$
DECLARE
  fk record;
BEGIN
  FOR fk IN SELECT * FROM (VALUES
      ('smena_w_id_fk',   'accounts_dep.smena',   'w_id', 'accounts_dep.person',   ''),
      ('smena_i_id_fk',   'accounts_dep.smena',   'i_id', 'accounts_dep.izdel',    ''),
      ('smena_o_id_fk',   'accounts_dep.smena',   'o_id', 'accounts_dep.oper',     ''),
      ('oper_i_id_fk',    'accounts_dep.oper',    'i_id', 'accounts_dep.izdel',    ''),
      ('oper_vid_fk',     'accounts_dep.oper',    'vid',  'accounts_dep.vid_oper', ''),
      ('norm_o_id_fk',    'accounts_dep.norm',    'o_id', 'accounts_dep.oper',     'ON DELETE CASCADE'),
      ('h_tabel_w_id_fk', 'accounts_dep.h_tabel', 'w_id', 'accounts_dep.person',   '')
    ) AS k(name, tbl, col, ref, on_delete)
  LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                    WHERE conname = fk.name AND conrelid = fk.tbl::regclass) THEN
      EXECUTE format('ALTER TABLE %s ADD CONSTRAINT %I FOREIGN KEY (%I) REFERENCES %s (id) %s NOT VALID',
                     fk.tbl, fk.name, fk.col, fk.ref, fk.on_delete);
    END IF;
    IF EXISTS (SELECT 1 FROM pg_constraint
                WHERE conname = fk.name AND conrelid = fk.tbl::regclass AND NOT convalidated) THEN
      BEGIN
        EXECUTE format('ALTER TABLE %s VALIDATE CONSTRAINT %I', fk.tbl, fk.name);
      EXCEPTION WHEN foreign_key_violation THEN
        RAISE WARNING '% holds rows whose % names no row of %; the key guards new rows only',
                      fk.tbl, fk.col, fk.ref;
      END;
    END IF;
  END LOOP;
END
$$;

-- The keys' checks when an operation or a product is deleted look records up by these.
CREATE INDEX IF NOT EXISTS smena_o_id_idx ON accounts_dep.smena (o_id);
CREATE INDEX IF NOT EXISTS smena_i_id_idx ON accounts_dep.smena (i_id);
