-- incomplete: the first view of the compatibility schema; the functions and other views
-- follow.
CREATE VIEW tavik.onerow AS SELECT * FROM SYSTEM.ONEROW
/
GRANT SELECT ON tavik.onerow TO PUBLIC WITH GRANT OPTION
