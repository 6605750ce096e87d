-- incomplete: the base collations and the first languages; the other languages follow.
CREATE COLLATION information_schema.EOR FROM information_schema."_SYSTEM"
/
CREATE COLLATION information_schema.EOR_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.EOR_1 FROM information_schema.EOR_3 USING '[level 1]'
/
CREATE COLLATION information_schema.English_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.English_1 FROM information_schema.English_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Spanish_3 FROM information_schema.EOR USING '& n < #00F1# <<< #00D1#'
/
CREATE COLLATION information_schema.Spanish_1 FROM information_schema.Spanish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.English FROM information_schema.English_1
