-- The schema information_schema: its domains, helper functions and views. Views list their
-- columns: the catalog's tables may gain columns, the views keep theirs. A user sees an
-- object of a schema he owns, or one on which a privilege names him or PUBLIC; the views
-- spell that test out in SQL, so that they do not depend on a routine's execution.
CREATE SCHEMA information_schema
/
-- The domains.
CREATE DOMAIN information_schema.sql_identifier CHARACTER VARYING(128)
/
GRANT USAGE ON DOMAIN information_schema.sql_identifier TO PUBLIC WITH GRANT OPTION
/
CREATE DOMAIN information_schema.character_data CHARACTER VARYING(15000)
/
GRANT USAGE ON DOMAIN information_schema.character_data TO PUBLIC WITH GRANT OPTION
/
CREATE DOMAIN information_schema.cardinal_number INTEGER
  CONSTRAINT information_schema.cardinal_number_domain_check CHECK (VALUE >= 0)
/
GRANT USAGE ON DOMAIN information_schema.cardinal_number TO PUBLIC WITH GRANT OPTION
/
CREATE DOMAIN information_schema.time_stamp TIMESTAMP(2) DEFAULT CURRENT_TIMESTAMP(2)
/
GRANT USAGE ON DOMAIN information_schema.time_stamp TO PUBLIC WITH GRANT OPTION
/
-- The helper functions.
CREATE FUNCTION information_schema.view_owner (view_id INT, user_name VARCHAR(128)) RETURNS INT
READS SQL DATA
BEGIN
  DECLARE owned INT;
  SELECT COUNT(*) INTO owned FROM SYSTEM.OBJECTS v, SYSTEM.OBJECTS s
  WHERE v.object_sysid = view_id AND s.object_type = 'SCHEMA'
  AND s.object_name = v.object_schema AND s.object_schema = user_name;
  IF owned > 0 THEN
    RETURN 1;
  END IF;
  RETURN 0;
END
/
CREATE FUNCTION information_schema.info_source (start_offset INT, total_length INT, source_id INT,
  seqno INT, source NATIONAL CHARACTER VARYING(800)) RETURNS NATIONAL CHARACTER VARYING(800)
READS SQL DATA
BEGIN
  DECLARE shift INT;
  DECLARE following NATIONAL CHARACTER VARYING(800);
  SET shift = MOD(start_offset, 800);
  IF shift = 0 THEN
    RETURN source;
  END IF;
  SET following = N'';
  SELECT d.source_definition INTO following FROM SYSTEM.SOURCE_DEFINITION d
  WHERE d.source_sysid = source_id AND d.sequence_no = seqno + 1;
  RETURN SUBSTRING(SUBSTRING(source FROM shift + 1) || following FROM 1 FOR 800);
END
/
CREATE FUNCTION information_schema.collation_definition (collation_id INT, seqno INT)
  RETURNS NATIONAL CHARACTER VARYING(800)
READS SQL DATA
BEGIN
  DECLARE shift INT;
  DECLARE piece NATIONAL CHARACTER VARYING(800);
  DECLARE following NATIONAL CHARACTER VARYING(800);
  SET following = N'';
  SELECT MOD(d.collation_def_char_offset, 800), d.collation_def INTO shift, piece
  FROM SYSTEM.COLLATE_DEFS d WHERE d.collation_sysid = collation_id AND d.collation_seqno = seqno;
  IF shift = 0 THEN
    RETURN piece;
  END IF;
  SELECT d.collation_def INTO following FROM SYSTEM.COLLATE_DEFS d
  WHERE d.collation_sysid = collation_id AND d.collation_seqno = seqno + 1;
  RETURN SUBSTRING(SUBSTRING(piece FROM shift + 1) || following FROM 1 FOR 800);
END
/
CREATE FUNCTION information_schema.ext_routine_source (routine_id INT, start_offset INT,
  total_length INT, line_number INT) RETURNS NATIONAL CHARACTER VARYING(800)
READS SQL DATA
BEGIN
  DECLARE first_char INT;
  DECLARE piece NATIONAL CHARACTER VARYING(800);
  DECLARE following NATIONAL CHARACTER VARYING(800);
  SET first_char = start_offset + 800 * (line_number - 1);
  IF first_char >= start_offset + total_length THEN
    RETURN NULL;
  END IF;
  SET piece = N'';
  SET following = N'';
  SELECT d.source_definition INTO piece FROM SYSTEM.SOURCE_DEFINITION d
  WHERE d.source_sysid = routine_id AND d.source_type = 'ROUTINE' AND d.sequence_no = first_char / 800 + 1;
  SELECT d.source_definition INTO following FROM SYSTEM.SOURCE_DEFINITION d
  WHERE d.source_sysid = routine_id AND d.source_type = 'ROUTINE' AND d.sequence_no = first_char / 800 + 2;
  RETURN SUBSTRING(SUBSTRING(piece FROM MOD(first_char, 800) + 1) || following
                   FROM 1 FOR CASE WHEN start_offset + total_length - first_char < 800
                                   THEN start_offset + total_length - first_char ELSE 800 END);
END
/
CREATE VIEW information_schema.ext_onerow (m) AS
SELECT m FROM SYSTEM.ONEROW
/
GRANT SELECT ON information_schema.ext_onerow TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.information_schema_catalog_name (catalog_name) AS
SELECT CAST('' AS VARCHAR(128)) FROM SYSTEM.ONEROW
/
GRANT SELECT ON information_schema.information_schema_catalog_name TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.schemata (catalog_name, schema_name, schema_owner, default_character_set_catalog, default_character_set_schema, default_character_set_name, sql_path) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_name,
  o.object_schema,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = sc.def_charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = sc.def_charset_sysid),
  sc.sql_path
FROM SYSTEM.OBJECTS o, SYSTEM.SCHEMATA sc
WHERE o.object_sysid = sc.schema_sysid
AND (o.object_schema = CURRENT_USER OR EXISTS (SELECT * FROM SYSTEM.OBJECTS t, SYSTEM.TABLE_PRIVILEGES tp
  WHERE t.object_schema = o.object_name AND tp.table_sysid = t.object_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.schemata TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.domains (domain_catalog, domain_schema, domain_name, data_type, lob_maximum_length, character_maximum_length, character_octet_length, character_set_catalog, character_set_schema, character_set_name, collation_catalog, collation_schema, collation_name, numeric_precision, numeric_precision_radix, numeric_scale, datetime_precision, interval_type, interval_precision, domain_default) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  d.data_type,
  CASE WHEN d.data_type LIKE '%LARGE OBJECT%' THEN d.char_max_length ELSE NULL END,
  CASE WHEN d.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE d.char_max_length END,
  CASE WHEN d.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE d.char_octet_length END,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.collation_sysid),
  d.numeric_precision,
  d.numeric_prec_radix,
  d.numeric_scale,
  d.datetime_precision,
  d.interval_type,
  d.interval_precision,
  d.domain_default
FROM SYSTEM.DOMAINS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.domain_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = d.domain_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.domains TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.domain_constraints (constraint_catalog, constraint_schema, constraint_name, domain_catalog, domain_schema, domain_name, is_deferrable, initially_deferred) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  dc.is_deferrable,
  dc.initially_deferred
FROM SYSTEM.DOMAIN_CONSTRAINTS dc, SYSTEM.OBJECTS c, SYSTEM.OBJECTS o
WHERE c.object_sysid = dc.constraint_sysid AND o.object_sysid = dc.domain_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.domain_constraints TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.tables (table_catalog, table_schema, table_name, table_type) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  t.table_type
FROM SYSTEM.OBJECTS o, SYSTEM.TABLES t
WHERE o.object_sysid = t.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.tables TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.views (table_catalog, table_schema, table_name, view_definition, check_option, is_updatable) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  v.view_definition,
  v.check_option,
  v.is_updatable
FROM SYSTEM.VIEWS v, SYSTEM.OBJECTS o
WHERE o.object_sysid = v.view_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.views TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.columns (table_catalog, table_schema, table_name, column_name, ordinal_position, column_default, is_nullable, data_type, lob_maximum_length, character_maximum_length, character_octet_length, numeric_precision, numeric_precision_radix, numeric_scale, datetime_precision, interval_type, interval_precision, character_set_catalog, character_set_schema, character_set_name, collation_catalog, collation_schema, collation_name, domain_catalog, domain_schema, domain_name, user_defined_type_catalog, user_defined_type_schema, user_defined_type_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  c.ordinal_position,
  c.column_default,
  c.is_nullable,
  c.data_type,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN c.char_max_length ELSE NULL END,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE c.char_max_length END,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE c.char_octet_length END,
  c.numeric_precision,
  c.numeric_prec_radix,
  c.numeric_scale,
  c.datetime_precision,
  c.interval_type,
  c.interval_precision,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.collation_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.domain_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.domain_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.udt_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.udt_sysid)
FROM SYSTEM.OBJECTS o, SYSTEM.COLUMNS c
WHERE o.object_sysid = c.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.columns TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.table_privileges (grantor, grantee, table_catalog, table_schema, table_name, privilege_type, is_grantable) AS
SELECT p.grantor,
  p.grantee,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.privilege_type,
  p.is_grantable
FROM SYSTEM.TABLE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.table_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.column_privileges (grantor, grantee, table_catalog, table_schema, table_name, column_name, privilege_type, is_grantable) AS
SELECT p.grantor,
  p.grantee,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  p.column_name,
  p.privilege_type,
  p.is_grantable
FROM SYSTEM.COLUMN_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.column_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.usage_privileges (grantor, grantee, object_catalog, object_schema, object_name, object_type, privilege_type, is_grantable) AS
SELECT p.grantor,
  p.grantee,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  o.object_type,
  CAST('USAGE' AS CHARACTER(20)),
  p.is_grantable
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.object_sysid
AND o.object_type NOT IN ('FUNCTION', 'PROCEDURE')
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.usage_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.table_constraints (constraint_catalog, constraint_schema, constraint_name, table_catalog, table_schema, table_name, constraint_type, is_deferrable, initially_deferred) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  tc.constraint_type,
  tc.is_deferrable,
  tc.initially_deferred
FROM SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.OBJECTS c, SYSTEM.OBJECTS o
WHERE c.object_sysid = tc.constraint_sysid AND o.object_sysid = tc.table_sysid
AND tc.constraint_type IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY', 'CHECK')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = tc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.table_constraints TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.referential_constraints (constraint_catalog, constraint_schema, constraint_name, unique_constraint_catalog, unique_constraint_schema, unique_constraint_name, match_option, update_rule, delete_rule) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = r.unique_const_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = r.unique_const_sysid),
  r.match_option,
  r.update_rule,
  r.delete_rule
FROM SYSTEM.REFER_CONSTRAINTS r, SYSTEM.OBJECTS c, SYSTEM.OBJECTS o
WHERE c.object_sysid = r.constraint_sysid AND o.object_sysid = r.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = r.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.referential_constraints TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.check_constraints (constraint_catalog, constraint_schema, constraint_name, check_clause) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  k.check_clause
FROM SYSTEM.CHECK_CONSTRAINTS k, SYSTEM.OBJECTS c
WHERE c.object_sysid = k.constraint_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = c.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.check_constraints TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.key_column_usage (constraint_catalog, constraint_schema, constraint_name, table_catalog, table_schema, table_name, column_name, ordinal_position) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  k.column_name,
  k.ordinal_position
FROM SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS c, SYSTEM.OBJECTS o
WHERE c.object_sysid = k.constraint_sysid AND o.object_sysid = k.table_sysid
AND k.key_type IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = k.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.key_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.character_sets (character_set_catalog, character_set_schema, character_set_name, form_of_use, number_of_characters, default_collate_catalog, default_collate_schema, default_collate_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  o.object_name,
  c.number_of_chars,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.def_collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = c.def_collation_sysid)
FROM SYSTEM.CHAR_SETS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.charset_sysid
/
GRANT SELECT ON information_schema.character_sets TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.collations (collation_catalog, collation_schema, collation_name, character_set_catalog, character_set_schema, character_set_name, pad_attribute) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = l.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = l.charset_sysid),
  l.pad_attribute
FROM SYSTEM.COLLATIONS l, SYSTEM.OBJECTS o
WHERE o.object_sysid = l.collation_sysid
/
GRANT SELECT ON information_schema.collations TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.translations (translation_catalog, translation_schema, translation_name, source_character_set_catalog, source_character_set_schema, source_character_set_name, target_character_set_catalog, target_character_set_schema, target_character_set_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.source_charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.source_charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.target_charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.target_charset_sysid)
FROM SYSTEM.TRANSLATIONS t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.translation_sysid
/
GRANT SELECT ON information_schema.translations TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.view_table_usage (view_catalog, view_schema, view_name, table_catalog, table_schema, table_name) AS
SELECT CAST('' AS VARCHAR(128)),
  v.object_schema,
  v.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS v, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'VIEW' AND v.object_sysid = u.used_by_sysid AND t.object_sysid = u.object_sysid
AND u.object_type IN ('BASE TABLE', 'VIEW')
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = v.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.view_table_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.view_column_usage (view_catalog, view_schema, view_name, table_catalog, table_schema, table_name, column_name) AS
SELECT CAST('' AS VARCHAR(128)),
  v.object_schema,
  v.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  u.column_name
FROM SYSTEM.OBJECT_COLUMN_USE u, SYSTEM.OBJECTS v, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'VIEW' AND v.object_sysid = u.used_by_sysid AND t.object_sysid = u.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = v.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.view_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.constraint_table_usage (table_catalog, table_schema, table_name, constraint_catalog, constraint_schema, constraint_name) AS
SELECT CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS c, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'CONSTRAINT' AND c.object_sysid = u.used_by_sysid AND t.object_sysid = u.object_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = t.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.constraint_table_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.constraint_column_usage (table_catalog, table_schema, table_name, column_name, constraint_catalog, constraint_schema, constraint_name) AS
SELECT CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  u.column_name,
  CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name
FROM SYSTEM.OBJECT_COLUMN_USE u, SYSTEM.OBJECTS c, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'CONSTRAINT' AND c.object_sysid = u.used_by_sysid AND t.object_sysid = u.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = t.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.constraint_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.column_domain_usage (domain_catalog, domain_schema, domain_name, table_catalog, table_schema, table_name, column_name) AS
SELECT CAST('' AS VARCHAR(128)),
  d.object_schema,
  d.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  c.column_name
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS d, SYSTEM.OBJECTS t
WHERE d.object_sysid = c.domain_sysid AND t.object_sysid = c.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = d.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.column_domain_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.triggers (trigger_catalog, trigger_schema, trigger_name, event_manipulation, event_object_catalog, event_object_schema, event_object_table, action_order, action_condition, action_statement, action_orientation, condition_timing, condition_reference_old_table, condition_reference_new_table, column_list_is_implicit, created) AS
SELECT CAST('' AS VARCHAR(128)),
  g.object_schema,
  g.object_name,
  r.event_manipulation,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  r.action_order,
  r.action_condition,
  r.action_statement,
  r.action_orientation,
  r.condition_timing,
  r.cond_ref_old_table,
  r.cond_ref_new_table,
  r.cols_is_implicit,
  g.object_created
FROM SYSTEM.TRIGGERS r, SYSTEM.OBJECTS g, SYSTEM.OBJECTS t
WHERE g.object_sysid = r.trigger_sysid AND t.object_sysid = r.event_table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = g.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.triggers TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.triggered_update_columns (trigger_catalog, trigger_schema, trigger_name, event_object_catalog, event_object_schema, event_object_table, event_object_column) AS
SELECT CAST('' AS VARCHAR(128)),
  g.object_schema,
  g.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  CAST(TRIM(TRAILING ' ' FROM c.column_name) AS VARCHAR(128))
FROM SYSTEM.TRIGGERED_COLUMNS c, SYSTEM.OBJECTS g, SYSTEM.OBJECTS t
WHERE g.object_sysid = c.trigger_sysid AND t.object_sysid = c.event_table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = g.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.triggered_update_columns TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.routine_table_usage (specific_catalog, specific_schema, specific_name, routine_catalog, routine_schema, routine_name, table_catalog, table_schema, table_name) AS
SELECT CAST('' AS VARCHAR(128)),
  sn.specific_schema,
  sn.specific_name,
  CAST('' AS VARCHAR(128)),
  r.object_schema,
  r.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS r, SYSTEM.SPECIFIC_NAMES sn, SYSTEM.OBJECTS t
WHERE u.used_by_type IN ('FUNCTION', 'PROCEDURE') AND r.object_sysid = u.used_by_sysid
AND sn.routine_sysid = u.used_by_sysid AND t.object_sysid = u.object_sysid
AND u.object_type IN ('BASE TABLE', 'VIEW')
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = r.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.routine_table_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.routine_column_usage (specific_catalog, specific_schema, specific_name, routine_catalog, routine_schema, routine_name, table_catalog, table_schema, table_name, column_name) AS
SELECT CAST('' AS VARCHAR(128)),
  sn.specific_schema,
  sn.specific_name,
  CAST('' AS VARCHAR(128)),
  r.object_schema,
  r.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  u.column_name
FROM SYSTEM.OBJECT_COLUMN_USE u, SYSTEM.OBJECTS r, SYSTEM.SPECIFIC_NAMES sn, SYSTEM.OBJECTS t
WHERE u.used_by_type IN ('FUNCTION', 'PROCEDURE') AND r.object_sysid = u.used_by_sysid
AND sn.routine_sysid = u.used_by_sysid AND t.object_sysid = u.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = r.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.routine_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_parameters (routine_sysid, data_type, lob_max_length, char_max_length, char_octet_length, cs_catalog_name, cs_object_schema, cs_object_name, co_catalog_name, co_object_schema, co_object_name, udt_catalog_name, udt_object_schema, udt_object_name, numeric_precision, numeric_prec_radix, numeric_scale, datetime_precision, interval_type, interval_precision) AS
SELECT p.routine_sysid,
  p.data_type,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN p.char_max_length ELSE NULL END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_max_length END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_octet_length END,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  p.numeric_precision,
  p.numeric_prec_radix,
  p.numeric_scale,
  p.datetime_precision,
  p.interval_type,
  p.interval_precision
FROM SYSTEM.PARAMETERS p
WHERE p.is_result = 'YES'
/
GRANT SELECT ON information_schema.ext_parameters TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.routines (specific_catalog, specific_schema, specific_name, routine_catalog, routine_schema, routine_name, module_catalog, module_schema, module_name, routine_type, data_type, lob_maximum_length, character_maximum_length, character_octet_length, character_set_catalog, character_set_schema, character_set_name, collation_catalog, collation_schema, collation_name, user_defined_type_catalog, user_defined_type_schema, user_defined_type_name, numeric_precision, numeric_precision_radix, numeric_scale, datetime_precision, interval_type, interval_precision, external_language, is_deterministic, sql_data_access, routine_body, routine_definition, external_name, parameter_style, sql_path, schema_level_routine, is_result) AS
SELECT CAST('' AS VARCHAR(128)),
  sn.specific_schema,
  sn.specific_name,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = r.module_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = r.module_sysid),
  r.routine_type,
  p.data_type,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN p.char_max_length ELSE NULL END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_max_length END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_octet_length END,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  p.numeric_precision,
  p.numeric_prec_radix,
  p.numeric_scale,
  p.datetime_precision,
  p.interval_type,
  p.interval_precision,
  r.external_language,
  r.is_deterministic,
  r.sql_data_access,
  r.routine_body,
  CASE WHEN EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER) THEN r.routine_definition ELSE NULL END,
  r.external_name,
  r.parameter_style,
  r.sql_path,
  r.schema_level_rou,
  CAST('NO' AS CHARACTER(3))
FROM SYSTEM.ROUTINES r INNER JOIN SYSTEM.OBJECTS o ON o.object_sysid = r.routine_sysid
INNER JOIN SYSTEM.SPECIFIC_NAMES sn ON sn.routine_sysid = r.routine_sysid
LEFT OUTER JOIN SYSTEM.PARAMETERS p ON p.routine_sysid = r.routine_sysid AND p.is_result = 'YES'
WHERE (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = r.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.routines TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.parameters (specific_catalog, specific_schema, specific_name, ordinal_position, parameter_mode, parameter_name, data_type, lob_maximum_length, character_maximum_length, character_octet_length, character_set_catalog, character_set_schema, character_set_name, collation_catalog, collation_schema, collation_name, user_defined_type_catalog, user_defined_type_schema, user_defined_type_name, numeric_precision, numeric_precision_radix, numeric_scale, datetime_precision, interval_type, interval_precision) AS
SELECT CAST('' AS VARCHAR(128)),
  sn.specific_schema,
  sn.specific_name,
  p.ordinal_position,
  p.parameter_mode,
  p.parameter_name,
  p.data_type,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN p.char_max_length ELSE NULL END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_max_length END,
  CASE WHEN p.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE p.char_octet_length END,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.collation_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = p.udt_sysid),
  p.numeric_precision,
  p.numeric_prec_radix,
  p.numeric_scale,
  p.datetime_precision,
  p.interval_type,
  p.interval_precision
FROM SYSTEM.PARAMETERS p, SYSTEM.OBJECTS o, SYSTEM.SPECIFIC_NAMES sn
WHERE o.object_sysid = p.routine_sysid AND sn.routine_sysid = p.routine_sysid AND p.is_result = 'NO'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = p.routine_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.parameters TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.routine_privileges (grantor, grantee, specific_catalog, specific_schema, specific_name, routine_catalog, routine_schema, routine_name, privilege_type, is_grantable) AS
SELECT p.grantor,
  p.grantee,
  CAST('' AS VARCHAR(128)),
  sn.specific_schema,
  sn.specific_name,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST('EXECUTE' AS CHARACTER(20)),
  p.is_grantable
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o, SYSTEM.SPECIFIC_NAMES sn
WHERE o.object_sysid = p.object_sysid AND sn.routine_sysid = p.object_sysid
AND o.object_type IN ('FUNCTION', 'PROCEDURE')
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.routine_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_languages (sql_language_source, sql_language_year, sql_language_conformance, sql_language_integrity, sql_language_implementation, sql_language_binding_style, sql_language_programming_language) AS
SELECT sql_language_source,
  sql_language_year,
  sql_language_conformance,
  sql_language_integrity,
  sql_language_implementation,
  sql_language_binding_style,
  sql_language_programming_language
FROM SYSTEM.SQL_LANGUAGES
/
GRANT SELECT ON information_schema.sql_languages TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.assertions (constraint_catalog, constraint_schema, constraint_name, is_deferrable, initially_deferred) AS
SELECT CAST('' AS VARCHAR(128)),
  c.object_schema,
  c.object_name,
  tc.is_deferrable,
  tc.initially_deferred
FROM SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.OBJECTS c
WHERE c.object_sysid = tc.constraint_sysid AND tc.constraint_type = 'ASSERTION'
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = c.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.assertions TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_collation_definitions (collation_catalog, collation_schema, collation_name, collation_version, collation_definition, collation_seqno, base_collation_catalog, base_collation_schema, base_collation_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  d.collation_type,
  d.collation_def,
  d.collation_seqno,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.from_collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = d.from_collation_sysid)
FROM SYSTEM.COLLATE_DEFS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.collation_sysid
/
GRANT SELECT ON information_schema.ext_collation_definitions TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_column_remarks (table_catalog, table_schema, table_name, column_name, remarks) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.column_name,
  c.remarks
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid AND c.remarks IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_column_remarks TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_databanks (databank_creator, databank_name, databank_type, is_online, file_number, file_name) AS
SELECT o.object_schema,
  d.databank_name,
  d.databank_type,
  d.is_online,
  d.databank_fileno,
  d.databank_filename
FROM SYSTEM.DATABANKS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.databank_sysid AND d.shadow_name IS NULL
AND (EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = 0
  AND up.object_privilege IN ('BACKUP', 'SHADOW') AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC'))
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = d.databank_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_databanks TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_idents (ident_creator, ident_name, ident_type, ident_schema) AS
SELECT o.object_schema,
  u.user_name,
  u.user_type,
  CAST(NULL AS VARCHAR(128))
FROM SYSTEM.USERS u, SYSTEM.OBJECTS o
WHERE o.object_sysid = u.user_sysid AND o.object_type = 'IDENT'
AND (o.object_schema = CURRENT_USER OR u.user_name = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_idents TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_index_column_usage (index_catalog, index_schema, index_name, is_unique, table_name, column_name, is_ascending, ordinal_position, collation_catalog, collation_schema, collation_name) AS
SELECT CAST('' AS VARCHAR(128)),
  i.object_schema,
  i.object_name,
  CAST(CASE WHEN tc.constraint_type = 'INDEX UNIQUE' THEN 'YES' ELSE 'NO' END AS CHARACTER(3)),
  o.object_name,
  k.column_name,
  k.is_ascending,
  k.ordinal_position,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = k.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = k.collation_sysid)
FROM SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.KEY_COLUMN_USAGE k, SYSTEM.OBJECTS i, SYSTEM.OBJECTS o
WHERE k.constraint_sysid = tc.constraint_sysid AND k.table_sysid = tc.table_sysid
AND i.object_sysid = tc.constraint_sysid AND o.object_sysid = tc.table_sysid
AND tc.constraint_type IN ('INDEX', 'INDEX UNIQUE')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = tc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_index_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_indexes (index_catalog, index_schema, index_name, table_name, is_unique) AS
SELECT CAST('' AS VARCHAR(128)),
  i.object_schema,
  i.object_name,
  o.object_name,
  CAST(CASE WHEN tc.constraint_type = 'INDEX UNIQUE' THEN 'YES' ELSE 'NO' END AS CHARACTER(3))
FROM SYSTEM.TABLE_CONSTRAINTS tc, SYSTEM.OBJECTS i, SYSTEM.OBJECTS o
WHERE i.object_sysid = tc.constraint_sysid AND o.object_sysid = tc.table_sysid
AND tc.constraint_type IN ('INDEX', 'INDEX UNIQUE')
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = tc.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_indexes TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_object_ident_usage (creator_name, object_catalog, object_schema, object_name, object_type, creation_date, alteration_date, remarks) AS
SELECT o.object_schema,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  o.object_type,
  o.object_created,
  o.object_altered,
  o.remarks
FROM SYSTEM.OBJECTS o
WHERE o.object_type NOT IN ('SCHEMA', 'IDENT')
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_object_ident_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_object_privileges (grantee, object_catalog, object_schema, object_name, object_type, privilege_type, grantor, is_grantable) AS
SELECT p.grantee,
  CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  o.object_type,
  p.object_privilege,
  p.grantor,
  p.is_grantable
FROM SYSTEM.USAGE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.object_sysid
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_object_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_schemas (schema_name) AS
SELECT o.object_name FROM SYSTEM.OBJECTS o
WHERE o.object_type = 'SCHEMA' AND o.object_schema = CURRENT_USER
/
GRANT SELECT ON information_schema.ext_schemas TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_sequences (sequence_catalog, sequence_schema, sequence_name, is_unique, initial_value, increment, maximum_value) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  q.is_unique,
  q.start_value,
  q.increment_value,
  q.max_value
FROM SYSTEM.SEQUENCES q, SYSTEM.OBJECTS o
WHERE o.object_sysid = q.sequence_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = q.sequence_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_sequences TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_shadows (shadow_creator, shadow_name, databank_name, is_online, file_number, file_name) AS
SELECT o.object_schema,
  d.shadow_name,
  d.databank_name,
  d.is_online,
  d.databank_fileno,
  d.databank_filename
FROM SYSTEM.DATABANKS d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.databank_sysid AND d.shadow_name IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = 0
  AND up.object_privilege IN ('BACKUP', 'SHADOW') AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC'))
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = d.databank_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_shadows TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_source_definition (object_catalog, object_schema, object_name, specific_name, column_name, object_type, source_definition, source_length, line_number) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  (SELECT sn.specific_name FROM SYSTEM.SPECIFIC_NAMES sn WHERE sn.routine_sysid = d.source_sysid),
  d.column_name,
  d.source_type,
  d.source_definition,
  d.source_length,
  d.sequence_no
FROM SYSTEM.SOURCE_DEFINITION d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.source_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_source_definition TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_synonyms (synonym_catalog, synonym_schema, synonym_name, table_catalog, table_schema, table_name) AS
SELECT CAST('' AS VARCHAR(128)),
  s.object_schema,
  s.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name
FROM SYSTEM.SYNONYMS y, SYSTEM.OBJECTS s, SYSTEM.OBJECTS t
WHERE s.object_sysid = y.synonym_sysid AND t.object_sysid = y.ordinary_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = t.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = y.ordinary_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_synonyms TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_system_privileges (grantee, privilege_type, grantor, is_grantable) AS
SELECT p.grantee,
  p.object_privilege,
  p.grantor,
  p.is_grantable
FROM SYSTEM.USAGE_PRIVILEGES p
WHERE p.object_sysid = 0
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_system_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_table_databank_usage (table_catalog, table_schema, table_name, databank_creator, databank_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.databank_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = t.databank_sysid)
FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.table_sysid AND t.databank_sysid IS NOT NULL
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_table_databank_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_object_object_using (using_object_type, using_object_catalog, using_object_schema, using_object_name, using_specific_name, used_object_type, used_object_catalog, used_object_schema, used_object_name, used_specific_name) AS
SELECT u.used_by_type,
  CAST('' AS VARCHAR(128)),
  a.object_schema,
  a.object_name,
  (SELECT sn.specific_name FROM SYSTEM.SPECIFIC_NAMES sn WHERE sn.routine_sysid = u.used_by_sysid),
  u.object_type,
  CAST('' AS VARCHAR(128)),
  b.object_schema,
  b.object_name,
  (SELECT sn.specific_name FROM SYSTEM.SPECIFIC_NAMES sn WHERE sn.routine_sysid = u.object_sysid)
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS a, SYSTEM.OBJECTS b
WHERE a.object_sysid = u.used_by_sysid AND b.object_sysid = u.object_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = a.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_object_object_using TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_object_object_used (used_object_type, used_object_catalog, used_object_schema, used_object_name, used_specific_name, using_object_type, using_object_catalog, using_object_schema, using_object_name, using_specific_name) AS
SELECT u.object_type,
  CAST('' AS VARCHAR(128)),
  b.object_schema,
  b.object_name,
  (SELECT sn.specific_name FROM SYSTEM.SPECIFIC_NAMES sn WHERE sn.routine_sysid = u.object_sysid),
  u.used_by_type,
  CAST('' AS VARCHAR(128)),
  a.object_schema,
  a.object_name,
  (SELECT sn.specific_name FROM SYSTEM.SPECIFIC_NAMES sn WHERE sn.routine_sysid = u.used_by_sysid)
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS a, SYSTEM.OBJECTS b
WHERE a.object_sysid = u.used_by_sysid AND b.object_sysid = u.object_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = b.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_object_object_used TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.modules (module_catalog, module_schema, module_name, default_character_set_catalog, default_character_set_schema, default_character_set_name, default_schema_catalog, default_schema, module_definition, sql_path) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = m.def_charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = m.def_charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = m.def_schema_sysid),
  m.module_definition,
  m.sql_path
FROM SYSTEM.MODULES m, SYSTEM.OBJECTS o
WHERE o.object_sysid = m.module_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.modules TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_routine_module_usage (routine_catalog, routine_schema, routine_name, specific_name, module_name) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  sn.specific_name,
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = r.module_sysid)
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o, SYSTEM.SPECIFIC_NAMES sn
WHERE o.object_sysid = r.routine_sysid AND sn.routine_sysid = r.routine_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_routine_module_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_routine_module_definition (specific_schema, specific_name, routine_length, routine_definition) AS
SELECT sn.specific_schema,
  sn.specific_name,
  r.routine_length,
  r.routine_definition
FROM SYSTEM.ROUTINES r, SYSTEM.OBJECTS o, SYSTEM.SPECIFIC_NAMES sn
WHERE o.object_sysid = r.routine_sysid AND sn.routine_sysid = r.routine_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_routine_module_definition TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.trigger_column_usage (trigger_catalog, trigger_schema, trigger_name, table_catalog, table_schema, table_name, column_name) AS
SELECT CAST('' AS VARCHAR(128)),
  g.object_schema,
  g.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name,
  u.column_name
FROM SYSTEM.OBJECT_COLUMN_USE u, SYSTEM.OBJECTS g, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'TRIGGER' AND g.object_sysid = u.used_by_sysid AND t.object_sysid = u.table_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = g.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.trigger_column_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.trigger_table_usage (trigger_catalog, trigger_schema, trigger_name, table_catalog, table_schema, table_name) AS
SELECT CAST('' AS VARCHAR(128)),
  g.object_schema,
  g.object_name,
  CAST('' AS VARCHAR(128)),
  t.object_schema,
  t.object_name
FROM SYSTEM.OBJECT_OBJECT_USE u, SYSTEM.OBJECTS g, SYSTEM.OBJECTS t
WHERE u.used_by_type = 'TRIGGER' AND g.object_sysid = u.used_by_sysid AND t.object_sysid = u.object_sysid
AND EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = g.object_schema AND os.object_schema = CURRENT_USER)
/
GRANT SELECT ON information_schema.trigger_table_usage TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_statistics (table_catalog, table_schema, table_name, statistics_gathered) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  t.statistic_gathered
FROM SYSTEM.TABLES t, SYSTEM.OBJECTS o
WHERE o.object_sysid = t.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = t.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_statistics TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_column_offset_information (table_catalog, table_schema, table_name, table_sysid, column_name, ordinal_position, is_nullable, data_type, lob_maximum_length, character_maximum_length, character_octet_length, numeric_precision, numeric_scale, datetime_precision, interval_type, interval_precision, column_offset, column_length, varchar_offset) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  c.table_sysid,
  c.column_name,
  c.ordinal_position,
  c.is_nullable,
  c.data_type,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN c.char_max_length ELSE NULL END,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE c.char_max_length END,
  CASE WHEN c.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE c.char_octet_length END,
  c.numeric_precision,
  c.numeric_scale,
  c.datetime_precision,
  c.interval_type,
  c.interval_precision,
  c.internal_offset,
  c.internal_length,
  c.internal_vc_offset
FROM SYSTEM.COLUMNS c, SYSTEM.OBJECTS o
WHERE o.object_sysid = c.table_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.TABLE_PRIVILEGES tp WHERE tp.table_sysid = c.table_sysid
  AND (tp.grantee = CURRENT_USER OR tp.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_column_offset_information TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_statements (statement_catalog, statement_schema, statement_name, statement_type, statement_definition, is_scrollable, is_forward_only) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  s.statement_type,
  s.statement_source,
  CAST('NO' AS CHARACTER(3)),
  CAST('YES' AS CHARACTER(3))
FROM SYSTEM.EXEC_STATEMENTS s, SYSTEM.OBJECTS o
WHERE o.object_sysid = s.statement_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = s.statement_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_statements TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_statement_definition (statement_schema, statement_name, statement_sequence_no, statement_definition) AS
SELECT o.object_schema,
  o.object_name,
  d.sequence_no,
  d.source_definition
FROM SYSTEM.SOURCE_DEFINITION d, SYSTEM.OBJECTS o
WHERE o.object_sysid = d.source_sysid AND o.object_type = 'STATEMENT'
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = d.source_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.ext_statement_definition TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.user_defined_types (user_defined_type_catalog, user_defined_type_schema, user_defined_type_name, user_defined_type_category, is_final, data_type, lob_maximum_length, character_maximum_length, character_octet_length, character_set_catalog, character_set_schema, character_set_name, collation_catalog, collation_schema, collation_name, numeric_precision, numeric_precision_radix, numeric_scale, datetime_precision, interval_type, interval_precision) AS
SELECT CAST('' AS VARCHAR(128)),
  o.object_schema,
  o.object_name,
  u.udt_category,
  CAST('YES' AS CHARACTER(3)),
  u.data_type,
  CASE WHEN u.data_type LIKE '%LARGE OBJECT%' THEN u.char_max_length ELSE NULL END,
  CASE WHEN u.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE u.char_max_length END,
  CASE WHEN u.data_type LIKE '%LARGE OBJECT%' THEN NULL ELSE u.char_octet_length END,
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = u.charset_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = u.charset_sysid),
  CAST('' AS VARCHAR(128)),
  (SELECT x.object_schema FROM SYSTEM.OBJECTS x WHERE x.object_sysid = u.collation_sysid),
  (SELECT x.object_name FROM SYSTEM.OBJECTS x WHERE x.object_sysid = u.collation_sysid),
  u.numeric_precision,
  u.numeric_prec_radix,
  u.numeric_scale,
  u.datetime_precision,
  u.interval_type,
  u.interval_precision
FROM SYSTEM.USER_DEF_TYPES u, SYSTEM.OBJECTS o
WHERE o.object_sysid = u.udt_sysid
AND (EXISTS (SELECT * FROM SYSTEM.OBJECTS os WHERE os.object_type = 'SCHEMA'
  AND os.object_name = o.object_schema AND os.object_schema = CURRENT_USER)
  OR EXISTS (SELECT * FROM SYSTEM.USAGE_PRIVILEGES up WHERE up.object_sysid = u.udt_sysid
  AND (up.grantee = CURRENT_USER OR up.grantee = 'PUBLIC')))
/
GRANT SELECT ON information_schema.user_defined_types TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_features (feature_id, feature_name, sub_feature_id, sub_feature_name, is_supported, is_verified_by, is_core_sql, comments) AS
SELECT id,
  name,
  sub_id,
  sub_name,
  is_supported,
  CAST(NULL AS VARCHAR(254)),
  is_verified,
  comments
FROM SYSTEM.SQL_CONFORMANCE
/
GRANT SELECT ON information_schema.sql_features TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_sizing (sizing_id, sizing_name, supported_value, comments) AS
SELECT sizing_id,
  description,
  value_supported,
  comments
FROM SYSTEM.FIPS_SIZING
/
GRANT SELECT ON information_schema.sql_sizing TO PUBLIC WITH GRANT OPTION
