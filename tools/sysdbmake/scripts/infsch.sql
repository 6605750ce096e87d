-- incomplete: the domains and the first views of INFORMATION_SCHEMA; the helper
-- functions and the other views follow.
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
