#include "ferrow/headoffice/schema.h"

#include <string>

namespace ferrow::headoffice {
namespace {

// Any fixed number: the key of the advisory lock that serialises migrations.
constexpr const char* kLockStatement = "SELECT pg_advisory_xact_lock(7514017)";

constexpr const char* kBootstrap = R"sql(
CREATE SCHEMA IF NOT EXISTS ferrow;
CREATE TABLE IF NOT EXISTS ferrow.migrations (
  version integer PRIMARY KEY,
  description text NOT NULL,
  applied_at timestamptz NOT NULL DEFAULT now()
);
)sql";

// The tables: one row per site, every journal event once, the latest snapshot of each site's
// employees and zone names.
constexpr const char* kTables = R"sql(
CREATE TABLE ferrow.sites (
  site text PRIMARY KEY,
  snapshot_at timestamptz
);
CREATE TABLE ferrow.journal_events (
  site text NOT NULL,
  journal text NOT NULL,
  seq bigint NOT NULL CHECK (seq > 0),
  at timestamptz NOT NULL,
  local_at timestamp NOT NULL,
  by text NOT NULL,
  event text NOT NULL,
  number text,
  record integer,
  body jsonb NOT NULL,
  line text NOT NULL,
  hash text NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (site, journal, seq)
);
CREATE TABLE ferrow.employees (
  site text NOT NULL REFERENCES ferrow.sites,
  record integer NOT NULL,
  number text NOT NULL,
  first_name text NOT NULL,
  last_name text NOT NULL,
  zones integer[] NOT NULL,
  clocked_in boolean NOT NULL,
  PRIMARY KEY (site, record)
);
CREATE TABLE ferrow.zones (
  site text NOT NULL REFERENCES ferrow.sites,
  zone integer NOT NULL CHECK (zone BETWEEN 1 AND 10),
  name text NOT NULL,
  PRIMARY KEY (site, zone)
);
)sql";

// The views a head office reads. A clock-out event files its pair under the station's work day,
// `day`: a day number of a year without leap days (February 29 and March 1 are both 60), which
// is the clock-out's own day or, before 05:00, the day before. Its real date is the latest date
// up to the clock-out's local date with that number (a supervisor's clock-out may file a day
// further back). The moment of the clock-out is on the day after the work day when its hour is
// below 5; the clock-in is the shift's length before it. A clock-out whose change failed (a
// `failed` event naming its seq in the same file) filed nothing.
constexpr const char* kViews = R"sql(
CREATE FUNCTION ferrow.day_number(d date) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  CASE WHEN extract(month FROM d) <= 2 THEN extract(doy FROM d)::integer
       ELSE extract(doy FROM d)::integer
            - CASE WHEN extract(doy FROM make_date(extract(year FROM d)::integer, 12, 31)) = 366
                   THEN 1 ELSE 0 END
  END;

CREATE FUNCTION ferrow.date_of_day(year integer, day integer) RETURNS date
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  CASE WHEN day <= 59 THEN make_date(year, 1, 1) + (day - 1)
       ELSE make_date(year, 3, 1) + (day - 60) END;

CREATE FUNCTION ferrow.work_day_date(local_at timestamp, day integer) RETURNS date
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  CASE WHEN ferrow.day_number(local_at::date) = day THEN local_at::date
       WHEN ferrow.day_number(local_at::date - 1) = day THEN local_at::date - 1
       WHEN ferrow.date_of_day(extract(year FROM local_at)::integer, day) <= local_at::date
         THEN ferrow.date_of_day(extract(year FROM local_at)::integer, day)
       ELSE ferrow.date_of_day(extract(year FROM local_at)::integer - 1, day) END;

CREATE VIEW ferrow.employee_names AS
  SELECT DISTINCT ON (site, number) site, number, first_name, last_name,
         trim(first_name || ' ' || last_name) AS name
  FROM ferrow.employees
  ORDER BY site, number, record;

CREATE VIEW ferrow.events AS
  SELECT e.site, e.journal, e.seq, e.at, e.local_at, e.by, e.event, e.number, n.name,
         e.record, e.body ->> 'reason' AS reason, e.body
  FROM ferrow.journal_events e
  LEFT JOIN ferrow.employee_names n USING (site, number)
  WHERE NOT EXISTS (
    SELECT 1 FROM ferrow.journal_events f
    WHERE f.site = e.site AND f.journal = e.journal AND f.event = 'failed'
      AND (f.body ->> 'of')::bigint = e.seq);

CREATE VIEW ferrow.punch_pairs AS
  WITH pairs AS (
    SELECT site, journal, seq, number, name,
           ferrow.work_day_date(local_at, (body ->> 'day')::integer) AS work_day,
           (body -> 'in' ->> 'hour')::integer * 100
             + (body -> 'in' ->> 'hundredths')::integer AS in_reading,
           (body -> 'out' ->> 'hour')::integer * 100
             + (body -> 'out' ->> 'hundredths')::integer AS out_reading,
           (body ->> 'zone')::integer AS zone,
           (body ->> 'slot')::integer AS slot
    FROM ferrow.events
    WHERE event = 'clock-out'),
  lengths AS (
    SELECT *, (out_reading - in_reading + 2400) % 2400 AS hundredths,
           work_day + (out_reading / 100) * interval '1 hour'
             + (out_reading % 100) * interval '36 seconds'
             + CASE WHEN out_reading < 500 THEN interval '1 day' ELSE interval '0' END
             AS clock_out
    FROM pairs)
  SELECT l.site, l.number, l.name, l.work_day,
         l.clock_out - l.hundredths * interval '36 seconds' AS clock_in, l.clock_out,
         l.zone, z.name AS zone_name, (l.hundredths / 100.0)::numeric(6, 2) AS hours,
         l.hundredths, l.journal, l.seq, l.slot
  FROM lengths l
  LEFT JOIN ferrow.zones z ON z.site = l.site AND z.zone = l.zone;

CREATE VIEW ferrow.hours_by_day AS
  SELECT site, number, min(name) AS name, work_day,
         (sum(hundredths) / 100.0)::numeric(8, 2) AS hours, sum(hundredths) AS hundredths
  FROM ferrow.punch_pairs
  GROUP BY site, number, work_day;

CREATE VIEW ferrow.hours_by_week AS
  SELECT site, number, min(name) AS name,
         extract(isoyear FROM work_day)::integer AS iso_year,
         extract(week FROM work_day)::integer AS iso_week,
         date_trunc('week', work_day)::date AS week_start,
         (sum(hundredths) / 100.0)::numeric(8, 2) AS hours, sum(hundredths) AS hundredths
  FROM ferrow.punch_pairs
  GROUP BY site, number, iso_year, iso_week, week_start;
)sql";

// The events a `failed` event names, found by index: the views leave them out, and a plan that
// compared every event with every failed one (stale statistics after a large sync) would take
// minutes over a million events.
constexpr const char* kFailedIndex = R"sql(
CREATE INDEX journal_events_failed ON ferrow.journal_events
  (site, journal, ((body ->> 'of')::bigint)) WHERE event = 'failed';
)sql";

// Two names that differ only in case are one site: the second is refused.
constexpr const char* kSiteNamesWithoutCase = R"sql(
CREATE UNIQUE INDEX sites_name_without_case ON ferrow.sites (lower(site));
)sql";

// The roles every head office has (cluster-wide, so made once per server): `ferrow_owner` owns
// the schema and every object in it and signs in as no one; `ferrow_site` is what a site's
// login role is granted by add-site; `ferrow_office` reads every site. Made by the head
// office's administrator, who becomes a member of the owner so as to create its objects.
constexpr const char* kRoles = R"sql(
DO $roles$
DECLARE
  r text;
BEGIN
  FOREACH r IN ARRAY ARRAY['ferrow_owner', 'ferrow_site', 'ferrow_office'] LOOP
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = r) THEN
      BEGIN
        EXECUTE format('CREATE ROLE %I NOLOGIN', r);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;  -- made meanwhile by an init in another database of the server
      END;
    END IF;
  END LOOP;
  IF NOT (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN
    EXECUTE format('GRANT ferrow_owner TO %I', current_user);
  END IF;
  EXECUTE format('GRANT CREATE ON DATABASE %I TO ferrow_owner', current_database());
END
$roles$;
)sql";

// A schema made by an earlier version belongs to the site that synced first: everything in it
// passes to the owner role.
constexpr const char* kTakeOver = R"sql(
DO $take_over$
DECLARE
  r record;
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_namespace WHERE nspname = 'ferrow') THEN
    RETURN;
  END IF;
  ALTER SCHEMA ferrow OWNER TO ferrow_owner;
  FOR r IN SELECT c.relname, c.relkind FROM pg_catalog.pg_class c
           JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
           WHERE n.nspname = 'ferrow' AND c.relkind IN ('r', 'v', 'S', 'p')
             AND c.relowner <> 'ferrow_owner'::regrole LOOP
    EXECUTE format('ALTER %s ferrow.%I OWNER TO ferrow_owner',
                   CASE r.relkind WHEN 'v' THEN 'VIEW' WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END,
                   r.relname);
  END LOOP;
  FOR r IN SELECT p.oid::regprocedure AS f FROM pg_catalog.pg_proc p
           JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
           WHERE n.nspname = 'ferrow' AND p.proowner <> 'ferrow_owner'::regrole LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO ferrow_owner', r.f);
  END LOOP;
END
$take_over$;
)sql";

// Each site writes only its own rows, and only new ones. A site is bound to the login role that
// syncs it (`login_role`); the server's session user is that role, and no one but a superuser
// can make it another. A site's role reads its own rows and adds events, naming only the site,
// file, seq and line: every other column is taken from the line by a trigger, as is the time
// it arrived, so that what the views read is the line as the station wrote it. Nothing is
// granted to change or remove a row; the snapshot is replaced through a function that checks
// the caller's site. The office role reads everything. The views read the tables as their
// reader, so that these rules hold through them.
constexpr const char* kSiteRoles = R"sql(
ALTER TABLE ferrow.sites ADD COLUMN login_role text;

CREATE FUNCTION ferrow.event_from_line() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
  j jsonb := NEW.line::jsonb;
BEGIN
  NEW.seq := (j ->> 'seq')::bigint;
  NEW.at := (j ->> 'at')::timestamptz;
  NEW.local_at := left(j ->> 'at', 19)::timestamp;
  NEW.by := j ->> 'by';
  NEW.event := j ->> 'event';
  NEW.number := j ->> 'number';
  NEW.record := (j ->> 'record')::integer;
  NEW.body := j;
  NEW.hash := j ->> 'hash';
  IF TG_OP = 'INSERT' THEN
    NEW.received_at := now();
  END IF;
  RETURN NEW;
END
$fn$;
CREATE TRIGGER journal_events_from_line BEFORE INSERT OR UPDATE ON ferrow.journal_events
  FOR EACH ROW EXECUTE FUNCTION ferrow.event_from_line();

CREATE FUNCTION ferrow.replace_snapshot(p_site text, p_records integer[], p_numbers text[],
    p_first_names text[], p_last_names text[], p_zones text[], p_clocked_in boolean[],
    p_zone_names text[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
  -- One snapshot at a time per site: the lock of the site's row.
  PERFORM 1 FROM ferrow.sites WHERE site = p_site AND login_role = session_user
    FOR NO KEY UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'site "%" is not bound to role "%"', p_site, session_user
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  DELETE FROM ferrow.employees WHERE site = p_site;
  INSERT INTO ferrow.employees (site, record, number, first_name, last_name, zones, clocked_in)
  SELECT p_site, r, n, f, l, coalesce(string_to_array(nullif(z, ''), ',')::integer[], '{}'), c
  FROM unnest(p_records, p_numbers, p_first_names, p_last_names, p_zones, p_clocked_in)
    AS u(r, n, f, l, z, c);
  DELETE FROM ferrow.zones WHERE site = p_site;
  INSERT INTO ferrow.zones (site, zone, name)
  SELECT p_site, z, name FROM unnest(p_zone_names) WITH ORDINALITY AS u(name, z);
  UPDATE ferrow.sites SET snapshot_at = now() WHERE site = p_site;
END
$fn$;

REVOKE ALL ON ALL TABLES IN SCHEMA ferrow FROM PUBLIC;
REVOKE ALL ON FUNCTION ferrow.replace_snapshot FROM PUBLIC;
REVOKE ALL ON FUNCTION ferrow.event_from_line FROM PUBLIC;
GRANT USAGE ON SCHEMA ferrow TO ferrow_site, ferrow_office;
GRANT SELECT ON ALL TABLES IN SCHEMA ferrow TO ferrow_site, ferrow_office;
GRANT INSERT (site, journal, seq, line) ON ferrow.journal_events TO ferrow_site;
GRANT EXECUTE ON FUNCTION ferrow.replace_snapshot TO ferrow_site;

ALTER VIEW ferrow.employee_names SET (security_invoker = true);
ALTER VIEW ferrow.events SET (security_invoker = true);
ALTER VIEW ferrow.punch_pairs SET (security_invoker = true);
ALTER VIEW ferrow.hours_by_day SET (security_invoker = true);
ALTER VIEW ferrow.hours_by_week SET (security_invoker = true);

ALTER TABLE ferrow.migrations ENABLE ROW LEVEL SECURITY;
ALTER TABLE ferrow.sites ENABLE ROW LEVEL SECURITY;
ALTER TABLE ferrow.journal_events ENABLE ROW LEVEL SECURITY;
ALTER TABLE ferrow.employees ENABLE ROW LEVEL SECURITY;
ALTER TABLE ferrow.zones ENABLE ROW LEVEL SECURITY;

CREATE POLICY everyone_reads ON ferrow.migrations FOR SELECT TO ferrow_site, ferrow_office
  USING (true);
CREATE POLICY office_reads ON ferrow.sites FOR SELECT TO ferrow_office USING (true);
CREATE POLICY site_reads_own ON ferrow.sites FOR SELECT TO ferrow_site
  USING (login_role = session_user);
CREATE POLICY office_reads ON ferrow.journal_events FOR SELECT TO ferrow_office USING (true);
CREATE POLICY site_reads_own ON ferrow.journal_events FOR SELECT TO ferrow_site
  USING (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
CREATE POLICY site_adds_own ON ferrow.journal_events FOR INSERT TO ferrow_site
  WITH CHECK (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
CREATE POLICY office_reads ON ferrow.employees FOR SELECT TO ferrow_office USING (true);
CREATE POLICY site_reads_own ON ferrow.employees FOR SELECT TO ferrow_site
  USING (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
CREATE POLICY office_reads ON ferrow.zones FOR SELECT TO ferrow_office USING (true);
CREATE POLICY site_reads_own ON ferrow.zones FOR SELECT TO ferrow_site
  USING (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
)sql";

// A line the server cannot read as an event (a `\u0000`, which jsonb refuses, or nesting
// deeper than its stack allows) is kept as it is, with the server's reason, so that the lines
// after it in its file still arrive and the head office sees what it could not read. The
// reason is the server's own: a site cannot set a line aside that reads as an event.
constexpr const char* kQuarantine = R"sql(
CREATE FUNCTION ferrow.line_refusal(line text) RETURNS text
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
  j jsonb;
  detail text;
BEGIN
  j := line::jsonb;
  PERFORM (j ->> 'seq')::bigint, (j ->> 'at')::timestamptz, left(j ->> 'at', 19)::timestamp,
          (j ->> 'record')::integer;
  IF j ->> 'hash' IS NULL THEN
    RETURN 'no hash';
  END IF;
  RETURN NULL;
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS detail = PG_EXCEPTION_DETAIL;
  RETURN SQLERRM || coalesce(nullif(': ' || detail, ': '), '');
END
$fn$;

CREATE TABLE ferrow.quarantined_lines (
  site text NOT NULL,
  journal text NOT NULL,
  seq bigint NOT NULL CHECK (seq > 0),
  line text NOT NULL,
  reason text NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (site, journal, seq)
);

CREATE FUNCTION ferrow.refusal_of_line() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
  NEW.reason := ferrow.line_refusal(NEW.line);
  IF NEW.reason IS NULL THEN
    RAISE EXCEPTION 'line % of % reads as an event: it is not set aside', NEW.seq, NEW.journal
      USING ERRCODE = 'check_violation';
  END IF;
  IF TG_OP = 'INSERT' THEN
    NEW.received_at := now();
  END IF;
  RETURN NEW;
END
$fn$;
CREATE TRIGGER quarantined_lines_refusal BEFORE INSERT OR UPDATE ON ferrow.quarantined_lines
  FOR EACH ROW EXECUTE FUNCTION ferrow.refusal_of_line();

REVOKE ALL ON ferrow.quarantined_lines FROM PUBLIC;
GRANT SELECT ON ferrow.quarantined_lines TO ferrow_site, ferrow_office;
GRANT INSERT (site, journal, seq, line) ON ferrow.quarantined_lines TO ferrow_site;
ALTER TABLE ferrow.quarantined_lines ENABLE ROW LEVEL SECURITY;
CREATE POLICY office_reads ON ferrow.quarantined_lines FOR SELECT TO ferrow_office USING (true);
CREATE POLICY site_reads_own ON ferrow.quarantined_lines FOR SELECT TO ferrow_site
  USING (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
CREATE POLICY site_adds_own ON ferrow.quarantined_lines FOR INSERT TO ferrow_site
  WITH CHECK (site IN (SELECT s.site FROM ferrow.sites s WHERE s.login_role = session_user));
)sql";

// The head office as the witness of when each event arrived. `late_events`: an event whose `at`
// is earlier than the last event of its file received before it (a sync before), or further
// behind its arrival than the head office's `max_clock_skew` (a clock set back, or a backlog
// sent after an outage: the head office cannot tell them apart, so it shows both).
constexpr const char* kLateEvents = R"sql(
CREATE TABLE ferrow.settings (
  one boolean PRIMARY KEY DEFAULT true CHECK (one),
  max_clock_skew interval NOT NULL DEFAULT interval '10 minutes'
);
INSERT INTO ferrow.settings DEFAULT VALUES;
REVOKE ALL ON ferrow.settings FROM PUBLIC;
GRANT SELECT ON ferrow.settings TO ferrow_site, ferrow_office;
ALTER TABLE ferrow.settings ENABLE ROW LEVEL SECURITY;
CREATE POLICY everyone_reads ON ferrow.settings FOR SELECT TO ferrow_site, ferrow_office
  USING (true);

CREATE INDEX journal_events_arrivals ON ferrow.journal_events (site, journal, received_at);

CREATE VIEW ferrow.late_events WITH (security_invoker = true) AS
  WITH arrivals AS (
    SELECT site, journal, received_at, min(seq) AS first_seq
    FROM ferrow.journal_events
    GROUP BY site, journal, received_at),
  before AS (
    SELECT a.site, a.journal, a.received_at, p.seq AS previous_seq, p.at AS previous_at
    FROM arrivals a
    JOIN ferrow.journal_events p
      ON p.site = a.site AND p.journal = a.journal AND p.seq = a.first_seq - 1)
  SELECT e.site, e.journal, e.seq, e.at, e.received_at, e.by, e.event, e.number,
         CASE WHEN e.at < b.previous_at THEN 'earlier than an event received before it'
              ELSE 'behind its arrival by more than the head office''s max_clock_skew' END
           AS why,
         b.previous_seq, b.previous_at, e.received_at - e.at AS behind
  FROM ferrow.journal_events e
  LEFT JOIN before b USING (site, journal, received_at)
  -- The allowance read once (a join with its table would count its rows into every plan).
  WHERE e.at < b.previous_at
     OR e.received_at - e.at > (SELECT s.max_clock_skew FROM ferrow.settings s);
GRANT SELECT ON ferrow.late_events TO ferrow_site, ferrow_office;
)sql";

// A punch's time as the station stamped it: the minute m whose hundredths, int(m x 1.667), the
// record stores (the nearest minute for hundredths no station writes), as the site shows it.
// Turned back into time by the hundredth (36 seconds) a punch at 08:19 would show as 08:18:36.
constexpr const char* kStampedMinutes = R"sql(
CREATE FUNCTION ferrow.stamped_minute(hundredths integer) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  least(CASE WHEN floor(ceil(hundredths / 1.667) * 1.667) = hundredths
             THEN ceil(hundredths / 1.667) ELSE round(hundredths * 0.6) END, 59)::integer;

CREATE OR REPLACE VIEW ferrow.punch_pairs AS
  WITH pairs AS (
    SELECT site, journal, seq, number, name,
           ferrow.work_day_date(local_at, (body ->> 'day')::integer) AS work_day,
           (body -> 'in' ->> 'hour')::integer * 100
             + (body -> 'in' ->> 'hundredths')::integer AS in_reading,
           (body -> 'out' ->> 'hour')::integer * 100
             + (body -> 'out' ->> 'hundredths')::integer AS out_reading,
           (body ->> 'zone')::integer AS zone,
           (body ->> 'slot')::integer AS slot
    FROM ferrow.events
    WHERE event = 'clock-out'),
  lengths AS (
    SELECT *, (out_reading - in_reading + 2400) % 2400 AS hundredths,
           (out_reading / 100) * 60 + ferrow.stamped_minute(out_reading % 100) AS out_minute,
           (in_reading / 100) * 60 + ferrow.stamped_minute(in_reading % 100) AS in_minute
    FROM pairs),
  moments AS (
    SELECT *, work_day + out_minute * interval '1 minute'
                + CASE WHEN out_reading < 500 THEN interval '1 day' ELSE interval '0' END
                AS clock_out
    FROM lengths)
  SELECT l.site, l.number, l.name, l.work_day,
         l.clock_out - ((l.out_minute - l.in_minute + 1440) % 1440) * interval '1 minute'
           AS clock_in,
         l.clock_out, l.zone, z.name AS zone_name, (l.hundredths / 100.0)::numeric(6, 2) AS hours,
         l.hundredths, l.journal, l.seq, l.slot
  FROM moments l
  LEFT JOIN ferrow.zones z ON z.site = l.site AND z.zone = l.zone;
ALTER VIEW ferrow.punch_pairs SET (security_invoker = true);
)sql";

// The names of employees no longer in the snapshot (removed) for their old pairs: from the
// latest remove (or add) event of the number, which holds the names the record had; `removed`
// says which names these are.
constexpr const char* kFormerNames = R"sql(
CREATE INDEX journal_events_names ON ferrow.journal_events (site, number, at)
  WHERE event = 'remove' OR event = 'add';

CREATE OR REPLACE VIEW ferrow.employee_names AS
  WITH now_employed AS (
    SELECT DISTINCT ON (site, number) site, number, first_name, last_name
    FROM ferrow.employees
    ORDER BY site, number, record),
  former AS (
    SELECT DISTINCT ON (e.site, e.number) e.site, e.number, e.body ->> 'first' AS first_name,
           e.body ->> 'last' AS last_name
    FROM ferrow.journal_events e
    WHERE (e.event = 'remove' OR e.event = 'add') AND e.number IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM ferrow.employees c
                      WHERE c.site = e.site AND c.number = e.number)
    ORDER BY e.site, e.number, e.at DESC, e.journal DESC, e.seq DESC)
  SELECT site, number, first_name, last_name, trim(first_name || ' ' || last_name) AS name,
         false AS removed
  FROM now_employed
  UNION ALL
  SELECT site, number, first_name, last_name, trim(first_name || ' ' || last_name), true
  FROM former;
ALTER VIEW ferrow.employee_names SET (security_invoker = true);
)sql";

// A supervisor's shift corrections. Each slot (employee number, work day number and slot) holds
// the entries the events filed into it in time order: a clock-out or shift-add files a pair, a
// shift-change files its new pair in place of the entry before it, a shift-delete frees the slot
// of it. A pair stands unless the next entry of its slot that did not fail is a change or a
// delete; a journal's beginning (journal-start, demo) ends every slot's chain, as the journal's
// own report reads them. Only the slots that a change or delete names are ordered so (a few);
// the others are read as before, without ordering every event. A shift-add or shift-change books
// its pair on the full date its event names. `exceptions`: every missed clock-out that no dismissal
// and no shift-add resolves
// (`FILE:SEQ`, the file's writer name and the event's seq).
constexpr const char* kShiftCorrections = R"sql(
CREATE INDEX journal_events_slot_changes ON ferrow.journal_events (site, number)
  WHERE event = 'shift-change' OR event = 'shift-delete';
CREATE INDEX journal_events_beginnings ON ferrow.journal_events (site, at, journal, seq)
  WHERE event = 'journal-start' OR event = 'demo';

CREATE VIEW ferrow.slot_entries WITH (security_invoker = true) AS
  WITH entries AS NOT MATERIALIZED (
    SELECT e.site, e.journal, e.seq, e.at, e.local_at, e.event, e.number, e.name, e.body,
           (e.body ->> 'day')::integer AS day, (e.body ->> 'slot')::integer AS slot
    FROM ferrow.events e
    WHERE e.event = 'clock-out' OR e.event = 'shift-add' OR e.event = 'shift-change'
       OR e.event = 'shift-delete'),
  corrected_slots AS (
    SELECT DISTINCT c.site, c.number, (c.body ->> 'day')::integer AS day,
           (c.body ->> 'slot')::integer AS slot
    FROM ferrow.journal_events c
    WHERE c.event = 'shift-change' OR c.event = 'shift-delete'),
  chained AS (
    SELECT c.*, lead(c.event) OVER (PARTITION BY c.site, c.beginnings, c.number, c.day, c.slot
                                    ORDER BY c.at, c.journal, c.seq) AS next_event
    FROM (SELECT m.*, (SELECT count(*) FROM ferrow.journal_events b
                       WHERE b.site = m.site AND (b.event = 'journal-start' OR b.event = 'demo')
                         AND (b.at, b.journal, b.seq) < (m.at, m.journal, m.seq)) AS beginnings
          FROM entries m JOIN corrected_slots USING (site, number, day, slot)) c)
  SELECT site, journal, seq, local_at, event, number, name, day, slot,
         CASE WHEN event = 'clock-out' THEN ferrow.work_day_date(local_at, day)
              ELSE (body ->> 'date')::date END AS work_day,
         CASE WHEN event = 'clock-out' THEN body ELSE body -> 'new' END AS pair
  FROM (SELECT n.site, n.journal, n.seq, n.local_at, n.event, n.number, n.name, n.body, n.day,
               n.slot
        FROM entries n LEFT JOIN corrected_slots k USING (site, number, day, slot)
        WHERE k.site IS NULL
        UNION ALL
        SELECT site, journal, seq, local_at, event, number, name, body, day, slot
        FROM chained
        WHERE event <> 'shift-delete'
          AND (next_event IS NULL OR next_event = 'clock-out' OR next_event = 'shift-add'))
    standing;

CREATE OR REPLACE VIEW ferrow.punch_pairs AS
  WITH pairs AS (
    SELECT site, journal, seq, number, name, work_day, event,
           (pair -> 'in' ->> 'hour')::integer * 100
             + (pair -> 'in' ->> 'hundredths')::integer AS in_reading,
           (pair -> 'out' ->> 'hour')::integer * 100
             + (pair -> 'out' ->> 'hundredths')::integer AS out_reading,
           (pair ->> 'zone')::integer AS zone,
           slot
    FROM ferrow.slot_entries),
  lengths AS (
    SELECT *, (out_reading - in_reading + 2400) % 2400 AS hundredths,
           (out_reading / 100) * 60 + ferrow.stamped_minute(out_reading % 100) AS out_minute,
           (in_reading / 100) * 60 + ferrow.stamped_minute(in_reading % 100) AS in_minute
    FROM pairs),
  moments AS (
    SELECT *, work_day + out_minute * interval '1 minute'
                + CASE WHEN out_reading < 500 THEN interval '1 day' ELSE interval '0' END
                AS clock_out
    FROM lengths)
  SELECT l.site, l.number, l.name, l.work_day,
         l.clock_out - ((l.out_minute - l.in_minute + 1440) % 1440) * interval '1 minute'
           AS clock_in,
         l.clock_out, l.zone, z.name AS zone_name, (l.hundredths / 100.0)::numeric(6, 2) AS hours,
         l.hundredths, l.journal, l.seq, l.slot, l.event
  FROM moments l
  LEFT JOIN ferrow.zones z ON z.site = l.site AND z.zone = l.zone;
ALTER VIEW ferrow.punch_pairs SET (security_invoker = true);

CREATE VIEW ferrow.exceptions WITH (security_invoker = true) AS
  WITH missed AS (
    SELECT e.*, regexp_replace(e.journal, '\.jsonl$', '') || ':' || e.seq AS id
    FROM ferrow.events e
    WHERE e.event = 'missed-clock-out')
  SELECT m.site, m.id, m.number, m.name,
         left(m.body ->> 'clock_in_at', 19)::timestamp AS clock_in,
         (m.body ->> 'zone')::integer AS zone, z.name AS zone_name, m.by AS station,
         m.local_at AS found_at, (m.body ->> 'hours_open')::numeric AS hours_open,
         m.journal, m.seq
  FROM missed m
  LEFT JOIN ferrow.zones z ON z.site = m.site AND z.zone = (m.body ->> 'zone')::integer
  WHERE NOT EXISTS (
    SELECT 1 FROM ferrow.events r
    WHERE r.site = m.site
      AND ((r.event = 'dismiss' AND r.body ->> 'exception' = m.id)
           OR (r.event = 'shift-add' AND r.body ->> 'resolves' = m.id)));

GRANT SELECT ON ferrow.slot_entries, ferrow.exceptions TO ferrow_site, ferrow_office;
)sql";

// The real length of a shift across a change of the local UTC offset (summer time), counted as
// the journal's report counts it: when both punches of a station's clock-out were stamped as
// they happened (each event's local time is its stored time), their offsets differ and their
// instants are at most 16 hours apart, the clock difference corrected by the change of offset,
// then by whole days to the instants' difference; any other pair (a supervisor's shift-add or
// shift-change among them) counts its clock difference, as before. The clock-in is the
// employee's latest clock-in event before the clock-out with its stored time (one whose change
// failed left out). `clock_change` marks the pairs so counted; the view keeps its columns, so
// hours_by_day and hours_by_week sum real hours too.
constexpr const char* kRealHours = R"sql(
CREATE INDEX journal_events_clock_ins ON ferrow.journal_events (site, number, at)
  WHERE event = 'clock-in';

-- A local time as the station stores it: hour * 100 + the minute's hundredths of the hour.
CREATE FUNCTION ferrow.stored_reading(local_at timestamp) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  extract(hour FROM local_at)::integer * 100
    + floor(extract(minute FROM local_at) * 1.667)::integer;

-- An event's UTC offset in seconds.
CREATE FUNCTION ferrow.utc_offset(local_at timestamp, at timestamptz) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE RETURN
  (extract(epoch FROM local_at) - extract(epoch FROM at))::integer;

CREATE OR REPLACE VIEW ferrow.punch_pairs WITH (security_invoker = true) AS
  WITH pairs AS (
    SELECT s.site, s.journal, s.seq, s.number, s.name, s.work_day, s.event, s.local_at, o.at,
           s.pair -> 'in' AS in_time,
           (s.pair -> 'in' ->> 'hour')::integer * 100
             + (s.pair -> 'in' ->> 'hundredths')::integer AS in_reading,
           (s.pair -> 'out' ->> 'hour')::integer * 100
             + (s.pair -> 'out' ->> 'hundredths')::integer AS out_reading,
           (s.pair ->> 'zone')::integer AS zone,
           s.slot
    FROM ferrow.slot_entries s
    JOIN ferrow.journal_events o ON o.site = s.site AND o.journal = s.journal AND o.seq = s.seq),
  punched AS (
    SELECT p.*, i.at AS in_at, i.local_at AS in_local_at
    FROM pairs p
    LEFT JOIN LATERAL (
      SELECT c.at, c.local_at FROM ferrow.journal_events c
      WHERE p.event = 'clock-out' AND c.site = p.site AND c.number = p.number
        AND c.event = 'clock-in' AND c.at <= p.at AND c.body -> 'in' = p.in_time
        AND NOT EXISTS (
          SELECT 1 FROM ferrow.journal_events f
          WHERE f.site = c.site AND f.journal = c.journal AND f.event = 'failed'
            AND (f.body ->> 'of')::bigint = c.seq)
      ORDER BY c.at DESC LIMIT 1) i ON true),
  lengths AS (
    SELECT *, (out_reading - in_reading + 2400) % 2400 AS wall,
           (out_reading / 100) * 60 + ferrow.stamped_minute(out_reading % 100) AS out_minute,
           (in_reading / 100) * 60 + ferrow.stamped_minute(in_reading % 100) AS in_minute,
           round(extract(epoch FROM at - in_at) / 36)::integer AS elapsed,
           (ferrow.utc_offset(in_local_at, in_at) - ferrow.utc_offset(local_at, at)) / 36
             AS offset_moved
    FROM punched),
  spans AS (
    SELECT *, coalesce(ferrow.stored_reading(in_local_at) = in_reading
                       AND ferrow.stored_reading(local_at) = out_reading
                       AND offset_moved <> 0 AND elapsed BETWEEN 0 AND 1600, false)
                AS clock_change
    FROM lengths),
  moments AS (
    SELECT *, work_day + out_minute * interval '1 minute'
                + CASE WHEN out_reading < 500 THEN interval '1 day' ELSE interval '0' END
                AS clock_out,
              CASE WHEN clock_change
                   THEN wall + offset_moved
                        + 2400 * round((elapsed - wall - offset_moved) / 2400.0)::integer
                   ELSE wall END AS hundredths
    FROM spans)
  SELECT l.site, l.number, l.name, l.work_day,
         l.clock_out - ((l.out_minute - l.in_minute + 1440) % 1440) * interval '1 minute'
           AS clock_in,
         l.clock_out, l.zone, z.name AS zone_name, (l.hundredths / 100.0)::numeric(6, 2) AS hours,
         l.hundredths, l.journal, l.seq, l.slot, l.event, l.clock_change
  FROM moments l
  LEFT JOIN ferrow.zones z ON z.site = l.site AND z.zone = l.zone;
)sql";

// Pay periods: each approval (its dates, who approved it and when) and whether a reopening of the
// same dates came after it; `approved` in hours_by_day says whether a day lies in a period of its
// site that is approved and not reopened.
constexpr const char* kApprovedPeriods = R"sql(
CREATE VIEW ferrow.approved_periods WITH (security_invoker = true) AS
  SELECT a.site, (a.body ->> 'from')::date AS from_date, (a.body ->> 'to')::date AS to_date,
         a.by AS approved_by, a.at AS approved_at, a.reason,
         r.by AS reopened_by, r.at AS reopened_at, r.at IS NOT NULL AS reopened,
         a.journal, a.seq
  FROM ferrow.events a
  LEFT JOIN LATERAL (
    SELECT o.by, o.at FROM ferrow.events o
    WHERE o.site = a.site AND o.event = 'period-reopened'
      AND o.body ->> 'from' = a.body ->> 'from' AND o.body ->> 'to' = a.body ->> 'to'
      AND (o.at, o.journal, o.seq) > (a.at, a.journal, a.seq)
    ORDER BY o.at, o.journal, o.seq LIMIT 1) r ON true
  WHERE a.event = 'period-approved';
GRANT SELECT ON ferrow.approved_periods TO ferrow_site, ferrow_office;

CREATE OR REPLACE VIEW ferrow.hours_by_day AS
  SELECT h.site, h.number, min(h.name) AS name, h.work_day,
         (sum(h.hundredths) / 100.0)::numeric(8, 2) AS hours, sum(h.hundredths) AS hundredths,
         EXISTS (SELECT 1 FROM ferrow.approved_periods p
                 WHERE p.site = h.site AND NOT p.reopened
                   AND h.work_day BETWEEN p.from_date AND p.to_date) AS approved
  FROM ferrow.punch_pairs h
  GROUP BY h.site, h.number, h.work_day;
ALTER VIEW ferrow.hours_by_day SET (security_invoker = true);
)sql";

// Each open clock-in with its date. The snapshot holds a clocked-in record's open clock-in as
// the record stores it (zone and time of day, no date); the clock-in event that opened it holds
// its full local time: the latest clock-in event of the record and number that stamped that zone
// and time, whose change did not fail, as the site's own `list` finds it. `open_clock_ins`: every
// employee the latest snapshot holds clocked in; `clock_in` is empty where the journal does not
// hold that event (the clock-in was made before it began, or by another program). The snapshot
// of an earlier ferrow-admin (the function without the clock-in's arrays) leaves them empty.
constexpr const char* kOpenClockIns = R"sql(
-- As the record holds them: a damaged record's bytes are stored too (check names it at the site).
ALTER TABLE ferrow.employees ADD COLUMN in_zone integer, ADD COLUMN in_hour integer,
  ADD COLUMN in_hundredths integer;

CREATE FUNCTION ferrow.replace_snapshot(p_site text, p_records integer[], p_numbers text[],
    p_first_names text[], p_last_names text[], p_zones text[], p_clocked_in boolean[],
    p_zone_names text[], p_in_zones integer[], p_in_hours integer[], p_in_hundredths integer[])
  RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
  -- The site's check, its lock and the employees and zone names as before.
  PERFORM ferrow.replace_snapshot(p_site, p_records, p_numbers, p_first_names, p_last_names,
                                  p_zones, p_clocked_in, p_zone_names);
  UPDATE ferrow.employees e SET in_zone = u.z, in_hour = u.h, in_hundredths = u.c
  FROM unnest(p_records, p_in_zones, p_in_hours, p_in_hundredths) AS u(r, z, h, c)
  WHERE e.site = p_site AND e.record = u.r AND e.clocked_in;
END
$fn$;
REVOKE ALL ON FUNCTION ferrow.replace_snapshot(text, integer[], text[], text[], text[], text[],
  boolean[], text[], integer[], integer[], integer[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION ferrow.replace_snapshot(text, integer[], text[], text[], text[], text[],
  boolean[], text[], integer[], integer[], integer[]) TO ferrow_site;

CREATE VIEW ferrow.open_clock_ins WITH (security_invoker = true) AS
  SELECT e.site, e.number, trim(e.first_name || ' ' || e.last_name) AS name, e.record,
         c.local_at AS clock_in,
         CASE WHEN e.in_hour BETWEEN 0 AND 23 AND e.in_hundredths BETWEEN 0 AND 99
              THEN make_time(e.in_hour, ferrow.stamped_minute(e.in_hundredths), 0) END
           AS in_time,
         e.in_zone AS zone, z.name AS zone_name, c.by AS station, c.journal, c.seq
  FROM ferrow.employees e
  LEFT JOIN ferrow.zones z ON z.site = e.site AND z.zone = e.in_zone
  LEFT JOIN LATERAL (
    SELECT i.local_at, i.by, i.journal, i.seq FROM ferrow.journal_events i
    WHERE i.site = e.site AND i.number = e.number AND i.event = 'clock-in'
      AND i.record = e.record AND (i.body ->> 'zone')::integer = e.in_zone
      AND (i.body -> 'in' ->> 'hour')::integer = e.in_hour
      AND (i.body -> 'in' ->> 'hundredths')::integer = e.in_hundredths
      AND NOT EXISTS (
        SELECT 1 FROM ferrow.journal_events f
        WHERE f.site = i.site AND f.journal = i.journal AND f.event = 'failed'
          AND (f.body ->> 'of')::bigint = i.seq)
    ORDER BY i.at DESC, i.journal DESC, i.seq DESC LIMIT 1) c ON true
  WHERE e.clocked_in;
GRANT SELECT ON ferrow.open_clock_ins TO ferrow_site, ferrow_office;
)sql";

}  // namespace

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> kAll = {
      {1, "sites, journal events, employees and zone names", kTables},
      {2, "views: events, punch pairs, hours by day and by ISO week", kViews},
      {3, "an index of the events that failed events name", kFailedIndex},
      {4, "site names unique without regard to case", kSiteNamesWithoutCase},
      {5, "an owner, site and office roles; each site writes only its own new rows", kSiteRoles},
      {6, "lines the server cannot read as events, kept aside with its reason", kQuarantine},
      {7, "when each event arrived: late events, the head office's clock skew", kLateEvents},
      {8, "punch times at the minute the station stamped", kStampedMinutes},
      {9, "removed employees' names from their remove events", kFormerNames},
      {10, "shift corrections in the punch pairs; unresolved missed clock-outs", kShiftCorrections},
      {11, "punch pairs count real hours across a clock change", kRealHours},
      {12, "approved pay periods; whether a day's hours are approved", kApprovedPeriods},
      {13, "open clock-ins with the date and time of the event that opened them", kOpenClockIns},
  };
  return kAll;
}

void SetMaxClockSkew(PgConnection& db, int minutes) {
  PgTransaction transaction(db);
  db.Exec("SET LOCAL ROLE ferrow_owner");
  db.Exec("UPDATE ferrow.settings SET max_clock_skew = make_interval(mins => $1::integer)",
          {std::to_string(minutes)});
  transaction.Commit();
}

int SchemaVersion(PgConnection& db) {
  PgResult exists = db.Exec("SELECT to_regclass('ferrow.migrations') IS NOT NULL");
  if (exists.Text(0, 0) != "t") return 0;
  PgResult version = db.Exec("SELECT coalesce(max(version), 0) FROM ferrow.migrations");
  return static_cast<int>(version.Int(0, 0));
}

int Migrate(PgConnection& db) {
  PgTransaction transaction(db);
  db.Exec(kLockStatement);
  db.ExecScript(kRoles);
  db.ExecScript(kTakeOver);
  // What is made from here on belongs to the owner role.
  db.Exec("SET LOCAL ROLE ferrow_owner");
  db.ExecScript(kBootstrap);
  const int current = SchemaVersion(db);
  int applied = 0;
  for (const Migration& m : Migrations()) {
    if (m.version <= current) continue;
    db.ExecScript(m.sql);
    db.Exec("INSERT INTO ferrow.migrations (version, description) VALUES ($1, $2)",
            {std::to_string(m.version), std::string(m.description)});
    ++applied;
  }
  transaction.Commit();
  return applied;
}

}  // namespace ferrow::headoffice
