-- The compatibility schema tavik: the catalog in the column layout of older releases, for
-- the tools that read it that way. The helper functions come first; the views write out the
-- expression each function returns, so that they do not depend on a routine's execution.
CREATE FUNCTION tavik.m_type (data_type CHARACTER(30), interval_type CHARACTER(30)) RETURNS CHARACTER(18)
READS SQL DATA
RETURN CAST(CASE WHEN interval_type IS NOT NULL AND interval_type <> '' THEN SUBSTRING(interval_type FROM 1 FOR 18) WHEN data_type = 'Integer' THEN 'INTEGER(P)' WHEN data_type = 'Float' THEN 'FLOAT(P)' WHEN data_type = 'NATIONAL CHARACTER LARGE OBJECT' THEN 'NCLOB' WHEN data_type = 'CHARACTER LARGE OBJECT' THEN 'CLOB' WHEN data_type = 'BINARY LARGE OBJECT' THEN 'BLOB' ELSE SUBSTRING(data_type FROM 1 FOR 18) END AS CHARACTER(18))
/
CREATE FUNCTION tavik.m_size (data_type CHARACTER(30), datetime_prec INTEGER, char_length BIGINT, numeric_length INTEGER, interval_length INTEGER) RETURNS INTEGER(5)
READS SQL DATA
RETURN CAST(CASE WHEN CASE WHEN data_type = 'INTERVAL' THEN interval_length WHEN data_type = 'DATE' THEN 10 WHEN data_type = 'TIME' THEN 8 + CASE WHEN datetime_prec > 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'TIMESTAMP' THEN 19 + CASE WHEN datetime_prec > 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type LIKE '%CHARACTER%' OR data_type LIKE '%BINARY%' OR data_type IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN char_length ELSE COALESCE(numeric_length, 0) END > 99999 THEN NULL ELSE CASE WHEN data_type = 'INTERVAL' THEN interval_length WHEN data_type = 'DATE' THEN 10 WHEN data_type = 'TIME' THEN 8 + CASE WHEN datetime_prec > 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'TIMESTAMP' THEN 19 + CASE WHEN datetime_prec > 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type LIKE '%CHARACTER%' OR data_type LIKE '%BINARY%' OR data_type IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN char_length ELSE COALESCE(numeric_length, 0) END END AS INTEGER(5))
/
CREATE FUNCTION tavik.m_scale (data_type CHARACTER(30), interval_type CHARACTER(30), numeric_scale INTEGER, datetime_prec INTEGER, interval_prec INTEGER) RETURNS INTEGER(2)
READS SQL DATA
RETURN CAST(CASE WHEN data_type IN ('INTERVAL', 'TIME', 'TIMESTAMP') THEN datetime_prec WHEN data_type IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN -1 ELSE COALESCE(numeric_scale, 0) END AS INTEGER(2))
/
CREATE FUNCTION tavik.m_date (stamp TIMESTAMP) RETURNS CHARACTER(8)
READS SQL DATA
RETURN CAST(SUBSTRING(CAST(10000 + EXTRACT(YEAR FROM stamp) AS CHARACTER(5)) FROM 2 FOR 4) || SUBSTRING(CAST(100 + EXTRACT(MONTH FROM stamp) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + EXTRACT(DAY FROM stamp) AS CHARACTER(3)) FROM 2 FOR 2) AS CHARACTER(8))
/
CREATE FUNCTION tavik.m_time (stamp TIMESTAMP) RETURNS CHARACTER(6)
READS SQL DATA
RETURN CAST(SUBSTRING(CAST(100 + EXTRACT(HOUR FROM stamp) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + EXTRACT(MINUTE FROM stamp) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + CAST(EXTRACT(SECOND FROM stamp) AS INTEGER) AS CHARACTER(3)) FROM 2 FOR 2) AS CHARACTER(6))
/
CREATE FUNCTION tavik.m_type1 (data_type CHARACTER(30)) RETURNS CHARACTER(1)
READS SQL DATA
RETURN CAST(CASE WHEN data_type IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN 'X' WHEN data_type LIKE 'NATIONAL%' THEN 'U' WHEN data_type IN ('CHARACTER', 'BINARY') THEN 'C' WHEN data_type IN ('CHARACTER VARYING', 'BINARY VARYING') THEN 'V' WHEN data_type IN ('SMALLINT', 'INTEGER', 'BIGINT', 'Integer') THEN 'I' WHEN data_type IN ('DECIMAL', 'NUMERIC') THEN 'D' WHEN data_type IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN 'F' WHEN data_type IN ('DATE', 'TIME', 'TIMESTAMP') THEN 'T' WHEN data_type = 'INTERVAL' THEN 'P' ELSE ' ' END AS CHARACTER(1))
/
CREATE FUNCTION tavik.m_default (part INTEGER, object_id INTEGER, object_type CHARACTER(20), column_name CHARACTER(18)) RETURNS CHARACTER(32)
READS SQL DATA
RETURN CAST(CAST(SUBSTRING(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = object_id AND sd.column_name = column_name AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN object_type = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = object_id) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = object_id AND cd.column_name = column_name) END) FROM 32 * (part - 1) + 1 FOR 32) AS VARCHAR(32)) AS CHARACTER(32))
/
CREATE FUNCTION tavik.m_deflen (line INTEGER, object_id INTEGER, object_type CHARACTER(20), column_name CHARACTER(18)) RETURNS INTEGER(5)
READS SQL DATA
RETURN CAST(CASE WHEN line <> 1 THEN NULL WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = object_id AND sd.column_name = column_name AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN object_type = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = object_id) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = object_id AND cd.column_name = column_name) END) = N'NULL' THEN -1 WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = object_id AND sd.column_name = column_name AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN object_type = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = object_id) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = object_id AND cd.column_name = column_name) END) = N'USER' THEN -2 ELSE CHAR_LENGTH(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = object_id AND sd.column_name = column_name AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN object_type = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = object_id) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = object_id AND cd.column_name = column_name) END)) END AS INTEGER(5))
/
CREATE FUNCTION tavik.m_check (table_id INTEGER) RETURNS CHARACTER(1)
READS SQL DATA
RETURN CAST(CASE WHEN EXISTS (SELECT * FROM SYSTEM.TABLE_CONSTRAINTS ck WHERE ck.table_sysid = table_id AND ck.constraint_type = 'CHECK') THEN 'Y' ELSE 'N' END AS CHARACTER(1))
/
CREATE VIEW tavik.view_deps (creator, view, tcreator, "TABLE", type) AS
SELECT v.object_schema,
  v.object_name,
  t.object_schema,
  t.object_name,
  u.object_type
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS v, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'VIEW' AND v.object_sysid = u.used_by_sysid AND t.object_sysid = u.object_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = v.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.view_deps TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.view_defs (creator, view, length, definition, seqno) AS
SELECT o.object_schema,
  o.object_name,
  d.source_length,
  d.source_definition,
  d.sequence_no
FROM SYSTEM.SOURCE_DEFINITION d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.source_sysid AND o.object_type = 'VIEW'
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.view_defs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.views (creator, view, "CHECK", updatable) AS
SELECT o.object_schema,
  o.object_name,
  CAST(CASE WHEN v.check_option <> 'NONE' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  CAST(CASE WHEN v.is_updatable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.VIEWS v, SYSTEM.OBJECTS o
WHERE o.object_sysid = v.view_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = v.view_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.views TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.usage_privs (grantee, creator, "DOMAIN", grantor, grantable) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.object_sysid AND o.object_type = 'DOMAIN'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.usage_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.unique_keys (creator, "TABLE", "COLUMN", seqno, ukid) AS
SELECT o.object_schema,
  o.object_name,
  k.column_name,
  k.ordinal_position,
  k.constraint_sysid
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o
WHERE o.object_sysid = k.table_sysid AND k.key_type = 'UNIQUE'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.unique_keys TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.unique_indexes (creator, index, "TABLE", "COLUMN", seqno, direction) AS
SELECT o.object_schema,
  i.object_name,
  o.object_name,
  k.column_name,
  k.ordinal_position,
  CAST(CASE WHEN k.is_ascending = 'NO' THEN 'DESC' ELSE 'ASC' END AS CHARACTER(4))
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS i, SYSTEM.TABLE_CONSTRAINTS tc
WHERE o.object_sysid = k.table_sysid AND i.object_sysid = k.constraint_sysid
AND tc.constraint_sysid = k.constraint_sysid AND tc.table_sysid = k.table_sysid
AND tc.constraint_type IN ('INDEX UNIQUE')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.unique_indexes TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.table_privs (grantee, creator, databank, grantor, grantable) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.TABLE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid AND o.object_type = 'DATABANK'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.table_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.table_defs (creator, "TABLE", length, definition, seqno) AS
SELECT o.object_schema,
  o.object_name,
  d.source_length,
  d.source_definition,
  d.sequence_no
FROM SYSTEM.SOURCE_DEFINITION d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.source_sysid AND o.object_type = 'BASE TABLE'
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.table_defs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.tables (creator, "TABLE", "CHECK") AS
SELECT o.object_schema,
  o.object_name,
  CAST(CASE WHEN EXISTS (SELECT * FROM SYSTEM.TABLE_CONSTRAINTS ck WHERE ck.table_sysid = (t.table_sysid) AND ck.constraint_type = 'CHECK') THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.tables TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.tableid (creator, "TABLE", tableid, type, databank) AS
SELECT o.object_schema,
  o.object_name,
  t.table_sysid,
  t.table_type,
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.databank_sysid)
FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.tableid TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.synonyms (creator, synonym, tcreator, "TABLE") AS
SELECT s.object_schema,
  s.object_name,
  t.object_schema,
  t.object_name
FROM SYSTEM.SYNONYMS y, SYSTEM.OBJECTS s, SYSTEM.OBJECTS t
WHERE s.object_sysid = y.synonym_sysid AND t.object_sysid = y.ordinary_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = t.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = y.ordinary_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.synonyms TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.shadows (shadow, databank, seqno, suspended, file) AS
SELECT d.shadow_name,
  d.databank_name,
  d.databank_seqno,
  CAST(CASE WHEN d.is_online = 'NO' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  d.databank_filename
FROM SYSTEM.DATABANKS d
WHERE d.shadow_name IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = 0
  AND up.object_privilege IN ('BACKUP', 'SHADOW') AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC'))
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = d.databank_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.shadows TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routine_results (creator, routine, column_name, column_no, column_type, column_length, column_scale) AS
SELECT o.object_schema,
  o.object_name,
  p.parameter_name,
  p.ordinal_position,
  CAST(CASE WHEN (p.interval_type) IS NOT NULL AND (p.interval_type) <> '' THEN SUBSTRING((p.interval_type) FROM 1 FOR 18) WHEN (p.data_type) = 'Integer' THEN 'INTEGER(P)' WHEN (p.data_type) = 'Float' THEN 'FLOAT(P)' WHEN (p.data_type) = 'NATIONAL CHARACTER LARGE OBJECT' THEN 'NCLOB' WHEN (p.data_type) = 'CHARACTER LARGE OBJECT' THEN 'CLOB' WHEN (p.data_type) = 'BINARY LARGE OBJECT' THEN 'BLOB' ELSE SUBSTRING((p.data_type) FROM 1 FOR 18) END AS CHARACTER(18)),
  CAST(CASE WHEN CASE WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' OR (p.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (p.char_max_length) ELSE COALESCE((p.numeric_precision), 0) END > 99999 THEN NULL ELSE CASE WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' OR (p.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (p.char_max_length) ELSE COALESCE((p.numeric_precision), 0) END END AS INTEGER(5)),
  CAST(CASE WHEN (p.data_type) IN ('INTERVAL', 'TIME', 'TIMESTAMP') THEN (p.datetime_precision) WHEN (p.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN -1 ELSE COALESCE((p.numeric_scale), 0) END AS INTEGER(2))
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid AND p.is_result = 'YES'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.routine_results TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routine_privs (grantee, creator, routine, grantor, grantable, routine_type) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  o.object_type
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.object_sysid AND o.object_type IN ('FUNCTION', 'PROCEDURE')
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.routine_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routine_parameters (creator, routine, parameter_name, parameter_no, parameter_mode, dcreator, domain, parameter_type, parameter_length, parameter_scale) AS
SELECT o.object_schema,
  o.object_name,
  p.parameter_name,
  p.ordinal_position,
  p.parameter_mode,
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.domain_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.domain_sysid),
  CAST(CASE WHEN (p.interval_type) IS NOT NULL AND (p.interval_type) <> '' THEN SUBSTRING((p.interval_type) FROM 1 FOR 18) WHEN (p.data_type) = 'Integer' THEN 'INTEGER(P)' WHEN (p.data_type) = 'Float' THEN 'FLOAT(P)' WHEN (p.data_type) = 'NATIONAL CHARACTER LARGE OBJECT' THEN 'NCLOB' WHEN (p.data_type) = 'CHARACTER LARGE OBJECT' THEN 'CLOB' WHEN (p.data_type) = 'BINARY LARGE OBJECT' THEN 'BLOB' ELSE SUBSTRING((p.data_type) FROM 1 FOR 18) END AS CHARACTER(18)),
  CAST(CASE WHEN CASE WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' OR (p.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (p.char_max_length) ELSE COALESCE((p.numeric_precision), 0) END > 99999 THEN NULL ELSE CASE WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) > 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' OR (p.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (p.char_max_length) ELSE COALESCE((p.numeric_precision), 0) END END AS INTEGER(5)),
  CAST(CASE WHEN (p.data_type) IN ('INTERVAL', 'TIME', 'TIMESTAMP') THEN (p.datetime_precision) WHEN (p.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN -1 ELSE COALESCE((p.numeric_scale), 0) END AS INTEGER(2))
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid AND p.is_result = 'NO'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.routine_parameters TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routine_deps (creator, routine, rcreator, object, "COLUMN", object_type, privilege) AS
SELECT r.object_schema,
  r.object_name,
  t.object_schema,
  t.object_name,
  u.column_name,
  t.object_type,
  u.privilege_type
FROM SYSTEM.OBJECT_COLUMN_USE u, SYSTEM.OBJECTS r, SYSTEM.OBJECTS t
WHERE u.used_by_type IN ('FUNCTION', 'PROCEDURE') AND r.object_sysid = u.used_by_sysid AND t.object_sysid = u.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = r.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.routine_deps TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routine_defs (creator, routine, length, lineno, definition) AS
SELECT o.object_schema,
  o.object_name,
  r.routine_length,
  d.sequence_no,
  d.source_definition
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o, SYSTEM.SOURCE_DEFINITION d
WHERE o.object_sysid = r.routine_sysid AND d.source_sysid = r.routine_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.routine_defs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.routines (creator, routine, routine_type, result, access) AS
SELECT o.object_schema,
  o.object_name,
  r.routine_type,
  CAST(CASE WHEN r.result_params > 0 THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  r.sql_data_access
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o
WHERE o.object_sysid = r.routine_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = r.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.routines TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.primary_keys (creator, "TABLE", "COLUMN", seqno) AS
SELECT o.object_schema,
  o.object_name,
  k.column_name,
  k.ordinal_position
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o
WHERE o.object_sysid = k.table_sysid AND k.key_type = 'PRIMARY KEY'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.primary_keys TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.objects (creator, object, type, date, time) AS
SELECT o.object_schema,
  o.object_name,
  o.object_type,
  CAST(SUBSTRING(CAST(10000 + EXTRACT(YEAR FROM (o.object_created)) AS CHARACTER(5)) FROM 2 FOR 4) || SUBSTRING(CAST(100 + EXTRACT(MONTH FROM (o.object_created)) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + EXTRACT(DAY FROM (o.object_created)) AS CHARACTER(3)) FROM 2 FOR 2) AS CHARACTER(8)),
  CAST(SUBSTRING(CAST(100 + EXTRACT(HOUR FROM (o.object_created)) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + EXTRACT(MINUTE FROM (o.object_created)) AS CHARACTER(3)) FROM 2 FOR 2) || SUBSTRING(CAST(100 + CAST(EXTRACT(SECOND FROM (o.object_created)) AS INTEGER) AS CHARACTER(3)) FROM 2 FOR 2) AS CHARACTER(6))
FROM SYSTEM.OBJECTS o
WHERE EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.objects TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.module_deps (creator, sqlmodule, routine) AS
SELECT m.object_schema,
  m.object_name,
  o.object_name
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o, SYSTEM.OBJECTS m
WHERE o.object_sysid = r.routine_sysid AND m.object_sysid = r.module_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = m.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.module_deps TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.module_defs (creator, sqlmodule, length, lineno, definition) AS
SELECT o.object_schema,
  o.object_name,
  m.module_length,
  d.sequence_no,
  d.source_definition
FROM SYSTEM.MODULES m, SYSTEM.OBJECTS o, SYSTEM.SOURCE_DEFINITION d
WHERE o.object_sysid = m.module_sysid AND d.source_sysid = m.module_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.module_defs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.modules (creator, sqlmodule) AS
SELECT o.object_schema,
  o.object_name
FROM SYSTEM.MODULES m, SYSTEM.OBJECTS o
WHERE o.object_sysid = m.module_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.modules TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.message (moduleid, messagid, language, lineno, message) AS
SELECT module_id,
  message_id,
  language_id,
  line_no,
  message_text
FROM SYSTEM.MESSAGE
/
GRANT SELECT ON tavik.message TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.member_privs (grantee, creator, "GROUP", grantor, grantable) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o, SYSTEM.USERS u
WHERE o.object_sysid = p.object_sysid AND u.user_sysid = p.object_sysid AND u.user_type = 'GROUP'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.member_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.indexes_all (creator, "TABLE", "COLUMN", index, seqno, "UNIQUE", direction) AS
SELECT o.object_schema,
  o.object_name,
  k.column_name,
  i.object_name,
  k.ordinal_position,
  CAST(CASE WHEN tc.constraint_type = 'INDEX UNIQUE' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  CAST(CASE WHEN k.is_ascending = 'NO' THEN 'DESC' ELSE 'ASC' END AS CHARACTER(4))
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS i, SYSTEM.TABLE_CONSTRAINTS tc
WHERE o.object_sysid = k.table_sysid AND i.object_sysid = k.constraint_sysid
AND tc.constraint_sysid = k.constraint_sysid AND tc.table_sysid = k.table_sysid
AND tc.constraint_type IN ('INDEX', 'INDEX UNIQUE')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.indexes_all TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.indexid (creator, "TABLE", "COLUMN", index, indexid, type) AS
SELECT o.object_schema,
  o.object_name,
  k.column_name,
  i.object_name,
  k.constraint_sysid,
  tc.constraint_type
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS i, SYSTEM.TABLE_CONSTRAINTS tc
WHERE o.object_sysid = k.table_sysid AND i.object_sysid = k.constraint_sysid
AND tc.constraint_sysid = k.constraint_sysid AND tc.table_sysid = k.table_sysid
AND tc.constraint_type IN ('INDEX', 'INDEX UNIQUE', 'PRIMARY KEY', 'UNIQUE')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.indexid TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.indexes (creator, index, "TABLE", "COLUMN", seqno, direction) AS
SELECT o.object_schema,
  i.object_name,
  o.object_name,
  k.column_name,
  k.ordinal_position,
  CAST(CASE WHEN k.is_ascending = 'NO' THEN 'DESC' ELSE 'ASC' END AS CHARACTER(4))
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS i, SYSTEM.TABLE_CONSTRAINTS tc
WHERE o.object_sysid = k.table_sysid AND i.object_sysid = k.constraint_sysid
AND tc.constraint_sysid = k.constraint_sysid AND tc.table_sysid = k.table_sysid
AND tc.constraint_type IN ('INDEX')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.indexes TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.ident_privs (grantee, grantor, grantable) AS
SELECT p.grantee,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.USAGE_PRIVILEGES p
WHERE p.object_sysid = 0 AND p.object_privilege = 'IDENT'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.ident_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.idents (creator, ident, type) AS
SELECT o.object_schema,
  u.user_name,
  u.user_type
FROM SYSTEM.USERS u, SYSTEM.OBJECTS o
WHERE o.object_sysid = u.user_sysid AND o.object_type = 'IDENT'
AND (o.object_schema = CURRENT_USER OR u.user_name = CURRENT_USER)
/
GRANT SELECT ON tavik.idents TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.foreign_keys (creator, "TABLE", "COLUMN", seqno, rcreator, rtable, rcolumn, fkid) AS
SELECT ft.object_schema,
  ft.object_name,
  fk.column_name,
  fk.ordinal_position,
  pt.object_schema,
  pt.object_name,
  pk.column_name,
  r.constraint_sysid
FROM SYSTEM.REFER_CONSTRAINTS r, SYSTEM.KEY_COLUMN_USAGE fk, SYSTEM.KEY_COLUMN_USAGE pk,
  SYSTEM.OBJECTS ft, SYSTEM.OBJECTS pt
WHERE fk.constraint_sysid = r.constraint_sysid AND fk.table_sysid = r.table_sysid
AND pk.constraint_sysid = r.unique_const_sysid AND pk.table_sysid = r.unique_table_sysid
AND pk.ordinal_position = fk.ordinal_position
AND ft.object_sysid = r.table_sysid AND pt.object_sysid = r.unique_table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = ft.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = r.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.foreign_keys TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.execute_privs (grantee, creator, program, grantor, grantable) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.object_sysid AND o.object_type IN ('MODULE', 'STATEMENT')
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.execute_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.domain_deps (creator, "DOMAIN", tcreator, "TABLE", "COLUMN") AS
SELECT d.object_schema,
  d.object_name,
  t.object_schema,
  t.object_name,
  c.column_name
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS d, SYSTEM.OBJECTS t
WHERE d.object_sysid = c.domain_sysid AND t.object_sysid = c.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = d.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.domain_deps TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.domain_defs (creator, "DOMAIN", length, definition, seqno) AS
SELECT o.object_schema,
  o.object_name,
  d.source_length,
  d.source_definition,
  d.sequence_no
FROM SYSTEM.SOURCE_DEFINITION d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.source_sysid AND o.object_type = 'DOMAIN'
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON tavik.domain_defs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.domains (creator, "DOMAIN", type, length, scale, "DEFAULT", "CHECK", datatype) AS
SELECT o.object_schema,
  o.object_name,
  CAST(CASE WHEN (d.interval_type) IS NOT NULL AND (d.interval_type) <> '' THEN SUBSTRING((d.interval_type) FROM 1 FOR 18) WHEN (d.data_type) = 'Integer' THEN 'INTEGER(P)' WHEN (d.data_type) = 'Float' THEN 'FLOAT(P)' WHEN (d.data_type) = 'NATIONAL CHARACTER LARGE OBJECT' THEN 'NCLOB' WHEN (d.data_type) = 'CHARACTER LARGE OBJECT' THEN 'CLOB' WHEN (d.data_type) = 'BINARY LARGE OBJECT' THEN 'BLOB' ELSE SUBSTRING((d.data_type) FROM 1 FOR 18) END AS CHARACTER(18)),
  CAST(CASE WHEN CASE WHEN (d.data_type) = 'INTERVAL' THEN (d.interval_precision) WHEN (d.data_type) = 'DATE' THEN 10 WHEN (d.data_type) = 'TIME' THEN 8 + CASE WHEN (d.datetime_precision) > 0 THEN (d.datetime_precision) + 1 ELSE 0 END WHEN (d.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (d.datetime_precision) > 0 THEN (d.datetime_precision) + 1 ELSE 0 END WHEN (d.data_type) LIKE '%CHARACTER%' OR (d.data_type) LIKE '%BINARY%' OR (d.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (d.char_max_length) ELSE COALESCE((d.numeric_precision), 0) END > 99999 THEN NULL ELSE CASE WHEN (d.data_type) = 'INTERVAL' THEN (d.interval_precision) WHEN (d.data_type) = 'DATE' THEN 10 WHEN (d.data_type) = 'TIME' THEN 8 + CASE WHEN (d.datetime_precision) > 0 THEN (d.datetime_precision) + 1 ELSE 0 END WHEN (d.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (d.datetime_precision) > 0 THEN (d.datetime_precision) + 1 ELSE 0 END WHEN (d.data_type) LIKE '%CHARACTER%' OR (d.data_type) LIKE '%BINARY%' OR (d.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (d.char_max_length) ELSE COALESCE((d.numeric_precision), 0) END END AS INTEGER(5)),
  CAST(CASE WHEN (d.data_type) IN ('INTERVAL', 'TIME', 'TIMESTAMP') THEN (d.datetime_precision) WHEN (d.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN -1 ELSE COALESCE((d.numeric_scale), 0) END AS INTEGER(2)),
  CAST(CAST(SUBSTRING(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (d.domain_sysid) AND sd.column_name = ('') AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('DOMAIN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (d.domain_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (d.domain_sysid) AND cd.column_name = ('')) END) FROM 32 * ((1) - 1) + 1 FOR 32) AS VARCHAR(32)) AS CHARACTER(32)),
  CAST(CASE WHEN d.any_constraint = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  CAST(CASE WHEN (d.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN 'X' WHEN (d.data_type) LIKE 'NATIONAL%' THEN 'U' WHEN (d.data_type) IN ('CHARACTER', 'BINARY') THEN 'C' WHEN (d.data_type) IN ('CHARACTER VARYING', 'BINARY VARYING') THEN 'V' WHEN (d.data_type) IN ('SMALLINT', 'INTEGER', 'BIGINT', 'Integer') THEN 'I' WHEN (d.data_type) IN ('DECIMAL', 'NUMERIC') THEN 'D' WHEN (d.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN 'F' WHEN (d.data_type) IN ('DATE', 'TIME', 'TIMESTAMP') THEN 'T' WHEN (d.data_type) = 'INTERVAL' THEN 'P' ELSE ' ' END AS CHARACTER(1))
FROM SYSTEM.DOMAINS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.domain_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = d.domain_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.domains TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.defaults (creator, "DOMAIN", length, "DEFAULT", seqno) AS
SELECT o.object_schema,
  o.object_name,
  CAST(CASE WHEN (1) <> 1 THEN NULL WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (d.domain_sysid) AND sd.column_name = ('') AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('DOMAIN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (d.domain_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (d.domain_sysid) AND cd.column_name = ('')) END) = N'NULL' THEN -1 WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (d.domain_sysid) AND sd.column_name = ('') AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('DOMAIN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (d.domain_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (d.domain_sysid) AND cd.column_name = ('')) END) = N'USER' THEN -2 ELSE CHAR_LENGTH(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (d.domain_sysid) AND sd.column_name = ('') AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('DOMAIN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (d.domain_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (d.domain_sysid) AND cd.column_name = ('')) END)) END AS INTEGER(5)),
  CAST(CAST(SUBSTRING(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (d.domain_sysid) AND sd.column_name = ('') AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('DOMAIN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (d.domain_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (d.domain_sysid) AND cd.column_name = ('')) END) FROM 32 * ((1) - 1) + 1 FOR 32) AS VARCHAR(32)) AS CHARACTER(32)),
  CAST(1 AS INTEGER)
FROM SYSTEM.DOMAINS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.domain_sysid AND d.domain_default IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = d.domain_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.defaults TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.databank_privs (grantee, grantor, grantable) AS
SELECT p.grantee,
  p.grantor,
  CAST(CASE WHEN p.is_grantable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1))
FROM SYSTEM.USAGE_PRIVILEGES p
WHERE p.object_sysid = 0 AND p.object_privilege = 'DATABANK'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.databank_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.databank_deps (creator, databank, tcreator, "TABLE") AS
SELECT (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.databank_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.databank_sysid),
  o.object_schema,
  o.object_name
FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.table_sysid AND t.databank_sysid IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.databank_deps TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.databanks (creator, databank, type, master, file) AS
SELECT o.object_schema,
  d.databank_name,
  d.databank_type,
  CAST(CASE WHEN d.is_master = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  d.databank_filename
FROM SYSTEM.DATABANKS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.databank_sysid AND d.shadow_name IS NULL
AND (EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = 0
  AND up.object_privilege IN ('BACKUP', 'SHADOW') AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC'))
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = d.databank_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.databanks TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.comments (creator, object, "COLUMN", type, length, comment, seqno) AS
SELECT o.object_schema,
  o.object_name,
  CAST(NULL AS VARCHAR(128)),
  o.object_type,
  CHAR_LENGTH(o.remarks),
  o.remarks,
  CAST(1 AS INTEGER)
FROM SYSTEM.OBJECTS o
WHERE o.remarks IS NOT NULL
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)UNION ALL
SELECT o.object_schema,
  o.object_name,
  c.column_name,
  o.object_type,
  CHAR_LENGTH(c.remarks),
  c.remarks,
  CAST(1 AS INTEGER)
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid AND c.remarks IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.comments TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.column_privs (grantee, creator, "TABLE", "COLUMN", grantor) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.column_name,
  p.grantor
FROM SYSTEM.COLUMN_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON tavik.column_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.column_defaults (creator, "TABLE", "COLUMN", length, "DEFAULT", seqno) AS
SELECT o.object_schema,
  o.object_name,
  c.column_name,
  CAST(CASE WHEN (1) <> 1 THEN NULL WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (c.table_sysid) AND sd.column_name = (c.column_name) AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('COLUMN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (c.table_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (c.table_sysid) AND cd.column_name = (c.column_name)) END) = N'NULL' THEN -1 WHEN COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (c.table_sysid) AND sd.column_name = (c.column_name) AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('COLUMN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (c.table_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (c.table_sysid) AND cd.column_name = (c.column_name)) END) = N'USER' THEN -2 ELSE CHAR_LENGTH(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (c.table_sysid) AND sd.column_name = (c.column_name) AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('COLUMN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (c.table_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (c.table_sysid) AND cd.column_name = (c.column_name)) END)) END AS INTEGER(5)),
  CAST(CAST(SUBSTRING(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (c.table_sysid) AND sd.column_name = (c.column_name) AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('COLUMN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (c.table_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (c.table_sysid) AND cd.column_name = (c.column_name)) END) FROM 32 * ((1) - 1) + 1 FOR 32) AS VARCHAR(32)) AS CHARACTER(32)),
  CAST(1 AS INTEGER)
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid AND c.column_default IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.column_defaults TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.columns (creator, "TABLE", "COLUMN", colno, type, length, scale, nullable, updatable, "DEFAULT", datatype) AS
SELECT o.object_schema,
  o.object_name,
  c.column_name,
  c.ordinal_position,
  CAST(CASE WHEN (c.interval_type) IS NOT NULL AND (c.interval_type) <> '' THEN SUBSTRING((c.interval_type) FROM 1 FOR 18) WHEN (c.data_type) = 'Integer' THEN 'INTEGER(P)' WHEN (c.data_type) = 'Float' THEN 'FLOAT(P)' WHEN (c.data_type) = 'NATIONAL CHARACTER LARGE OBJECT' THEN 'NCLOB' WHEN (c.data_type) = 'CHARACTER LARGE OBJECT' THEN 'CLOB' WHEN (c.data_type) = 'BINARY LARGE OBJECT' THEN 'BLOB' ELSE SUBSTRING((c.data_type) FROM 1 FOR 18) END AS CHARACTER(18)),
  CAST(CASE WHEN CASE WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) > 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) > 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE '%CHARACTER%' OR (c.data_type) LIKE '%BINARY%' OR (c.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (c.char_max_length) ELSE COALESCE((c.numeric_precision), 0) END > 99999 THEN NULL ELSE CASE WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) > 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) > 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE '%CHARACTER%' OR (c.data_type) LIKE '%BINARY%' OR (c.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN (c.char_max_length) ELSE COALESCE((c.numeric_precision), 0) END END AS INTEGER(5)),
  CAST(CASE WHEN (c.data_type) IN ('INTERVAL', 'TIME', 'TIMESTAMP') THEN (c.datetime_precision) WHEN (c.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN -1 ELSE COALESCE((c.numeric_scale), 0) END AS INTEGER(2)),
  CAST(CASE WHEN c.is_nullable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  CAST(CASE WHEN c.is_updatable = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  CAST(CAST(SUBSTRING(COALESCE((SELECT sd.source_definition FROM SYSTEM.SOURCE_DEFINITION sd WHERE sd.source_sysid = (c.table_sysid) AND sd.column_name = (c.column_name) AND sd.source_type = 'DEFAULT' AND sd.sequence_no = 1), CASE WHEN ('COLUMN') = 'DOMAIN' THEN (SELECT dd.domain_default FROM SYSTEM.DOMAINS dd WHERE dd.domain_sysid = (c.table_sysid)) ELSE (SELECT cd.column_default FROM SYSTEM.COLUMNS cd WHERE cd.table_sysid = (c.table_sysid) AND cd.column_name = (c.column_name)) END) FROM 32 * ((1) - 1) + 1 FOR 32) AS VARCHAR(32)) AS CHARACTER(32)),
  CAST(CASE WHEN (c.data_type) IN ('NATIONAL CHARACTER LARGE OBJECT', 'CHARACTER LARGE OBJECT', 'BINARY LARGE OBJECT') THEN 'X' WHEN (c.data_type) LIKE 'NATIONAL%' THEN 'U' WHEN (c.data_type) IN ('CHARACTER', 'BINARY') THEN 'C' WHEN (c.data_type) IN ('CHARACTER VARYING', 'BINARY VARYING') THEN 'V' WHEN (c.data_type) IN ('SMALLINT', 'INTEGER', 'BIGINT', 'Integer') THEN 'I' WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN 'D' WHEN (c.data_type) IN ('FLOAT', 'Float', 'REAL', 'DOUBLE PRECISION') THEN 'F' WHEN (c.data_type) IN ('DATE', 'TIME', 'TIMESTAMP') THEN 'T' WHEN (c.data_type) = 'INTERVAL' THEN 'P' ELSE ' ' END AS CHARACTER(1))
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.columns TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.access_privs (grantee, creator, "TABLE", grantor, sel, ref, ins, del, upd, restrict) AS
SELECT p.grantee,
  o.object_schema,
  o.object_name,
  p.grantor,
  MAX(CASE WHEN p.privilege_type = 'SELECT' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END),
  MAX(CASE WHEN p.privilege_type = 'REFERENCES' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END),
  MAX(CASE WHEN p.privilege_type = 'INSERT' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END),
  MAX(CASE WHEN p.privilege_type = 'DELETE' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END),
  MAX(CASE WHEN p.privilege_type = 'UPDATE' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END),
  MAX(CASE WHEN p.privilege_type = 'RESTRICT' THEN CASE WHEN p.is_grantable = 'YES' THEN 'G' ELSE 'Y' END ELSE 'N' END)
FROM SYSTEM.TABLE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid AND o.object_type <> 'DATABANK'
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
GROUP BY p.grantee, o.object_schema, o.object_name, p.grantor
/
GRANT SELECT ON tavik.access_privs TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.onerow AS SELECT * FROM SYSTEM.ONEROW
/
GRANT SELECT ON tavik.onerow TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW tavik.databank (creator, databank, type, master, file) AS
SELECT o.object_schema,
  d.databank_name,
  d.databank_type,
  CAST(CASE WHEN d.is_master = 'YES' THEN 'Y' ELSE 'N' END AS CHARACTER(1)),
  d.databank_filename
FROM SYSTEM.DATABANKS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.databank_sysid AND d.shadow_name IS NULL
AND (EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = 0
  AND up.object_privilege IN ('BACKUP', 'SHADOW') AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC'))
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = d.databank_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.databank TO PUBLIC WITH GRANT OPTION
