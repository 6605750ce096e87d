-- incomplete: the schema info_schem and its server information; the other views follow.
CREATE SCHEMA info_schem
/
CREATE VIEW info_schem.server_info (server_attribute, attribute_value) AS
SELECT * FROM SYSTEM.SERVER_INFO
/
GRANT SELECT ON info_schem.server_info TO PUBLIC WITH GRANT OPTION
