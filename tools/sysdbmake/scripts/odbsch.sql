-- incomplete: the schemas odbc and tavik, the first ODBC catalog view; the domains,
-- functions and other views follow.
CREATE SCHEMA odbc
/
CREATE SCHEMA tavik
/
CREATE VIEW odbc.odbc_table_types (table_type) AS SELECT table_type FROM SYSTEM.TABLE_TYPES
/
GRANT SELECT ON odbc.odbc_table_types TO PUBLIC
