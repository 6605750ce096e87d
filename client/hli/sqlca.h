/* The program's view of the host-language interface: the SQLCA, the program communication
 * area and the statement control record, with the byte positions the interface writes.
 * Programs and tools in C and C++ include this header; its layouts are an exchanged format
 * and must not change. */
#ifndef TAVIK_SQLCA_H
#define TAVIK_SQLCA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The SQLCA: 136 bytes owned by the program. */
typedef struct tavik_sqlca {
  char sqlcaid[8];            /* 0..7: the program's own identification, not written */
  int32_t sqlcabc;            /* 8..11: the program's length word, not written */
  int32_t sqlcode;            /* 12..15: status of the last statement */
  unsigned char sqlerrm[80];  /* 16..95: not written by the status call */
  int32_t sqlerrd[6];         /* 96..119: [1] deferred request, [2] row count, [5] dynamic function */
  char sqlwarn[8];            /* 120..127: "W" or blank */
  unsigned char sqlext[8];    /* 128..135 */
} tavik_sqlca;

/* Byte positions in the SQLCA. */
enum {
  TAVIK_SQLCA_BYTES = 136,
  TAVIK_SQLCA_SQLCODE = 12,
  TAVIK_SQLCA_DIAGNOSTICS = 96,
  TAVIK_SQLCA_DEFERRED = 100,
  TAVIK_SQLCA_ROW_COUNT = 104,
  TAVIK_SQLCA_FUNCTION = 116,
  TAVIK_SQLCA_WARNINGS = 120
};

/* The program communication area: five words 1, 34, -901, 136, 0. */
typedef struct tavik_sqlpca {
  int32_t version;
  int32_t format;
  int32_t marker;
  int32_t sqlca_bytes;
  int32_t reserved;
} tavik_sqlpca;

enum { TAVIK_SQLPCA_FORMAT = 34, TAVIK_SQLPCA_MARKER = -901, TAVIK_SQLPCA_HIGHEST_VERSION = 65000 };

/* The statement control record of a module. */
typedef struct tavik_control {
  int32_t code;           /* statement code 1..125, set by the program */
  int32_t status;         /* SQLCODE of the statement */
  int32_t warning;        /* 1 when the statement ended with warnings */
  int32_t module;         /* module number, 0 until the first call */
  int32_t sqlstate_class; /* 0 success, 1 warning, 2 no data, 3 error */
} tavik_control;

#ifdef __cplusplus
}
#endif

#endif
