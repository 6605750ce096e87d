-- The schema info_schem: the INFORMATION_SCHEMA views in the column names of older clients,
-- each with the remarks of its object, and the server's information.
CREATE SCHEMA info_schem
/
CREATE VIEW info_schem.character_sets (charset_cat, charset_schem, charset_name, form_of_use, num_chars, def_collate_cat, def_collate_schem, def_collate_name, remarks) AS
SELECT v.character_set_catalog,
  v.character_set_schema,
  v.character_set_name,
  v.form_of_use,
  v.number_of_characters,
  v.default_collate_catalog,
  v.default_collate_schema,
  v.default_collate_name,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = v.character_set_schema AND x.object_name = v.character_set_name
    AND x.object_type IN ('CHARACTER SET'))
FROM information_schema.character_sets v
/
GRANT SELECT ON info_schem.character_sets TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.collations (collation_cat, collation_schem, collation_name, charset_cat, charset_schem, charset_name, pad_attribute, remarks) AS
SELECT v.collation_catalog,
  v.collation_schema,
  v.collation_name,
  v.character_set_catalog,
  v.character_set_schema,
  v.character_set_name,
  v.pad_attribute,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = v.collation_schema AND x.object_name = v.collation_name
    AND x.object_type IN ('COLLATION'))
FROM information_schema.collations v
/
GRANT SELECT ON info_schem.collations TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.column_privileges (grantor, grantee, table_cat, table_schem, table_name, column_name, privilege_type, is_grantable) AS
SELECT grantor,
  grantee,
  table_catalog,
  table_schema,
  table_name,
  column_name,
  privilege_type,
  is_grantable
FROM information_schema.column_privileges
/
GRANT SELECT ON info_schem.column_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.columns (table_cat, table_schem, table_name, column_name, ordinal_position, column_def, is_nullable, data_type, char_max_length, char_octet_length, num_prec, num_prec_radix, num_scale, datetime_prec, interval_type, interval_prec, char_set_cat, char_set_schem, char_set_name, collation_cat, collation_schem, collation_name, domain_cat, domain_schem, domain_name, remarks) AS
SELECT c.table_catalog,
  c.table_schema,
  c.table_name,
  c.column_name,
  c.ordinal_position,
  c.column_default,
  c.is_nullable,
  c.data_type,
  c.character_maximum_length,
  c.character_octet_length,
  c.numeric_precision,
  c.numeric_precision_radix,
  c.numeric_scale,
  c.datetime_precision,
  c.interval_type,
  c.interval_precision,
  c.character_set_catalog,
  c.character_set_schema,
  c.character_set_name,
  c.collation_catalog,
  c.collation_schema,
  c.collation_name,
  c.domain_catalog,
  c.domain_schema,
  c.domain_name,
  (SELECT r.remarks FROM information_schema.ext_column_remarks r WHERE r.table_schema = c.table_schema
    AND r.table_name = c.table_name AND r.column_name = c.column_name)
FROM information_schema.columns c
/
GRANT SELECT ON info_schem.columns TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.indexes (table_cat, table_schem, table_name, column_name, index_name, ordinal_position, non_unique, asc_or_desc, remarks) AS
SELECT i.index_catalog,
  i.index_schema,
  i.table_name,
  i.column_name,
  i.index_name,
  i.ordinal_position,
  CAST(CASE WHEN i.is_unique = 'YES' THEN 'NO' ELSE 'YES' END AS CHARACTER(3)),
  CAST(CASE WHEN i.is_ascending = 'NO' THEN 'D' ELSE 'A' END AS CHARACTER(1)),
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = i.index_schema AND x.object_name = i.index_name
    AND x.object_type IN ('INDEX'))
FROM information_schema.ext_index_column_usage i
/
GRANT SELECT ON info_schem.indexes TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.schemata (cat_name, schem_name, schem_owner, def_char_set_cat, def_char_set_schem, def_char_set_name, remarks) AS
SELECT s.catalog_name,
  s.schema_name,
  s.schema_owner,
  s.default_character_set_catalog,
  s.default_character_set_schema,
  s.default_character_set_name,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = s.schema_owner AND x.object_name = s.schema_name
    AND x.object_type IN ('SCHEMA'))
FROM information_schema.schemata s
/
GRANT SELECT ON info_schem.schemata TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.server_info (server_attribute, attribute_value) AS
SELECT attribute_name, attribute_value
FROM SYSTEM.SERVER_INFO
/
GRANT SELECT ON info_schem.server_info TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.sql_languages (source, source_year, conformance, integrity, implementation, binding_style, programming_lang) AS
SELECT sql_language_source,
  sql_language_year,
  sql_language_conformance,
  sql_language_integrity,
  sql_language_implementation,
  sql_language_binding_style,
  sql_language_programming_language
FROM information_schema.sql_languages
/
GRANT SELECT ON info_schem.sql_languages TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.table_privileges (grantor, grantee, table_cat, table_schem, table_name, privilege_type, is_grantable) AS
SELECT grantor,
  grantee,
  table_catalog,
  table_schema,
  table_name,
  privilege_type,
  is_grantable
FROM information_schema.table_privileges
/
GRANT SELECT ON info_schem.table_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.tables (table_cat, table_schem, table_name, table_type, remarks) AS
SELECT t.table_catalog,
  t.table_schema,
  t.table_name,
  t.table_type,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = t.table_schema AND x.object_name = t.table_name
    AND x.object_type IN ('BASE TABLE', 'VIEW'))
FROM information_schema.tables t
/
GRANT SELECT ON info_schem.tables TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.translations (translation_cat, translation_schem, translation_name, src_charset_cat, src_charset_schem, src_charset_name, tgt_charset_cat, tgt_charset_schem, tgt_charset_name, remarks) AS
SELECT t.translation_catalog,
  t.translation_schema,
  t.translation_name,
  t.source_character_set_catalog,
  t.source_character_set_schema,
  t.source_character_set_name,
  t.target_character_set_catalog,
  t.target_character_set_schema,
  t.target_character_set_name,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = t.translation_schema AND x.object_name = t.translation_name
    AND x.object_type IN ('TRANSLATION'))
FROM information_schema.translations t
/
GRANT SELECT ON info_schem.translations TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.usage_privileges (grantor, grantee, object_cat, object_schem, object_name, object_type, privilege_type, is_grantable) AS
SELECT grantor,
  grantee,
  object_catalog,
  object_schema,
  object_name,
  object_type,
  privilege_type,
  is_grantable
FROM information_schema.usage_privileges
/
GRANT SELECT ON info_schem.usage_privileges TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW info_schem.views (table_cat, table_schem, table_name, view_definition, check_option, is_updatable, remarks) AS
SELECT v.table_catalog,
  v.table_schema,
  v.table_name,
  v.view_definition,
  v.check_option,
  v.is_updatable,
  (SELECT x.remarks FROM SYSTEM.OBJECTS x WHERE x.object_schema = v.table_schema AND x.object_name = v.table_name
    AND x.object_type IN ('VIEW'))
FROM information_schema.views v
/
GRANT SELECT ON info_schem.views TO PUBLIC WITH GRANT OPTION
