-- incomplete: the domains and the first views of INFORMATION_SCHEMA; the helper
-- functions and the other views follow. Views list their columns: the catalog's tables
-- may gain columns, the views keep theirs.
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
-- The views. A user sees an object of a schema he owns, or one on which a privilege names
-- him or PUBLIC.
CREATE VIEW information_schema.ext_onerow (m) AS SELECT m FROM SYSTEM.ONEROW
/
GRANT SELECT ON information_schema.ext_onerow TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.information_schema_catalog_name (catalog_name) AS
SELECT CAST('' AS VARCHAR(128)) FROM SYSTEM.ONEROW
/
GRANT SELECT ON information_schema.information_schema_catalog_name TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.tables (table_catalog, table_schema, table_name, table_type) AS
SELECT CAST('' AS VARCHAR(128)), o.object_schema, o.object_name, t.table_type
FROM SYSTEM.OBJECTS o, SYSTEM.TABLES t, SYSTEM.OBJECTS s
WHERE o.object_sysid = t.table_sysid
AND s.object_type = 'SCHEMA' AND s.object_name = o.object_schema
AND (s.object_schema = CURRENT_USER
     OR t.table_sysid IN (SELECT p.table_sysid FROM SYSTEM.TABLE_PRIVILEGES p
                          WHERE p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC'))
/
GRANT SELECT ON information_schema.tables TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.columns (table_catalog, table_schema, table_name, column_name,
  ordinal_position, column_default, is_nullable, data_type, character_maximum_length,
  numeric_precision, numeric_scale) AS
SELECT CAST('' AS VARCHAR(128)), o.object_schema, o.object_name, c.column_name,
  c.ordinal_position, c.column_default, c.is_nullable, c.data_type, c.char_max_length,
  c.numeric_precision, c.numeric_scale
FROM SYSTEM.OBJECTS o, SYSTEM.COLUMNS c, SYSTEM.OBJECTS s
WHERE o.object_sysid = c.table_sysid
AND s.object_type = 'SCHEMA' AND s.object_name = o.object_schema
AND (s.object_schema = CURRENT_USER
     OR c.table_sysid IN (SELECT p.table_sysid FROM SYSTEM.TABLE_PRIVILEGES p
                          WHERE p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC'))
/
GRANT SELECT ON information_schema.columns TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_languages (sql_language_source, sql_language_year,
  sql_language_conformance, sql_language_integrity, sql_language_implementation,
  sql_language_binding_style, sql_language_programming_language) AS
SELECT sql_language_source, sql_language_year, sql_language_conformance,
  sql_language_integrity, sql_language_implementation, sql_language_binding_style,
  sql_language_programming_language
FROM SYSTEM.SQL_LANGUAGES
/
GRANT SELECT ON information_schema.sql_languages TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_features (feature_id, feature_name, sub_feature_id,
  sub_feature_name, is_supported, is_verified_by, is_core_sql, comments) AS
SELECT id, name, sub_id, sub_name, is_supported, CAST(NULL AS VARCHAR(254)), is_verified, comments
FROM SYSTEM.SQL_CONFORMANCE
/
GRANT SELECT ON information_schema.sql_features TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.sql_sizing (sizing_id, sizing_name, supported_value, comments) AS
SELECT sizing_id, description, value_supported, comments
FROM SYSTEM.FIPS_SIZING
/
GRANT SELECT ON information_schema.sql_sizing TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_schemas (schema_name) AS
SELECT o.object_name FROM SYSTEM.OBJECTS o
WHERE o.object_type = 'SCHEMA' AND o.object_schema = CURRENT_USER
/
GRANT SELECT ON information_schema.ext_schemas TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.ext_idents (ident_creator, ident_name, ident_type, ident_schema) AS
SELECT o.object_schema, u.user_name, u.user_type, CAST(NULL AS VARCHAR(128))
FROM SYSTEM.USERS u, SYSTEM.OBJECTS o
WHERE o.object_sysid = u.user_sysid AND o.object_type = 'IDENT'
AND (o.object_schema = CURRENT_USER OR u.user_name = CURRENT_USER)
/
GRANT SELECT ON information_schema.ext_idents TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.table_privileges (grantor, grantee, table_catalog, table_schema,
  table_name, privilege_type, is_grantable) AS
SELECT p.grantor, p.grantee, CAST('' AS VARCHAR(128)), o.object_schema, o.object_name,
  p.privilege_type, p.is_grantable
FROM SYSTEM.TABLE_PRIVILEGES p, SYSTEM.OBJECTS o
WHERE o.object_sysid = p.table_sysid
AND (p.grantee = CURRENT_USER OR p.grantee = 'PUBLIC' OR p.grantor = CURRENT_USER)
/
GRANT SELECT ON information_schema.table_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.views (table_catalog, table_schema, table_name, view_definition,
  check_option, is_updatable) AS
SELECT CAST('' AS VARCHAR(128)), o.object_schema, o.object_name, v.view_definition,
  v.check_option, v.is_updatable
FROM SYSTEM.VIEWS v, SYSTEM.OBJECTS o, SYSTEM.OBJECTS s
WHERE o.object_sysid = v.view_sysid
AND s.object_type = 'SCHEMA' AND s.object_name = o.object_schema AND s.object_schema = CURRENT_USER
/
GRANT SELECT ON information_schema.views TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.character_sets (character_set_catalog, character_set_schema,
  character_set_name, form_of_use, number_of_characters, default_collate_catalog,
  default_collate_schema, default_collate_name) AS
SELECT CAST('' AS VARCHAR(128)), o.object_schema, o.object_name, o.object_name, c.number_of_chars,
  CAST('' AS VARCHAR(128)), d.object_schema, d.object_name
FROM SYSTEM.CHAR_SETS c, SYSTEM.OBJECTS o, SYSTEM.OBJECTS d
WHERE o.object_sysid = c.charset_sysid AND d.object_sysid = c.def_collation_sysid
/
GRANT SELECT ON information_schema.character_sets TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW information_schema.collations (collation_catalog, collation_schema, collation_name,
  character_set_catalog, character_set_schema, character_set_name, pad_attribute) AS
SELECT CAST('' AS VARCHAR(128)), o.object_schema, o.object_name, CAST('' AS VARCHAR(128)),
  s.object_schema, s.object_name, l.pad_attribute
FROM SYSTEM.COLLATIONS l, SYSTEM.OBJECTS o, SYSTEM.OBJECTS s
WHERE o.object_sysid = l.collation_sysid AND s.object_sysid = l.charset_sysid
/
GRANT SELECT ON information_schema.collations TO PUBLIC WITH GRANT OPTION
