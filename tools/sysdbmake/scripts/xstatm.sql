-- The stored statements of INFORMATION_SCHEMA: a user reads the statements stored in the
-- catalog through them, and sees a statement's text only in his own schema. The script ends
-- with the statistics of the catalog's tables.
CREATE STATEMENT information_schema.enum_statements
SELECT statement_schema, statement_name, statement_type,
  CASE WHEN statement_schema = CURRENT_USER THEN statement_definition ELSE N' ' END AS statement
FROM information_schema.ext_statements
/
GRANT EXECUTE ON STATEMENT information_schema.enum_statements TO PUBLIC
/
CREATE STATEMENT information_schema.statement_definition
SELECT statement_schema, statement_name, statement_sequence_no,
  CASE WHEN statement_schema = CURRENT_USER THEN statement_definition ELSE N' ' END AS statement
FROM information_schema.ext_statement_definition
WHERE statement_schema = :statement_schema AND statement_name = :statement_name
/
GRANT EXECUTE ON STATEMENT information_schema.statement_definition TO PUBLIC
/
CREATE STATEMENT information_schema.statement_attributes
SELECT statement_schema, statement_name, statement_type, is_scrollable, is_forward_only,
  CASE WHEN statement_schema = CURRENT_USER THEN statement_definition ELSE N' ' END AS statement
FROM information_schema.ext_statements
/
GRANT EXECUTE ON STATEMENT information_schema.statement_attributes TO PUBLIC
/
UPDATE STATISTICS FOR IDENT SYSTEM
