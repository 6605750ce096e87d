-- The schema fips_documentation: the features and sizings the system reports.
CREATE SCHEMA fips_documentation
/
CREATE VIEW fips_documentation.sql_features AS SELECT * FROM SYSTEM.FIPS_FEATURES
/
GRANT SELECT ON fips_documentation.sql_features TO PUBLIC WITH GRANT OPTION
/
CREATE VIEW fips_documentation.sql_sizing AS SELECT * FROM SYSTEM.FIPS_SIZING
/
GRANT SELECT ON fips_documentation.sql_sizing TO PUBLIC WITH GRANT OPTION
