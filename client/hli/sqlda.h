/* The SQLDA as programs and tools allocate it, with the byte positions that DESCRIBE and the
 * value conversions read and write. Its entries hold pointer-sized addresses, so an entry is
 * 56 bytes and sqldabc is 56 * sqln + 16. The layout is an exchanged format and must not
 * change. */
#ifndef TAVIK_SQLDA_H
#define TAVIK_SQLDA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry: a column of a result or a parameter of a statement. */
typedef struct tavik_sqlvar {
  int16_t sqltype;   /* 0..1: SQL type, odd when the value may be NULL */
  int16_t sqllen;    /* 2..3: length; for DECIMAL byte 2 the precision and byte 3 the scale */
  int32_t reserved;  /* 4..7: zero */
  void* sqldata;     /* 8..15: the host variable; DESCRIBE stores 1010 for character types, 0 for numbers */
  void* sqlind;      /* 16..23: the indicator; DESCRIBE leaves precision and scale of numbers in bytes 16 and 17 */
  int16_t sqlnamel;  /* 24..25: min(name length, 30) */
  char sqlname[30];  /* 26..55: the first 30 bytes of the name, blank padded */
} tavik_sqlvar;

/* The header; sqln entries follow from byte 16. */
typedef struct tavik_sqlda {
  char sqldaid[8];   /* 0..7: "SQLDA   ", written by DESCRIBE */
  int32_t sqldabc;   /* 8..11: total size 56 * sqln + 16, written by DESCRIBE */
  int16_t sqln;      /* 12..13: entries the program allocated */
  int16_t sqld;      /* 14..15: entries the statement needs */
  tavik_sqlvar sqlvar[1];
} tavik_sqlda;

/* Byte positions in the SQLDA and in one entry. */
enum {
  /* An SQLDA of n entries takes TAVIK_SQLDA_HEADER_BYTES + n * TAVIK_SQLDA_ENTRY_BYTES. */
  TAVIK_SQLDA_HEADER_BYTES = 16,
  TAVIK_SQLDA_ENTRY_BYTES = 56,
  TAVIK_SQLDA_SQLDAID = 0,
  TAVIK_SQLDA_SQLDABC = 8,
  TAVIK_SQLDA_SQLN = 12,
  TAVIK_SQLDA_SQLD = 14,
  TAVIK_SQLVAR_SQLTYPE = 0,
  TAVIK_SQLVAR_SQLLEN = 2,
  TAVIK_SQLVAR_SQLDATA = 8,
  TAVIK_SQLVAR_SQLIND = 16,
  TAVIK_SQLVAR_SQLNAMEL = 24,
  TAVIK_SQLVAR_SQLNAME = 26,
  TAVIK_SQLVAR_NAME_BYTES = 30,
  /* DESCRIBE's marker in sqldata for the character types. */
  TAVIK_SQLVAR_CHARACTER_MARK = 1010
};

#ifdef __cplusplus
}

static_assert(sizeof(tavik_sqlvar) == TAVIK_SQLDA_ENTRY_BYTES);
static_assert(offsetof(tavik_sqlvar, sqldata) == TAVIK_SQLVAR_SQLDATA);
static_assert(offsetof(tavik_sqlvar, sqlind) == TAVIK_SQLVAR_SQLIND);
static_assert(offsetof(tavik_sqlvar, sqlnamel) == TAVIK_SQLVAR_SQLNAMEL);
static_assert(offsetof(tavik_sqlvar, sqlname) == TAVIK_SQLVAR_SQLNAME);
static_assert(offsetof(tavik_sqlda, sqlvar) == TAVIK_SQLDA_HEADER_BYTES);
#endif

#endif
