-- Stand-ins for the ERP of a plant, for the demo and test databases only: the four
-- ERP tables the program reads and the ERP's integer domain. A plant's database has
-- the real ones and never runs this. The program's own objects come afterwards from
-- `tabel-db upgrade` (dbtool/), the same step a plant's database goes through.
-- Safe to run again on a database that already has them.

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
