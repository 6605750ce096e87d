-- incomplete: the schemas odbc and tavik and the first ODBC catalog view; the domains,
-- functions and other views follow. The views of odbc read the INFORMATION_SCHEMA views,
-- which every ident may read: a view is checked with the rights of its schema, and odbc is
-- not one of the system's own schemas.
CREATE SCHEMA odbc
/
CREATE SCHEMA tavik
/
CREATE VIEW odbc.odbc_tables (table_qualifier, table_owner, table_name, table_type, remarks, remarks_u) AS
SELECT table_catalog, table_schema, table_name, table_type, CAST(NULL AS VARCHAR(254)),
  CAST(NULL AS NATIONAL CHARACTER VARYING(254))
FROM information_schema.tables
/
GRANT SELECT ON odbc.odbc_tables TO PUBLIC
