/* A program in the form a precompiler emits for embedded SQL, written in C and linked with the
 * client library alone: one control record of the module, a statement area, parameter list and
 * host-variable address list per statement, the program communication area and the SQLCA.
 * It connects to the database its arguments name, makes a table and, in the transaction the
 * definition left open, inserts 1,000 rows through a prepared INSERT with host variables (one
 * of them NULL by its indicator), reads them back
 * through a dynamic cursor opened with a host variable, meets a duplicate key and reads its
 * code, SQLSTATE and message text by GET DIAGNOSTICS, commits,
 * disconnects, and finds the committed rows after connecting again.
 *
 * Arguments: database name and user; the password is the first line of the standard input.
 * Exit status 0 when every check held; a failing check is reported on the standard error. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "client/hli/sqlca.h"

extern void dbapi4(int32_t* control, char* sqlstate, int32_t* area, const int32_t* params, void* const* addresses);
extern void dbget4(int32_t* control, char* sqlstate, int32_t* area, const int32_t* program_area, uint8_t* sqlca);

/* Statement codes. */
enum {
  SQL_PREPARE = 1,
  SQL_EXECUTE_USING = 6,
  SQL_EXECUTE_IMMEDIATE = 8,
  SQL_DYNAMIC_OPEN_USING = 14,
  SQL_CONNECT = 51,
  SQL_START_TRANSACTION = 61,
  SQL_DISCONNECT = 52,
  SQL_COMMIT = 62,
  SQL_GET_DIAGNOSTICS = 75,
  SQL_DYNAMIC_FETCH = 100,
  SQL_DYNAMIC_CLOSE = 101
};

/* Parameter kinds and host data types. */
enum {
  KIND_TEXT = 6,
  KIND_INPUT = 7,
  KIND_INDICATOR = 8,
  KIND_USER = 38,
  KIND_PASSWORD = 39,
  KIND_DATABASE = 40,
  KIND_OUTPUT = 53,
  KIND_DIAG_NUMBER = 20,
  KIND_DIAG_SQLSTATE = 23,
  KIND_DIAG_MESSAGE = 26,
  KIND_DIAG_CONDITION = 30,
  KIND_DIAG_NATIVE = 71,
  HOST_INTEGER = 4,
  HOST_SHORT = 5,
  HOST_C_STRING = -3,
  HOST_PADDED = -1
};

enum { ROWS = 1000, NULL_ROW = 500, TEXT_LENGTH = 40, MESSAGE_LENGTH = 300 };

static tavik_control sqlctl;
static const int32_t sqlpca[5] = {1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
static tavik_sqlca sqlca;
static char sqlstate[5];
static int failures;

static int32_t sql(int32_t code, int32_t* area, const int32_t* params, void* const* addresses) {
  sqlctl.code = code;
  dbapi4((int32_t*)&sqlctl, sqlstate, area, params, addresses);
  dbget4((int32_t*)&sqlctl, sqlstate, area, sqlpca, (uint8_t*)&sqlca);
  return sqlca.sqlcode;
}

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "line %d: %s (SQLCODE %d)\n", __LINE__, #condition, (int)sqlca.sqlcode); \
      ++failures;                                                                   \
      return 1;                                                                     \
    }                                                                               \
  } while (0)

/* Host variables. */
static char database[129];
static char user[129];
static char password[129];
static int32_t key;
static char text[TEXT_LENGTH + 1];
static int32_t number;
static int16_t number_indicator;
static int32_t from;
static int32_t got_key;
static char got_text[TEXT_LENGTH + 1];
static int16_t text_indicator;
static int32_t got_number;
static int16_t got_indicator;
static int32_t conditions;
static int32_t condition;
static int32_t native;
static char diag_sqlstate[6];
static char message[MESSAGE_LENGTH + 1];
static int32_t all_rows;
static int32_t numbers;

static const int32_t no_params[] = {0};

/* CONNECT. */
static int32_t connect_area[4];
static int32_t connect_params[1 + 3 * 4];
static void* connect_addresses[3];

/* EXECUTE IMMEDIATE of the CREATE TABLE. */
static int32_t create_area[4];
static const char create_text[] = "CREATE TABLE items (k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40), n INTEGER)";
static const int32_t create_params[] = {1, KIND_TEXT, HOST_C_STRING, sizeof create_text - 1, 0};
static void* const create_addresses[] = {(void*)create_text};

/* PREPARE and EXECUTE USING of the INSERT. */
static int32_t insert_area[4];
static const char insert_text[] = "INSERT INTO items VALUES (?, ?, ?)";
static const int32_t insert_prepare_params[] = {1, KIND_TEXT, HOST_C_STRING, sizeof insert_text - 1, 0};
static void* const insert_prepare_addresses[] = {(void*)insert_text};
static const int32_t insert_params[] = {4,
                                        KIND_INPUT, HOST_INTEGER, 4, 0,
                                        KIND_INPUT, HOST_C_STRING, TEXT_LENGTH, 0,
                                        KIND_INPUT, HOST_INTEGER, 4, 0,
                                        KIND_INDICATOR, HOST_SHORT, 2, 0};
static void* const insert_addresses[] = {&key, text, &number, &number_indicator};

/* The cursor: PREPARE, DYNAMIC OPEN USING, DYNAMIC FETCH INTO, DYNAMIC CLOSE. */
static int32_t cursor_area[4];
static const char cursor_text[] = "SELECT k, v, n FROM items WHERE k > ? ORDER BY k";
static const int32_t cursor_prepare_params[] = {1, KIND_TEXT, HOST_C_STRING, sizeof cursor_text - 1, 0};
static void* const cursor_prepare_addresses[] = {(void*)cursor_text};
static const int32_t open_params[] = {1, KIND_INPUT, HOST_INTEGER, 4, 0};
static void* const open_addresses[] = {&from};
static const int32_t fetch_params[] = {5,
                                       KIND_OUTPUT, HOST_INTEGER, 4, 0,
                                       KIND_OUTPUT, HOST_C_STRING, TEXT_LENGTH, 0,
                                       KIND_INDICATOR, HOST_SHORT, 2, 0,
                                       KIND_OUTPUT, HOST_INTEGER, 4, 0,
                                       KIND_INDICATOR, HOST_SHORT, 2, 0};
static void* const fetch_addresses[] = {&got_key, got_text, &text_indicator, &got_number, &got_indicator};

/* GET DIAGNOSTICS of the failed statement: the number of conditions, then condition 1's code,
 * SQLSTATE and message text. */
static int32_t diagnostics_area[4];
static const int32_t diagnostics_number_params[] = {1, KIND_DIAG_NUMBER, HOST_INTEGER, 4, 0};
static void* const diagnostics_number_addresses[] = {&conditions};
static const int32_t diagnostics_params[] = {4,
                                             KIND_DIAG_CONDITION, HOST_INTEGER, 4, 0,
                                             KIND_DIAG_NATIVE, HOST_INTEGER, 4, 0,
                                             KIND_DIAG_SQLSTATE, HOST_PADDED, 5, 0,
                                             KIND_DIAG_MESSAGE, HOST_PADDED, MESSAGE_LENGTH, 0};
static void* const diagnostics_addresses[] = {&condition, &native, diag_sqlstate, message};

/* After the reconnect: the committed rows counted. */
static int32_t count_area[4];
static const char count_text[] = "SELECT COUNT(*), COUNT(n) FROM items WHERE k > ?";
static const int32_t count_prepare_params[] = {1, KIND_TEXT, HOST_C_STRING, sizeof count_text - 1, 0};
static void* const count_prepare_addresses[] = {(void*)count_text};
static const int32_t count_fetch_params[] = {2, KIND_OUTPUT, HOST_INTEGER, 4, 0, KIND_OUTPUT, HOST_INTEGER, 4, 0};
static void* const count_fetch_addresses[] = {&all_rows, &numbers};

static int connect_database(void) {
  const int32_t entries[3][2] = {{KIND_USER, (int32_t)strlen(user)},
                                 {KIND_PASSWORD, (int32_t)strlen(password)},
                                 {KIND_DATABASE, (int32_t)strlen(database)}};
  connect_params[0] = 3;
  for (int k = 0; k < 3; ++k) {
    int32_t* e = connect_params + 1 + 4 * k;
    e[0] = entries[k][0];
    e[1] = HOST_C_STRING;
    e[2] = entries[k][1];
    e[3] = 0;
  }
  connect_addresses[0] = user;
  connect_addresses[1] = password;
  connect_addresses[2] = database;
  CHECK(sql(SQL_CONNECT, connect_area, connect_params, connect_addresses) == 0);
  return 0;
}

static int insert_rows(void) {
  CHECK(sql(SQL_EXECUTE_IMMEDIATE, create_area, create_params, create_addresses) == 0);
  CHECK(sql(SQL_PREPARE, insert_area, insert_prepare_params, insert_prepare_addresses) == 0);
  for (key = 1; key <= ROWS; ++key) {
    snprintf(text, sizeof text, "value %d", (int)key);
    number = 3 * key;
    number_indicator = key == NULL_ROW ? -1 : 0;
    CHECK(sql(SQL_EXECUTE_USING, insert_area, insert_params, insert_addresses) == 0);
    CHECK(sqlca.sqlerrd[2] == 1);
  }
  return 0;
}

static int read_rows(void) {
  char expected[TEXT_LENGTH + 1];
  int32_t next = 1;
  CHECK(sql(SQL_PREPARE, cursor_area, cursor_prepare_params, cursor_prepare_addresses) == 0);
  from = 0;
  CHECK(sql(SQL_DYNAMIC_OPEN_USING, cursor_area, open_params, open_addresses) == 0);
  for (;;) {
    got_number = -1;
    const int32_t status = sql(SQL_DYNAMIC_FETCH, cursor_area, fetch_params, fetch_addresses);
    if (status == 100) break;
    CHECK(status == 0);
    snprintf(expected, sizeof expected, "value %d", (int)next);
    CHECK(got_key == next);
    CHECK(strcmp(got_text, expected) == 0);
    CHECK(text_indicator == 0);
    if (next == NULL_ROW) {
      CHECK(got_indicator == -1);
      CHECK(got_number == -1);
    } else {
      CHECK(got_indicator == 0);
      CHECK(got_number == 3 * next);
    }
    ++next;
  }
  CHECK(next == ROWS + 1);
  CHECK(sqlctl.sqlstate_class == 2);
  CHECK(sql(SQL_DYNAMIC_CLOSE, cursor_area, no_params, NULL) == 0);
  return 0;
}

static int duplicate_key(void) {
  char failed_state[6] = {0};
  int32_t failed_code = 0;
  key = 1;
  strcpy(text, "again");
  number_indicator = 0;
  failed_code = sql(SQL_EXECUTE_USING, insert_area, insert_params, insert_addresses);
  CHECK(failed_code < 0);
  CHECK(sqlctl.status == sqlca.sqlcode);
  CHECK(sqlctl.sqlstate_class == 3);
  memcpy(failed_state, sqlstate, 5);

  CHECK(sql(SQL_GET_DIAGNOSTICS, diagnostics_area, diagnostics_number_params, diagnostics_number_addresses) == 0);
  CHECK(conditions >= 1);
  condition = 1;
  CHECK(sql(SQL_GET_DIAGNOSTICS, diagnostics_area, diagnostics_params, diagnostics_addresses) == 0);
  CHECK(native == failed_code);
  CHECK(strcmp(diag_sqlstate, failed_state) == 0);
  CHECK(strncmp(diag_sqlstate, "23", 2) == 0);
  CHECK(message[0] != 0 && message[0] != ' ');
  return 0;
}

static int count_committed(void) {
  CHECK(sql(SQL_START_TRANSACTION, count_area, no_params, NULL) == 0);
  CHECK(sql(SQL_PREPARE, count_area, count_prepare_params, count_prepare_addresses) == 0);
  from = 0;
  CHECK(sql(SQL_DYNAMIC_OPEN_USING, count_area, open_params, open_addresses) == 0);
  CHECK(sql(SQL_DYNAMIC_FETCH, count_area, count_fetch_params, count_fetch_addresses) == 0);
  CHECK(all_rows == ROWS);
  CHECK(numbers == ROWS - 1);
  CHECK(sql(SQL_DYNAMIC_FETCH, count_area, count_fetch_params, count_fetch_addresses) == 100);
  CHECK(sql(SQL_DYNAMIC_CLOSE, count_area, no_params, NULL) == 0);
  CHECK(sql(SQL_COMMIT, count_area, no_params, NULL) == 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3 || fgets(password, sizeof password, stdin) == NULL) {
    fprintf(stderr, "usage: %s database user, the password on the standard input\n", argv[0]);
    return 2;
  }
  password[strcspn(password, "\n")] = 0;
  snprintf(database, sizeof database, "%s", argv[1]);
  snprintf(user, sizeof user, "%s", argv[2]);
  if (connect_database() != 0 || insert_rows() != 0 || read_rows() != 0 || duplicate_key() != 0) return 1;
  if (sql(SQL_COMMIT, create_area, no_params, NULL) != 0) {
    fprintf(stderr, "COMMIT: SQLCODE %d\n", (int)sqlca.sqlcode);
    return 1;
  }
  if (sql(SQL_DISCONNECT, connect_area, no_params, NULL) != 0) {
    fprintf(stderr, "DISCONNECT: SQLCODE %d\n", (int)sqlca.sqlcode);
    return 1;
  }
  if (connect_database() != 0 || count_committed() != 0) return 1;
  if (sql(SQL_DISCONNECT, connect_area, no_params, NULL) != 0) {
    fprintf(stderr, "DISCONNECT: SQLCODE %d\n", (int)sqlca.sqlcode);
    return 1;
  }
  memset(password, 0, sizeof password);
  return failures == 0 ? 0 : 1;
}
