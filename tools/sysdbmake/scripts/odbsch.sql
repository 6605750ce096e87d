-- The ODBC catalog: the schemas odbc and tavik, the domains of odbc, the helper functions and
-- the catalog views that the ODBC driver's catalog calls read. The views read the SYSTEM
-- tables or the INFORMATION_SCHEMA views under the same visibility rule; each helper
-- function is written out inside the views as the expression it returns, so that the views
-- do not depend on a routine's execution. Every row serves every client generation
-- (internal_version 1). A column's ODBC type numbers come from SYSTEM.TYPE_INFO by the
-- catalog's type name; an interval's row is named with its qualifier.
CREATE SCHEMA odbc
/
CREATE SCHEMA tavik
/
CREATE DOMAIN odbc.tinyint INTEGER(3) CONSTRAINT odbc.tinyint_check CHECK (VALUE BETWEEN -128 AND 127)
/
GRANT USAGE ON DOMAIN odbc.tinyint TO PUBLIC WITH GRANT OPTION
/
CREATE DOMAIN odbc.bit INTEGER(1) CONSTRAINT odbc.bit_check CHECK (VALUE IN (0, 1))
/
GRANT USAGE ON DOMAIN odbc.bit TO PUBLIC WITH GRANT OPTION
/
CREATE DOMAIN odbc.guid BINARY(16)
/
GRANT USAGE ON DOMAIN odbc.guid TO PUBLIC WITH GRANT OPTION
/
CREATE FUNCTION tavik.m_twist (object_id INTEGER, object_type CHARACTER(20)) RETURNS INTEGER
READS SQL DATA
RETURN CAST(CASE WHEN object_type = 'SYNONYM' THEN (SELECT sy.ordinary_sysid FROM SYSTEM.SYNONYMS sy WHERE sy.synonym_sysid = object_id) ELSE object_id END AS INTEGER)
/
CREATE FUNCTION tavik.odbc_data_type (data_type CHARACTER(30), prec INTEGER, type_number SMALLINT, domain_id INTEGER) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN domain_id = 251 THEN -6 WHEN domain_id = 253 THEN -7 WHEN domain_id = 255 THEN -11 WHEN data_type = 'Integer' AND prec < 5 THEN 5 WHEN data_type = 'Integer' AND prec < 10 THEN 4 ELSE type_number END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_size (data_type CHARACTER(30), numeric_prec INTEGER, datetime_prec INTEGER, interval_prec INTEGER, char_length BIGINT, type_size INTEGER, length_diff INTEGER) RETURNS INTEGER
READS SQL DATA
RETURN CAST(CASE WHEN data_type IN ('REAL', 'FLOAT', 'DOUBLE PRECISION') THEN type_size WHEN data_type LIKE '%LARGE OBJECT%' THEN CASE WHEN char_length > 2147483647 THEN 2147483647 ELSE char_length END WHEN data_type LIKE '%CHARACTER%' OR data_type LIKE '%BINARY%' THEN char_length WHEN data_type = 'DATE' THEN 10 WHEN data_type = 'TIME' THEN 8 + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'TIMESTAMP' THEN 19 + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'INTERVAL' THEN interval_prec + length_diff + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END ELSE numeric_prec END AS INTEGER)
/
CREATE FUNCTION tavik.odbc_buffer_length (data_type CHARACTER(30), numeric_prec INTEGER, datetime_prec INTEGER, interval_prec INTEGER, char_length BIGINT, length_diff INTEGER) RETURNS INTEGER
READS SQL DATA
RETURN CAST(CASE WHEN data_type = 'Integer' THEN CASE WHEN numeric_prec < 5 THEN 2 WHEN numeric_prec < 10 THEN 4 WHEN numeric_prec < 19 THEN 8 ELSE numeric_prec + 1 END WHEN data_type IN ('DECIMAL', 'NUMERIC') THEN numeric_prec + 2 WHEN data_type = 'INTEGER' THEN 4 WHEN data_type = 'BIGINT' THEN 20 WHEN data_type = 'SMALLINT' THEN 2 WHEN data_type = 'REAL' THEN 4 WHEN data_type IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN data_type IN ('DATE', 'TIME') THEN 6 WHEN data_type = 'TIMESTAMP' THEN 16 WHEN data_type LIKE 'NATIONAL%' THEN 4 * char_length ELSE char_length END AS INTEGER)
/
CREATE FUNCTION tavik.odbc_scale (data_type CHARACTER(30), interval_type CHARACTER(30), numeric_scale INTEGER, datetime_prec INTEGER) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN data_type IN ('DECIMAL', 'NUMERIC') THEN numeric_scale WHEN data_type IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN data_type IN ('TIME', 'TIMESTAMP') OR interval_type LIKE '%SECOND' THEN datetime_prec ELSE NULL END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_nullable (nullable CHARACTER(3)) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN nullable = 'YES' THEN 1 WHEN nullable = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_precision (data_type CHARACTER(30), numeric_prec INTEGER, datetime_prec INTEGER, interval_prec INTEGER, char_length BIGINT) RETURNS INTEGER
READS SQL DATA
RETURN CAST(CASE WHEN data_type = 'INTEGER' THEN 10 WHEN data_type = 'SMALLINT' THEN 5 WHEN data_type = 'REAL' THEN 7 WHEN data_type IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN data_type = 'BIGINT' THEN 19 WHEN data_type = 'DATE' THEN 10 WHEN data_type = 'TIME' THEN 8 + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'TIMESTAMP' THEN 19 + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type = 'INTERVAL' THEN interval_prec + CASE WHEN datetime_prec <> 0 THEN datetime_prec + 1 ELSE 0 END WHEN data_type LIKE 'NATIONAL%' THEN 4 * char_length WHEN data_type IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN numeric_prec ELSE char_length END AS INTEGER)
/
CREATE FUNCTION tavik.odbc_par_type (parameter_mode CHARACTER(20), is_result CHARACTER(3), position INTEGER) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN is_result = 'YES' THEN CASE WHEN position = 0 THEN 5 ELSE 3 END WHEN parameter_mode = 'IN' THEN 1 WHEN parameter_mode = 'OUT' THEN 4 WHEN parameter_mode = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_scope (scope CHARACTER(20)) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN scope = 'SESSION' THEN 2 WHEN scope = 'CURRENT' THEN 0 WHEN scope = 'TRANSAC' THEN 1 ELSE NULL END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_pseudo (position INTEGER) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN position = 0 THEN 2 WHEN position > 0 THEN 1 ELSE 0 END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_routine_type (routine_type CHARACTER(20)) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN routine_type = 'FUNCTION' THEN 2 WHEN routine_type = 'PROCEDURE' THEN 1 ELSE 0 END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_constr_attr (initially_deferred CHARACTER(3), deferrable CHARACTER(3)) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN initially_deferred = 'YES' AND deferrable = 'YES' THEN 5 WHEN initially_deferred = 'YES' THEN 0 WHEN deferrable = 'YES' THEN 6 ELSE 7 END AS SMALLINT)
/
CREATE FUNCTION tavik.odbc_rule (action CHARACTER(20)) RETURNS SMALLINT
READS SQL DATA
RETURN CAST(CASE WHEN action = 'CASCADE' THEN 0 WHEN action = 'NO ACTION' THEN 3 WHEN action = 'SET NULL' THEN 2 WHEN action = 'SET DEFAULT' THEN 4 ELSE NULL END AS SMALLINT)
/
CREATE VIEW tavik.odbc_table_types (table_type) AS
SELECT table_type FROM SYSTEM.TABLE_TYPES
/
GRANT SELECT ON tavik.odbc_table_types TO PUBLIC
/
CREATE VIEW tavik.odbc_columnprivs (table_qualifier, table_owner, table_name, column_name, grantor, grantee, privilege, is_grantable) AS
SELECT table_catalog, table_schema, table_name, column_name, grantor, grantee, privilege_type, is_grantable
FROM information_schema.column_privileges
/
GRANT SELECT ON tavik.odbc_columnprivs TO PUBLIC
/
CREATE VIEW tavik.odbc3_columns (table_cat, table_schem, table_name, column_name, data_type, type_name, column_size, buffer_length, decimal_digits, num_prec_radix, nullable, remarks, remarks_u, column_def, column_def_u, sql_data_type, sql_datetime_sub, char_octet_length, ordinal_position, is_nullable, "PRECISION", internal_version) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  CAST(CASE WHEN (c.domain_sysid) = 251 THEN -6 WHEN (c.domain_sysid) = 253 THEN -7 WHEN (c.domain_sysid) = 255 THEN -11 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 5 THEN 5 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) END AS SMALLINT),
  c.data_type,
  CAST(CASE WHEN (c.data_type) IN ('REAL', 'FLOAT', 'DOUBLE PRECISION') THEN ((SELECT MIN(ti.column_size) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) WHEN (c.data_type) LIKE '%LARGE OBJECT%' THEN CASE WHEN (c.char_max_length) > 2147483647 THEN 2147483647 ELSE (c.char_max_length) END WHEN (c.data_type) LIKE '%CHARACTER%' OR (c.data_type) LIKE '%BINARY%' THEN (c.char_max_length) WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + (0) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END ELSE (c.numeric_precision) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) = 'Integer' THEN CASE WHEN (c.numeric_precision) < 5 THEN 2 WHEN (c.numeric_precision) < 10 THEN 4 WHEN (c.numeric_precision) < 19 THEN 8 ELSE (c.numeric_precision) + 1 END WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_precision) + 2 WHEN (c.data_type) = 'INTEGER' THEN 4 WHEN (c.data_type) = 'BIGINT' THEN 20 WHEN (c.data_type) = 'SMALLINT' THEN 2 WHEN (c.data_type) = 'REAL' THEN 4 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (c.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (c.data_type) = 'TIMESTAMP' THEN 16 WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_scale) WHEN (c.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (c.data_type) IN ('TIME', 'TIMESTAMP') OR (c.interval_type) LIKE '%SECOND' THEN (c.datetime_precision) ELSE NULL END AS SMALLINT),
  c.numeric_prec_radix,
  CAST(CASE WHEN (c.is_nullable) = 'YES' THEN 1 WHEN (c.is_nullable) = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254)),
  c.remarks,
  CAST(c.column_default AS VARCHAR(254)),
  c.column_default,
  (SELECT MIN(ti.sql_data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END),
  (SELECT MIN(ti.sql_datetime_sub) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END),
  c.char_octet_length,
  c.ordinal_position,
  c.is_nullable,
  CAST(CASE WHEN (c.data_type) = 'INTEGER' THEN 10 WHEN (c.data_type) = 'SMALLINT' THEN 5 WHEN (c.data_type) = 'REAL' THEN 7 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (c.data_type) = 'BIGINT' THEN 19 WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) WHEN (c.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (c.numeric_precision) ELSE (c.char_max_length) END AS INTEGER),
  CAST(1 AS INTEGER)
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc3_columns TO PUBLIC
/
CREATE VIEW tavik.odbc_columns (table_qualifier, table_owner, table_name, column_name, data_type, type_name, "PRECISION", length, scale, radix, nullable, remarks, column_def, sql_data_type, sql_datetime_sub, char_octet_length, ordinal_position, is_nullable, internal_version) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  CAST(CASE WHEN (c.domain_sysid) = 251 THEN -6 WHEN (c.domain_sysid) = 253 THEN -7 WHEN (c.domain_sysid) = 255 THEN -11 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 5 THEN 5 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) END AS SMALLINT),
  c.data_type,
  CAST(CASE WHEN (c.data_type) = 'INTEGER' THEN 10 WHEN (c.data_type) = 'SMALLINT' THEN 5 WHEN (c.data_type) = 'REAL' THEN 7 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (c.data_type) = 'BIGINT' THEN 19 WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) WHEN (c.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (c.numeric_precision) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) = 'Integer' THEN CASE WHEN (c.numeric_precision) < 5 THEN 2 WHEN (c.numeric_precision) < 10 THEN 4 WHEN (c.numeric_precision) < 19 THEN 8 ELSE (c.numeric_precision) + 1 END WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_precision) + 2 WHEN (c.data_type) = 'INTEGER' THEN 4 WHEN (c.data_type) = 'BIGINT' THEN 20 WHEN (c.data_type) = 'SMALLINT' THEN 2 WHEN (c.data_type) = 'REAL' THEN 4 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (c.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (c.data_type) = 'TIMESTAMP' THEN 16 WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_scale) WHEN (c.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (c.data_type) IN ('TIME', 'TIMESTAMP') OR (c.interval_type) LIKE '%SECOND' THEN (c.datetime_precision) ELSE NULL END AS SMALLINT),
  c.numeric_prec_radix,
  CAST(CASE WHEN (c.is_nullable) = 'YES' THEN 1 WHEN (c.is_nullable) = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254)),
  CAST(c.column_default AS VARCHAR(254)),
  (SELECT MIN(ti.sql_data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END),
  (SELECT MIN(ti.sql_datetime_sub) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END),
  c.char_octet_length,
  c.ordinal_position,
  c.is_nullable,
  CAST(1 AS INTEGER)
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_columns TO PUBLIC
/
CREATE VIEW tavik.odbc_foreignkeys (pktable_qualifier, pktable_owner, pktable_name, pkcolumn_name, fktable_qualifier, fktable_owner, fktable_name, fkcolumn_name, key_seq, update_rule, delete_rule, fk_name, pk_name, deferrability) AS
SELECT CAST('' AS VARCHAR(128)),
  pt.object_schema,
  pt.object_name,
  pk.column_name,
  CAST('' AS VARCHAR(128)),
  ft.object_schema,
  ft.object_name,
  fk.column_name,
  CAST(fk.ordinal_position AS SMALLINT),
  CAST(CASE WHEN (r.update_rule) = 'CASCADE' THEN 0 WHEN (r.update_rule) = 'NO ACTION' THEN 3 WHEN (r.update_rule) = 'SET NULL' THEN 2 WHEN (r.update_rule) = 'SET DEFAULT' THEN 4 ELSE NULL END AS SMALLINT),
  CAST(CASE WHEN (r.delete_rule) = 'CASCADE' THEN 0 WHEN (r.delete_rule) = 'NO ACTION' THEN 3 WHEN (r.delete_rule) = 'SET NULL' THEN 2 WHEN (r.delete_rule) = 'SET DEFAULT' THEN 4 ELSE NULL END AS SMALLINT),
  fc.object_name,
  pc.object_name,
  CAST(CASE WHEN (tc.initially_deferred) = 'YES' AND (tc.is_deferrable) = 'YES' THEN 5 WHEN (tc.initially_deferred) = 'YES' THEN 0 WHEN (tc.is_deferrable) = 'YES' THEN 6 ELSE 7 END AS SMALLINT)
FROM SYSTEM.REFER_CONSTRAINTS r, SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.KEY_COLUMN_USAGE fk, SYSTEM.KEY_COLUMN_USAGE pk,
  SYSTEM.OBJECTS ft, SYSTEM.OBJECTS pt, SYSTEM.OBJECTS fc, SYSTEM.OBJECTS pc
WHERE tc.constraint_sysid = r.constraint_sysid AND tc.table_sysid = r.table_sysid
AND fk.constraint_sysid = r.constraint_sysid AND fk.table_sysid = r.table_sysid
AND pk.constraint_sysid = r.unique_const_sysid AND pk.table_sysid = r.unique_table_sysid
AND pk.ordinal_position = fk.ordinal_position
AND ft.object_sysid = r.table_sysid AND pt.object_sysid = r.unique_table_sysid
AND fc.object_sysid = r.constraint_sysid AND pc.object_sysid = r.unique_const_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = ft.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = r.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_foreignkeys TO PUBLIC
/
CREATE VIEW tavik.odbc3_gettypeinfo (type_name, data_type, column_size, literal_prefix, literal_suffix, create_params, nullable, case_sensitive, searchable, unsigned_attribute, fixed_prec_scale, auto_unique_value, local_type_name, minimum_scale, maximum_scale, sql_data_type, sql_datetime_sub, num_prec_radix, interval_precision, "PRECISION", internal_version, internal_typeorder) AS
SELECT type_name, data_type, column_size, literal_prefix, literal_suffix, create_params, nullable,
  case_sensitive, searchable, unsigned_attribute, fixed_prec_scale, auto_unique_value, local_type_name,
  minimum_scale, maximum_scale, sql_data_type, sql_datetime_sub, num_prec_radix, interval_precision,
  column_size, CAST(type_version AS INTEGER), CAST(internal_type AS INTEGER)
FROM SYSTEM.TYPE_INFO
/
GRANT SELECT ON tavik.odbc3_gettypeinfo TO PUBLIC
/
CREATE VIEW tavik.odbc_gettypeinfo (type_name, data_type, "PRECISION", literal_prefix, literal_suffix, create_params, nullable, case_sensitive, searchable, unsigned_attribute, money, auto_increment, local_type_name, minimum_scale, maximum_scale, sql_data_type, sql_datetime_sub, num_prec_radix, interval_precision, internal_version, internal_typeorder) AS
SELECT type_name, data_type, column_size, literal_prefix, literal_suffix, create_params, nullable,
  case_sensitive, searchable, unsigned_attribute, fixed_prec_scale, auto_unique_value, local_type_name,
  minimum_scale, maximum_scale, sql_data_type, sql_datetime_sub, num_prec_radix, interval_precision,
  CAST(type_version AS INTEGER), CAST(internal_type AS INTEGER)
FROM SYSTEM.TYPE_INFO
/
GRANT SELECT ON tavik.odbc_gettypeinfo TO PUBLIC
/
CREATE VIEW tavik.odbc_primarykeys (table_qualifier, table_owner, table_name, column_name, key_seq, pk_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  k.column_name,
  CAST(k.ordinal_position AS SMALLINT),
  c.object_name
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS c
WHERE k.key_type = 'PRIMARY KEY' AND o.object_sysid = k.table_sysid AND c.object_sysid = k.constraint_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_primarykeys TO PUBLIC
/
CREATE VIEW tavik.odbc3_procedures (procedure_cat, procedure_schem, procedure_name, num_input_params, num_output_params, num_result_sets, remarks, remarks_u, procedure_type) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  r.input_params,
  r.output_params,
  CAST(0 AS INTEGER),
  CAST(NULL AS VARCHAR(254)),
  o.remarks,
  CAST(CASE WHEN (r.routine_type) = 'FUNCTION' THEN 2 WHEN (r.routine_type) = 'PROCEDURE' THEN 1 ELSE 0 END AS SMALLINT)
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o
WHERE o.object_sysid = r.routine_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = r.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc3_procedures TO PUBLIC
/
CREATE VIEW tavik.odbc_procedures (procedure_qualifie, procedure_owner, procedure_name, num_input_params, num_output_params, num_result_sets, remarks, procedure_type) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  r.input_params,
  r.output_params,
  CAST(0 AS INTEGER),
  CAST(NULL AS VARCHAR(254)),
  CAST(CASE WHEN (r.routine_type) = 'FUNCTION' THEN 2 WHEN (r.routine_type) = 'PROCEDURE' THEN 1 ELSE 0 END AS SMALLINT)
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o
WHERE o.object_sysid = r.routine_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = r.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_procedures TO PUBLIC
/
CREATE VIEW tavik.odbc_procedurecols (procedure_qualifie, procedure_owner, procedure_name, column_name, column_type, data_type, type_name, "PRECISION", length, scale, radix, nullable, remarks) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.parameter_name,
  CAST(CASE WHEN (p.is_result) = 'YES' THEN CASE WHEN (p.ordinal_position) = 0 THEN 5 ELSE 3 END WHEN (p.parameter_mode) = 'IN' THEN 1 WHEN (p.parameter_mode) = 'OUT' THEN 4 WHEN (p.parameter_mode) = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (p.domain_sysid) = 251 THEN -6 WHEN (p.domain_sysid) = 253 THEN -7 WHEN (p.domain_sysid) = 255 THEN -11 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 5 THEN 5 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) END AS SMALLINT),
  p.data_type,
  CAST(CASE WHEN (p.data_type) = 'INTEGER' THEN 10 WHEN (p.data_type) = 'SMALLINT' THEN 5 WHEN (p.data_type) = 'REAL' THEN 7 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (p.data_type) = 'BIGINT' THEN 19 WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) WHEN (p.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (p.numeric_precision) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) = 'Integer' THEN CASE WHEN (p.numeric_precision) < 5 THEN 2 WHEN (p.numeric_precision) < 10 THEN 4 WHEN (p.numeric_precision) < 19 THEN 8 ELSE (p.numeric_precision) + 1 END WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_precision) + 2 WHEN (p.data_type) = 'INTEGER' THEN 4 WHEN (p.data_type) = 'BIGINT' THEN 20 WHEN (p.data_type) = 'SMALLINT' THEN 2 WHEN (p.data_type) = 'REAL' THEN 4 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (p.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (p.data_type) = 'TIMESTAMP' THEN 16 WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_scale) WHEN (p.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (p.data_type) IN ('TIME', 'TIMESTAMP') OR (p.interval_type) LIKE '%SECOND' THEN (p.datetime_precision) ELSE NULL END AS SMALLINT),
  p.numeric_prec_radix,
  CAST(CASE WHEN ('YES') = 'YES' THEN 1 WHEN ('YES') = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254))
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_procedurecols TO PUBLIC
/
CREATE VIEW tavik.odbc3_procparams (procedure_cat, procedure_schem, procedure_name, column_name, column_type, data_type, type_name, column_size, buffer_length, decimal_digits, num_prec_radix, nullable, remarks, column_def, sql_data_type, sql_datetime_sub, char_octet_length, ordinal_position, is_nullable, "PRECISION", internal_version) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.parameter_name,
  CAST(CASE WHEN (p.is_result) = 'YES' THEN CASE WHEN (p.ordinal_position) = 0 THEN 5 ELSE 3 END WHEN (p.parameter_mode) = 'IN' THEN 1 WHEN (p.parameter_mode) = 'OUT' THEN 4 WHEN (p.parameter_mode) = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (p.domain_sysid) = 251 THEN -6 WHEN (p.domain_sysid) = 253 THEN -7 WHEN (p.domain_sysid) = 255 THEN -11 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 5 THEN 5 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) END AS SMALLINT),
  p.data_type,
  CAST(CASE WHEN (p.data_type) IN ('REAL', 'FLOAT', 'DOUBLE PRECISION') THEN ((SELECT MIN(ti.column_size) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) WHEN (p.data_type) LIKE '%LARGE OBJECT%' THEN CASE WHEN (p.char_max_length) > 2147483647 THEN 2147483647 ELSE (p.char_max_length) END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' THEN (p.char_max_length) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + (0) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END ELSE (p.numeric_precision) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) = 'Integer' THEN CASE WHEN (p.numeric_precision) < 5 THEN 2 WHEN (p.numeric_precision) < 10 THEN 4 WHEN (p.numeric_precision) < 19 THEN 8 ELSE (p.numeric_precision) + 1 END WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_precision) + 2 WHEN (p.data_type) = 'INTEGER' THEN 4 WHEN (p.data_type) = 'BIGINT' THEN 20 WHEN (p.data_type) = 'SMALLINT' THEN 2 WHEN (p.data_type) = 'REAL' THEN 4 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (p.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (p.data_type) = 'TIMESTAMP' THEN 16 WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_scale) WHEN (p.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (p.data_type) IN ('TIME', 'TIMESTAMP') OR (p.interval_type) LIKE '%SECOND' THEN (p.datetime_precision) ELSE NULL END AS SMALLINT),
  p.numeric_prec_radix,
  CAST(CASE WHEN ('YES') = 'YES' THEN 1 WHEN ('YES') = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254)),
  CAST(NULL AS VARCHAR(254)),
  (SELECT MIN(ti.sql_data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END),
  (SELECT MIN(ti.sql_datetime_sub) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END),
  p.char_octet_length,
  p.ordinal_position,
  CAST('YES' AS CHARACTER(3)),
  CAST(CASE WHEN (p.data_type) = 'INTEGER' THEN 10 WHEN (p.data_type) = 'SMALLINT' THEN 5 WHEN (p.data_type) = 'REAL' THEN 7 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (p.data_type) = 'BIGINT' THEN 19 WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) WHEN (p.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (p.numeric_precision) ELSE (p.char_max_length) END AS INTEGER),
  CAST(1 AS INTEGER)
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid
AND p.is_result = 'NO'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc3_procparams TO PUBLIC
/
CREATE VIEW tavik.odbc3_procrescols (procedure_cat, procedure_schem, procedure_name, column_name, column_type, data_type, type_name, column_size, buffer_length, decimal_digits, num_prec_radix, nullable, remarks, column_def, sql_data_type, sql_datetime_sub, char_octet_length, ordinal_position, is_nullable, "PRECISION", internal_version) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.parameter_name,
  CAST(CASE WHEN (p.is_result) = 'YES' THEN CASE WHEN (p.ordinal_position) = 0 THEN 5 ELSE 3 END WHEN (p.parameter_mode) = 'IN' THEN 1 WHEN (p.parameter_mode) = 'OUT' THEN 4 WHEN (p.parameter_mode) = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (p.domain_sysid) = 251 THEN -6 WHEN (p.domain_sysid) = 253 THEN -7 WHEN (p.domain_sysid) = 255 THEN -11 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 5 THEN 5 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) END AS SMALLINT),
  p.data_type,
  CAST(CASE WHEN (p.data_type) IN ('REAL', 'FLOAT', 'DOUBLE PRECISION') THEN ((SELECT MIN(ti.column_size) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) WHEN (p.data_type) LIKE '%LARGE OBJECT%' THEN CASE WHEN (p.char_max_length) > 2147483647 THEN 2147483647 ELSE (p.char_max_length) END WHEN (p.data_type) LIKE '%CHARACTER%' OR (p.data_type) LIKE '%BINARY%' THEN (p.char_max_length) WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + (0) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END ELSE (p.numeric_precision) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) = 'Integer' THEN CASE WHEN (p.numeric_precision) < 5 THEN 2 WHEN (p.numeric_precision) < 10 THEN 4 WHEN (p.numeric_precision) < 19 THEN 8 ELSE (p.numeric_precision) + 1 END WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_precision) + 2 WHEN (p.data_type) = 'INTEGER' THEN 4 WHEN (p.data_type) = 'BIGINT' THEN 20 WHEN (p.data_type) = 'SMALLINT' THEN 2 WHEN (p.data_type) = 'REAL' THEN 4 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (p.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (p.data_type) = 'TIMESTAMP' THEN 16 WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_scale) WHEN (p.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (p.data_type) IN ('TIME', 'TIMESTAMP') OR (p.interval_type) LIKE '%SECOND' THEN (p.datetime_precision) ELSE NULL END AS SMALLINT),
  p.numeric_prec_radix,
  CAST(CASE WHEN ('YES') = 'YES' THEN 1 WHEN ('YES') = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254)),
  CAST(NULL AS VARCHAR(254)),
  (SELECT MIN(ti.sql_data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END),
  (SELECT MIN(ti.sql_datetime_sub) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END),
  p.char_octet_length,
  p.ordinal_position,
  CAST('YES' AS CHARACTER(3)),
  CAST(CASE WHEN (p.data_type) = 'INTEGER' THEN 10 WHEN (p.data_type) = 'SMALLINT' THEN 5 WHEN (p.data_type) = 'REAL' THEN 7 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (p.data_type) = 'BIGINT' THEN 19 WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) WHEN (p.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (p.numeric_precision) ELSE (p.char_max_length) END AS INTEGER),
  CAST(1 AS INTEGER)
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid
AND p.is_result = 'YES'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc3_procrescols TO PUBLIC
/
CREATE VIEW tavik.odbc_procparams (procedure_qualifie, procedure_owner, procedure_name, column_name, column_type, data_type, type_name, "PRECISION", length, scale, radix, nullable, remarks) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.parameter_name,
  CAST(CASE WHEN (p.is_result) = 'YES' THEN CASE WHEN (p.ordinal_position) = 0 THEN 5 ELSE 3 END WHEN (p.parameter_mode) = 'IN' THEN 1 WHEN (p.parameter_mode) = 'OUT' THEN 4 WHEN (p.parameter_mode) = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (p.domain_sysid) = 251 THEN -6 WHEN (p.domain_sysid) = 253 THEN -7 WHEN (p.domain_sysid) = 255 THEN -11 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 5 THEN 5 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) END AS SMALLINT),
  p.data_type,
  CAST(CASE WHEN (p.data_type) = 'INTEGER' THEN 10 WHEN (p.data_type) = 'SMALLINT' THEN 5 WHEN (p.data_type) = 'REAL' THEN 7 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (p.data_type) = 'BIGINT' THEN 19 WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) WHEN (p.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (p.numeric_precision) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) = 'Integer' THEN CASE WHEN (p.numeric_precision) < 5 THEN 2 WHEN (p.numeric_precision) < 10 THEN 4 WHEN (p.numeric_precision) < 19 THEN 8 ELSE (p.numeric_precision) + 1 END WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_precision) + 2 WHEN (p.data_type) = 'INTEGER' THEN 4 WHEN (p.data_type) = 'BIGINT' THEN 20 WHEN (p.data_type) = 'SMALLINT' THEN 2 WHEN (p.data_type) = 'REAL' THEN 4 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (p.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (p.data_type) = 'TIMESTAMP' THEN 16 WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_scale) WHEN (p.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (p.data_type) IN ('TIME', 'TIMESTAMP') OR (p.interval_type) LIKE '%SECOND' THEN (p.datetime_precision) ELSE NULL END AS SMALLINT),
  p.numeric_prec_radix,
  CAST(CASE WHEN ('YES') = 'YES' THEN 1 WHEN ('YES') = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254))
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid
AND p.is_result = 'NO'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_procparams TO PUBLIC
/
CREATE VIEW tavik.odbc_procrescols (procedure_qualifie, procedure_owner, procedure_name, column_name, column_type, data_type, type_name, "PRECISION", length, scale, radix, nullable, remarks) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.parameter_name,
  CAST(CASE WHEN (p.is_result) = 'YES' THEN CASE WHEN (p.ordinal_position) = 0 THEN 5 ELSE 3 END WHEN (p.parameter_mode) = 'IN' THEN 1 WHEN (p.parameter_mode) = 'OUT' THEN 4 WHEN (p.parameter_mode) = 'INOUT' THEN 2 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (p.domain_sysid) = 251 THEN -6 WHEN (p.domain_sysid) = 253 THEN -7 WHEN (p.domain_sysid) = 255 THEN -11 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 5 THEN 5 WHEN (p.data_type) = 'Integer' AND (p.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN p.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(p.interval_type) ELSE p.data_type END)) END AS SMALLINT),
  p.data_type,
  CAST(CASE WHEN (p.data_type) = 'INTEGER' THEN 10 WHEN (p.data_type) = 'SMALLINT' THEN 5 WHEN (p.data_type) = 'REAL' THEN 7 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (p.data_type) = 'BIGINT' THEN 19 WHEN (p.data_type) = 'DATE' THEN 10 WHEN (p.data_type) = 'TIME' THEN 8 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) = 'INTERVAL' THEN (p.interval_precision) + CASE WHEN (p.datetime_precision) <> 0 THEN (p.datetime_precision) + 1 ELSE 0 END WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) WHEN (p.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (p.numeric_precision) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) = 'Integer' THEN CASE WHEN (p.numeric_precision) < 5 THEN 2 WHEN (p.numeric_precision) < 10 THEN 4 WHEN (p.numeric_precision) < 19 THEN 8 ELSE (p.numeric_precision) + 1 END WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_precision) + 2 WHEN (p.data_type) = 'INTEGER' THEN 4 WHEN (p.data_type) = 'BIGINT' THEN 20 WHEN (p.data_type) = 'SMALLINT' THEN 2 WHEN (p.data_type) = 'REAL' THEN 4 WHEN (p.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (p.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (p.data_type) = 'TIMESTAMP' THEN 16 WHEN (p.data_type) LIKE 'NATIONAL%' THEN 4 * (p.char_max_length) ELSE (p.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (p.data_type) IN ('DECIMAL', 'NUMERIC') THEN (p.numeric_scale) WHEN (p.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (p.data_type) IN ('TIME', 'TIMESTAMP') OR (p.interval_type) LIKE '%SECOND' THEN (p.datetime_precision) ELSE NULL END AS SMALLINT),
  p.numeric_prec_radix,
  CAST(CASE WHEN ('YES') = 'YES' THEN 1 WHEN ('YES') = 'NO ' THEN 0 ELSE 4711 END AS SMALLINT),
  CAST(NULL AS VARCHAR(254))
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.routine_sysid
AND p.is_result = 'YES'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_procrescols TO PUBLIC
/
CREATE VIEW tavik.odbc3_speccolumns (scope, table_cat, table_schem, table_name, column_name, data_type, type_name, column_size, buffer_length, decimal_digits, pseudo_column, "PRECISION", internal_version) AS
SELECT CAST(CASE WHEN ('SESSION') = 'SESSION' THEN 2 WHEN ('SESSION') = 'CURRENT' THEN 0 WHEN ('SESSION') = 'TRANSAC' THEN 1 ELSE NULL END AS SMALLINT),
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  CAST(CASE WHEN (c.domain_sysid) = 251 THEN -6 WHEN (c.domain_sysid) = 253 THEN -7 WHEN (c.domain_sysid) = 255 THEN -11 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 5 THEN 5 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) END AS SMALLINT),
  c.data_type,
  CAST(CASE WHEN (c.data_type) IN ('REAL', 'FLOAT', 'DOUBLE PRECISION') THEN ((SELECT MIN(ti.column_size) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) WHEN (c.data_type) LIKE '%LARGE OBJECT%' THEN CASE WHEN (c.char_max_length) > 2147483647 THEN 2147483647 ELSE (c.char_max_length) END WHEN (c.data_type) LIKE '%CHARACTER%' OR (c.data_type) LIKE '%BINARY%' THEN (c.char_max_length) WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + (0) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END ELSE (c.numeric_precision) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) = 'Integer' THEN CASE WHEN (c.numeric_precision) < 5 THEN 2 WHEN (c.numeric_precision) < 10 THEN 4 WHEN (c.numeric_precision) < 19 THEN 8 ELSE (c.numeric_precision) + 1 END WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_precision) + 2 WHEN (c.data_type) = 'INTEGER' THEN 4 WHEN (c.data_type) = 'BIGINT' THEN 20 WHEN (c.data_type) = 'SMALLINT' THEN 2 WHEN (c.data_type) = 'REAL' THEN 4 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (c.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (c.data_type) = 'TIMESTAMP' THEN 16 WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_scale) WHEN (c.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (c.data_type) IN ('TIME', 'TIMESTAMP') OR (c.interval_type) LIKE '%SECOND' THEN (c.datetime_precision) ELSE NULL END AS SMALLINT),
  CAST(CASE WHEN (c.ordinal_position) = 0 THEN 2 WHEN (c.ordinal_position) > 0 THEN 1 ELSE 0 END AS SMALLINT),
  CAST(CASE WHEN (c.data_type) = 'INTEGER' THEN 10 WHEN (c.data_type) = 'SMALLINT' THEN 5 WHEN (c.data_type) = 'REAL' THEN 7 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (c.data_type) = 'BIGINT' THEN 19 WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) WHEN (c.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (c.numeric_precision) ELSE (c.char_max_length) END AS INTEGER),
  CAST(1 AS INTEGER)
FROM SYSTEM.KEY_COLUMN_USAGE kc, SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE kc.key_type = 'PRIMARY KEY' AND c.table_sysid = kc.table_sysid AND c.column_name = kc.column_name
AND o.object_sysid = kc.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = kc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc3_speccolumns TO PUBLIC
/
CREATE VIEW tavik.odbc_speccolumns (scope, table_qualifier, table_owner, table_name, column_name, data_type, type_name, "PRECISION", length, scale, pseudo_column) AS
SELECT CAST(CASE WHEN ('SESSION') = 'SESSION' THEN 2 WHEN ('SESSION') = 'CURRENT' THEN 0 WHEN ('SESSION') = 'TRANSAC' THEN 1 ELSE NULL END AS SMALLINT),
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  CAST(CASE WHEN (c.domain_sysid) = 251 THEN -6 WHEN (c.domain_sysid) = 253 THEN -7 WHEN (c.domain_sysid) = 255 THEN -11 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 5 THEN 5 WHEN (c.data_type) = 'Integer' AND (c.numeric_precision) < 10 THEN 4 ELSE ((SELECT MIN(ti.data_type) FROM SYSTEM.TYPE_INFO ti WHERE ti.type_name = CASE WHEN c.data_type = 'INTERVAL' THEN 'INTERVAL ' || TRIM(c.interval_type) ELSE c.data_type END)) END AS SMALLINT),
  c.data_type,
  CAST(CASE WHEN (c.data_type) = 'INTEGER' THEN 10 WHEN (c.data_type) = 'SMALLINT' THEN 5 WHEN (c.data_type) = 'REAL' THEN 7 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT') THEN 15 WHEN (c.data_type) = 'BIGINT' THEN 19 WHEN (c.data_type) = 'DATE' THEN 10 WHEN (c.data_type) = 'TIME' THEN 8 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'TIMESTAMP' THEN 19 + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) = 'INTERVAL' THEN (c.interval_precision) + CASE WHEN (c.datetime_precision) <> 0 THEN (c.datetime_precision) + 1 ELSE 0 END WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) WHEN (c.data_type) IN ('Integer', 'Float', 'DECIMAL', 'NUMERIC') THEN (c.numeric_precision) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) = 'Integer' THEN CASE WHEN (c.numeric_precision) < 5 THEN 2 WHEN (c.numeric_precision) < 10 THEN 4 WHEN (c.numeric_precision) < 19 THEN 8 ELSE (c.numeric_precision) + 1 END WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_precision) + 2 WHEN (c.data_type) = 'INTEGER' THEN 4 WHEN (c.data_type) = 'BIGINT' THEN 20 WHEN (c.data_type) = 'SMALLINT' THEN 2 WHEN (c.data_type) = 'REAL' THEN 4 WHEN (c.data_type) IN ('DOUBLE PRECISION', 'FLOAT', 'Float') THEN 8 WHEN (c.data_type) IN ('DATE', 'TIME') THEN 6 WHEN (c.data_type) = 'TIMESTAMP' THEN 16 WHEN (c.data_type) LIKE 'NATIONAL%' THEN 4 * (c.char_max_length) ELSE (c.char_max_length) END AS INTEGER),
  CAST(CASE WHEN (c.data_type) IN ('DECIMAL', 'NUMERIC') THEN (c.numeric_scale) WHEN (c.data_type) IN ('INTEGER', 'SMALLINT', 'BIGINT', 'Integer') THEN 0 WHEN (c.data_type) IN ('TIME', 'TIMESTAMP') OR (c.interval_type) LIKE '%SECOND' THEN (c.datetime_precision) ELSE NULL END AS SMALLINT),
  CAST(CASE WHEN (c.ordinal_position) = 0 THEN 2 WHEN (c.ordinal_position) > 0 THEN 1 ELSE 0 END AS SMALLINT)
FROM SYSTEM.KEY_COLUMN_USAGE kc, SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE kc.key_type = 'PRIMARY KEY' AND c.table_sysid = kc.table_sysid AND c.column_name = kc.column_name
AND o.object_sysid = kc.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = kc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_speccolumns TO PUBLIC
/
CREATE VIEW tavik.odbc_statistics (table_qualifier, table_owner, table_name, non_unique, index_qualifier, index_name, type, seq_in_index, column_name, collation, cardinality, pages, filter_condition) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST(CASE WHEN tc.constraint_type = 'INDEX' THEN 1 ELSE 0 END AS SMALLINT),
  CAST('' AS VARCHAR(128)),
  i.object_name,
  CAST(3 AS SMALLINT),
  CAST(k.ordinal_position AS SMALLINT),
  k.column_name,
  CAST(CASE WHEN k.is_ascending = 'NO' THEN 'D' ELSE 'A' END AS CHARACTER(1)),
  CAST(tc.constraint_card AS INTEGER),
  CAST(NULL AS INTEGER),
  CAST(NULL AS VARCHAR(254))
FROM SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS o, SYSTEM.OBJECTS i
WHERE tc.constraint_type IN ('PRIMARY KEY', 'UNIQUE', 'INDEX', 'INDEX UNIQUE')
AND k.constraint_sysid = tc.constraint_sysid AND k.table_sysid = tc.table_sysid
AND o.object_sysid = tc.table_sysid AND i.object_sysid = tc.constraint_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = tc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON tavik.odbc_statistics TO PUBLIC
/
CREATE VIEW tavik.odbc_tableprivs (table_qualifier, table_owner, table_name, grantor, grantee, privilege, is_grantable) AS
SELECT table_catalog, table_schema, table_name, grantor, grantee, privilege_type, is_grantable
FROM information_schema.table_privileges
/
GRANT SELECT ON tavik.odbc_tableprivs TO PUBLIC
/
CREATE VIEW tavik.odbc_tables (table_qualifier, table_owner, table_name, table_type, remarks, remarks_u) AS
SELECT table_catalog, table_schema, table_name, table_type, CAST(NULL AS VARCHAR(254)),
  CAST(NULL AS NATIONAL CHARACTER VARYING(254))
FROM information_schema.tables
/
GRANT SELECT ON tavik.odbc_tables TO PUBLIC
