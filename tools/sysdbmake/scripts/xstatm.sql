-- incomplete: the three stored statements of INFORMATION_SCHEMA wait for the views
-- ext_statements and ext_statement_definition; the script ends with the statistics.
UPDATE STATISTICS FOR IDENT SYSTEM
