/*
 * Generates stores, conversions, arithmetic and argument passing into a program and compares the
 * resulting instructions by mnemonic and by operand words. The shared fixture makes typed symbols
 * and runs a store as a caller does: it notes the next position, calls the routine, then emits the
 * instruction handed back. The tests decode the program from the noted position, so it has to be
 * taken before the call. Within one test the control block and the program are shared, so words
 * such as generated_kind and checked_kind keep their value from one store to the next until they
 * are set again. Refused input is recognised by its status together with the logged message.
 */
#include "psm/spsas3.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spali3.h"
#include "psm/spass3.h"
#include "psm/spgci3.h"
#include "psm/sptypes3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {
namespace {

namespace sas_t = psm_type;

// Fixture for the tests below. It adds to the code generation support a store that includes its
// last instruction, and symbols with unused names. Tests that call another routine than spsas3_c
// repeat the same steps by hand: note the position, call, emit what was handed back.
class StoreCode : public testing::CodeGenTest {
 protected:
  struct Stored {
    // Starts at -1 so that a routine which never writes its status is seen as failed rather than
    // as successful.
    std::int32_t status = -1;
    std::int32_t first = 0;  // position of the first instruction of the store
  };
  // The store of source into target generated for a node of the kind, its last
  // instruction emitted as the caller does.
  Stored store(std::int32_t source, std::int32_t target, std::int32_t kind) {
    Stored out;
    // Read before the store, because preparatory steps such as a range check are emitted inside
    // spsas3_c. Read afterwards, it would point past them and leave just the last instruction to
    // decode.
    out.first = get(ccb_, emit::next_position);
    set(ccb_, ccb::generated_kind, kind);
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    spsas3_c(&out.status, &pool_, ccb_, &program_, source, target, 0, &opcode, operands.data());
    // The opcode and operands count only after a successful store. On a refusal nothing is emitted
    // here, and the caller sees the status of spsas3_c itself.
    if (out.status == 0) {
      spgci3_c(&out.status, &pool_, ccb_, &program_, opcode, operands.data());
    }
    return out;
  }
  // Makes a new variable of the given type. The counter goes up before it is used, so the names
  // run v1, v2 and so on, and two calls in one test never share a name even for the same type.
  std::int32_t fresh(std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    return typed("v" + std::to_string(++names_), code, length, scale);
  }
  std::int32_t offset_of(std::int32_t s) { return get(s, storage_word::offset); }
  std::int32_t names_ = 0;
};

// Which instructions each pair of types and statement kinds stores with.
TEST_F(StoreCode, EachPairOfTypesStoresWithItsInstructions) {
  struct Case {
    std::string_view name;
    std::int32_t target_code, target_length, target_scale;
    std::int32_t source_code, source_length, source_scale;
    std::int32_t kind;
    std::string_view expected;
  };
  // The statement kind takes part in the choice of instruction, not only the types: CHAR(10) from
  // VARCHAR(20) gives MTV for kind 135 but MVW for kind 148, and binary into varying binary gives
  // MPV for 135 but MPW for 145.
  constexpr std::int32_t set_kind = 135, fetch_kind = 148, call_kind = 145;
  // An entry with several mnemonics goes through an intermediate value. National text into a
  // number is first made single-byte (CUC), then converted (CCN); a number into national text
  // takes the opposite way, CNC then CCU. DECIMAL(5,2) from DECIMAL(9,2) is moved to a work place,
  // cut there by TRN and moved on, while DECIMAL(12,2) keeps each digit of DECIMAL(9,2) and needs
  // one MVN.
  const Case cases[] = {
      {"CHAR(10) := VARCHAR(20) in SET", sas_t::character, 10, 0, sas_t::varchar, 20, 0, set_kind, "MTV"},
      {"the same in FETCH INTO", sas_t::character, 10, 0, sas_t::varchar, 20, 0, fetch_kind, "MVW"},
      {"fixed into fixed", sas_t::character, 5, 0, sas_t::character, 5, 0, set_kind, "MTC"},
      {"fixed into fixed, not stored", sas_t::character, 5, 0, sas_t::character, 5, 0, fetch_kind, "MCW"},
      {"single-byte into national", sas_t::nchar, 5, 0, sas_t::varchar, 5, 0, call_kind, "CCU"},
      {"national into single-byte", sas_t::varchar, 5, 0, sas_t::nvarchar, 5, 0, set_kind, "CUC"},
      {"national into national", sas_t::nvarchar, 5, 0, sas_t::nchar, 5, 0, fetch_kind, "MUV"},
      {"binary into varying binary", sas_t::varbinary, 4, 0, sas_t::binary, 4, 0, set_kind, "MPV"},
      {"binary in a call is not a store", sas_t::varbinary, 4, 0, sas_t::binary, 4, 0, call_kind, "MPW"},
      {"fixed binary", sas_t::binary, 4, 0, sas_t::binary, 4, 0, set_kind, "MTP"},
      {"text into a number", sas_t::integer, 10, 0, sas_t::varchar, 10, 0, set_kind, "CCN"},
      {"a number into text", sas_t::varchar, 20, 0, sas_t::integer, 10, 0, set_kind, "CNC"},
      {"national text into a number", sas_t::decimal, 9, 2, sas_t::nvarchar, 10, 0, set_kind, "CUC CCN"},
      {"a number into national text", sas_t::nvarchar, 20, 0, sas_t::integer, 10, 0, set_kind, "CNC CCU"},
      {"SMALLINT := INTEGER", sas_t::smallint, 5, 0, sas_t::integer, 10, 0, set_kind, "CNT CNF SEE MVN"},
      {"DECIMAL(5,2) := DECIMAL(9,2)", sas_t::decimal, 5, 2, sas_t::decimal, 9, 2, set_kind, "MVN TRN MVN"},
      {"wider decimal", sas_t::decimal, 12, 2, sas_t::decimal, 9, 2, set_kind, "MVN"},
      {"approximate from exact", sas_t::double_precision, 15, 0, sas_t::decimal, 9, 2, set_kind, "MVN TRN MVN"},
      {"TIMESTAMP := DATE", sas_t::timestamp, 20, 6, sas_t::date, 8, 0, set_kind, "TDD"},
      {"a date into text", sas_t::varchar, 30, 0, sas_t::timestamp, 20, 6, set_kind, "TCD"},
      {"text into a date", sas_t::date, 8, 0, sas_t::varchar, 10, 0, set_kind, "TDC"},
      {"a date into a number", sas_t::decimal, 8, 0, sas_t::date, 8, 0, set_kind, "TND"},
  };
  for (const Case& c : cases) {
    const std::int32_t target = fresh(c.target_code, c.target_length, c.target_scale);
    const std::int32_t source = fresh(c.source_code, c.source_length, c.source_scale);
    // The cases list the target first, but the store takes the source first, as spsas3_c does.
    // Swapped arguments would still compile, since both are plain symbol numbers.
    const Stored s = store(source, target, c.kind);
    ASSERT_EQ(s.status, 0) << c.name;
    EXPECT_EQ(mnemonics(s.first), c.expected) << c.name;
  }
  // The cases are emitted one after another into the same program, so this one check covers the
  // code of the whole table. The position it reports leads back to the case that produced the
  // instruction.
  const exec::ProgramCheck check = load_check();
  EXPECT_EQ(check.code, 0) << "failing instruction at " << check.position;
}

TEST_F(StoreCode, PairsThatCannotBeStoredAreRefusedByName) {
  struct Case {
    std::int32_t target_code, target_length, source_code, source_length;
    std::string_view message;
  };
  // The pairs reach different refusals: a DATE or TIME target with the wrong datetime source, an
  // interval or number target with a source class it cannot take, and a target class that has no
  // store, whatever the source.
  const Case cases[] = {
      {sas_t::date, 8, sas_t::time, 6, "SPSAD2: DATE datatype mismatch"},
      {sas_t::time, 6, sas_t::date, 8, "SPSAD2: TIME datatype mismatch"},
      {sas_t::interval_day, 4, sas_t::date, 8, "SPSAD2: Unexpected source datatype class in CLASS_INTERVAL"},
      {sas_t::integer, 10, sas_t::binary, 4, "SPSAD2: Unexpected source datatype class in CLASS_NUMERIC"},
      {sas_t::blob, 10, sas_t::binary, 4, "SPSAD2: Unexpected target datatype class"},
  };
  for (const Case& c : cases) {
    const Stored t = store(fresh(c.source_code, c.source_length), fresh(c.target_code, c.target_length), 135);
    EXPECT_EQ(t.status, status_internal) << c.message;
    // The status is the same for each refused pair, so only the logged text shows that the
    // expected branch refused it.
    EXPECT_TRUE(logged(c.message)) << c.message;
  }
}

TEST_F(StoreCode, VaryingOperandsNameTheLengthFieldOrAConstantOfTheFixedLength) {
  const std::int32_t target = fresh(sas_t::character, 10);
  const std::int32_t source = fresh(sas_t::varchar, 20);
  const Stored s = store(source, target, 135);
  ASSERT_EQ(s.status, 0);
  const auto instructions = code(s.first);
  ASSERT_EQ(instructions.size(), 1u);
  const auto& mtv = instructions[0].operands;
  // MTV has two groups of three operands, target then source: place, maximum length, place of the
  // actual length. The next checks go through them in that order.
  EXPECT_EQ(mtv[0], offset_of(target));
  EXPECT_EQ(mtv[1], 10);
  // The operand is a place in the program's data and not the number itself. CHAR(10) has no length
  // field to point at, so the constant 10 stands in for one and is read back here as a decimal of
  // as many digits as integer_constant_digits gives.
  EXPECT_EQ(decimal_at(mtv[2], integer_constant_digits(10)), 10) << "a constant holding the fixed length";
  // The length field of a varying value lies behind length + 1 bytes: for VARCHAR(20) at offset +
  // 21.
  EXPECT_EQ((std::vector<std::int32_t>(mtv.begin() + 3, mtv.end())),
            (std::vector<std::int32_t>{offset_of(source), 20, offset_of(source) + 21}));
}

TEST_F(StoreCode, SmallIntegersAreRangeCheckedUnlessTheStoreAlreadyWas) {
  const std::int32_t target = fresh(sas_t::smallint, 5);
  const std::int32_t source = fresh(sas_t::integer, 10);
  const Stored s = store(source, target, 135);
  ASSERT_EQ(s.status, 0);
  const auto i = code(s.first);
  ASSERT_EQ(i.size(), 4u);
  // CNT {greater, value, upper} jumps to the SEE; CNF {less, value, lower} over it.
  EXPECT_EQ(i[0].operands[0], 4);
  EXPECT_EQ(decimal_at(i[0].operands[3], i[0].operands[4]), 32767);
  // Jump distances count from the position of the jump instruction itself. Traced with 40000: CNT
  // finds it greater than 32767 and jumps to the SEE. With 100, CNT falls through, and CNF finds
  // "less than -32768" false and jumps over the SEE to the MVN. With -40000 neither jumps, and
  // control falls into the SEE. The SEE therefore has to stand directly behind the CNF.
  EXPECT_EQ(i[0].position + i[0].operands[5], i[2].position);
  EXPECT_EQ(i[1].operands[0], 5);
  EXPECT_EQ(decimal_at(i[1].operands[3], i[1].operands[4]), -32768);
  EXPECT_EQ(i[1].position + i[1].operands[5], i[3].position);
  EXPECT_EQ(i[2].operands[0], 0);
  // The SEE names the data word that holds the code, so the word has to be fetched before it can
  // be compared.
  EXPECT_EQ(data_word(i[2].operands[1]), -10312) << "the SEE raises the numeric overflow";
  EXPECT_EQ(i[3].operands, (std::vector<std::int32_t>{offset_of(target), 5, offset_of(source), 10}));

  set(ccb_, ccb::checked_kind, 135);
  // With checked_kind equal to the generated kind, 135, the same pair of symbols is stored by the
  // MVN alone, and the three instructions of the range check drop out.
  const Stored again = store(source, target, 135);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(mnemonics(again.first), "MVN");

  // A temporary takes any value: no check.
  set(ccb_, ccb::checked_kind, 0);
  // checked_kind had to go back to 0 first. Left at 135 it would suppress the check on its own,
  // and the single MVN would say nothing about symbol type 1.
  const std::int32_t temporary = typed_as("_1", type(sas_t::smallint, 5), 1);
  const Stored into_temporary = store(source, temporary, 135);
  ASSERT_EQ(into_temporary.status, 0);
  EXPECT_EQ(mnemonics(into_temporary.first), "MVN");
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, RoundingAndConversionSteps) {
  const std::int32_t d5 = fresh(sas_t::decimal, 5, 2);
  const std::int32_t d9 = fresh(sas_t::decimal, 9, 2);
  const Stored rounded = store(d9, d5, 135);
  ASSERT_EQ(rounded.status, 0);
  const auto r = code(rounded.first);
  ASSERT_EQ(r.size(), 3u);
  // The store picks the place of the work value itself, so the test takes it from the first
  // instruction and then requires the other two to use the same one.
  const std::int32_t work = r[0].operands[0];
  EXPECT_EQ(r[0].operands, (std::vector<std::int32_t>{work, 9, offset_of(d9), 9}));
  // TRN works on the nine-digit copy and is given the target's 5 digits and 2 decimals. The cut is
  // made in the copy, so the source variable d9 keeps its value.
  EXPECT_EQ(r[1].operands, (std::vector<std::int32_t>{work, 9, 5, 2}));
  EXPECT_EQ(r[2].operands, (std::vector<std::int32_t>{offset_of(d5), 5, work, 9}));

  const std::int32_t stamp = fresh(sas_t::timestamp, 20, 6);
  const Stored converted = store(fresh(sas_t::date, 8), stamp, 135);
  ASSERT_EQ(converted.status, 0);
  EXPECT_EQ(code(converted.first)[0].operands[0], 1) << "timestamp from date";

  // Null into VARCHAR(8): the length field, then the value.
  const std::int32_t text = fresh(sas_t::varchar, 8);
  // Source 0 stands for null. No source type exists then, and the instructions follow from the
  // target alone.
  const Stored nulled = store(0, text, 135);
  ASSERT_EQ(nulled.status, 0);
  const auto n = code(nulled.first);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].mnemonic, "SNV");
  // A VARCHAR(8) has 9 bytes in front of its length field, hence offset + 9 here and a size of 9
  // for the value below. The size of the length field comes from dgvbl1_c.
  EXPECT_EQ(n[0].operands, (std::vector<std::int32_t>{offset_of(text) + 9, dgvbl1_c(8)}));
  EXPECT_EQ(n[1].operands, (std::vector<std::int32_t>{offset_of(text), 9}));
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, RowsMatchingFieldByFieldAreCopiedAsBytes) {
  const std::int32_t same_a = row_variable("ra", row({type(sas_t::integer, 10), type(sas_t::varchar, 5)}));
  // The second row type is built by a call of its own instead of reusing the first, so the whole
  // copy must come from comparing the fields and not from both variables having one type node.
  const std::int32_t same_b = row_variable("rb", row({type(sas_t::integer, 10), type(sas_t::varchar, 5)}));
  const Stored whole = store(same_b, same_a, 135);
  ASSERT_EQ(whole.status, 0);
  const auto w = code(whole.first);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].mnemonic, "MVB");
  EXPECT_EQ(w[0].operands,
            (std::vector<std::int32_t>{offset_of(same_a), offset_of(same_b), get(same_a, storage_word::size)}));

  // Fields of other types are stored one by one, each at its place in the row.
  const std::int32_t other = row_variable("rc", row({type(sas_t::smallint, 5), type(sas_t::character, 5)}));
  const Stored by_field = store(other, same_a, 135);
  ASSERT_EQ(by_field.status, 0);
  // SMALLINT into INTEGER gives the first four, since an INTEGER target is range checked even for
  // a narrower source. CHAR(5) into VARCHAR(5) gives the MTV.
  EXPECT_EQ(mnemonics(by_field.first), "CNT CNF SEE MVN MTV");
  const auto f = code(by_field.first);
  // Instruction 4 is the MTV of the second field. Its target is the start of the row plus the size
  // of the INTEGER in front of it.
  EXPECT_EQ(f[4].operands[0], offset_of(same_a) + spgsd2(address(&pool_, type(sas_t::integer, 10), 0)));
  EXPECT_EQ(load_check().code, 0);

  // Null into a row: each field in its place.
  const Stored nulled = store(0, same_a, 135);
  ASSERT_EQ(nulled.status, 0);
  // One SNV for the INTEGER and two for the VARCHAR(5), its length field and then its value.
  EXPECT_EQ(mnemonics(nulled.first), "SNV SNV SNV");
  EXPECT_EQ(code(nulled.first)[0].operands[0], offset_of(same_a));

  // A row value with an untyped NULL, as (1, NULL): the NULL is a field of the row, not its
  // end; its target field is set null.
  const std::int32_t with_null = row_variable("rn", row({type(sas_t::integer, 10), 0}));
  const Stored partly_null = store(with_null, same_a, 135);
  ASSERT_EQ(partly_null.status, 0);
  // The INTEGER field takes four instructions and the null two more, as the target field is a
  // VARCHAR(5). Instruction 5 is thus the SNV of the value itself, which lies directly behind the
  // INTEGER.
  EXPECT_EQ(mnemonics(partly_null.first), "CNT CNF SEE MVN SNV SNV");
  EXPECT_EQ(code(partly_null.first)[5].operands[0],
            offset_of(same_a) + spgsd2(address(&pool_, type(sas_t::integer, 10), 0)));

  const std::int32_t longer =
      row_variable("rd", row({type(sas_t::integer, 10), type(sas_t::varchar, 5), type(sas_t::integer, 10)}));
  // Three source fields meet two target fields. The number in the message tells this mismatch of
  // two rows, (1), from asking for a single field past the end of a row, which logs (2).
  EXPECT_EQ(store(longer, same_a, 135).status, status_internal);
  EXPECT_TRUE(logged("SPSAD3: Unmatched numbers (1)"));
}

// A row spread over scalar targets, as RETURN (a, b) over a procedure's result items: each
// target takes its own field, at its place in a row variable and where a row value's field
// lies; an untyped NULL field sets its target null, and a target past the last field is an
// internal error.
TEST_F(StoreCode, EachFieldOfARowGoesToItsOwnScalarTarget) {
  constexpr std::int32_t return_kind = 136;
  // Plays the part of `store` for spsad_field_c, which takes its target as type, symbol type,
  // offset and size instead of as a symbol. These are read from the target symbol here, and the
  // last instruction is emitted in the same way.
  const auto store_field = [&](std::int32_t source, std::int32_t field, std::int32_t target) {
    Stored out;
    out.first = get(ccb_, emit::next_position);
    set(ccb_, ccb::generated_kind, return_kind);
    // This local hides the helper type() inside the lambda, so type nodes have to be made outside
    // it.
    std::int32_t type = 0;
    spgsa3_c(&pool_, target, attribute::data_type, &type);
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    spsad_field_c(&out.status, &pool_, ccb_, &program_, source, field, type, get(target, symbol::type), 0,
                  offset_of(target), get(target, storage_word::size), &opcode, operands.data());
    if (out.status == 0) spgci3_c(&out.status, &pool_, ccb_, &program_, opcode, operands.data());
    return out;
  };
  // The sizes of the two typed leading fields give the places of the later ones in the row.
  const std::int32_t integer_size = spgsd2(address(&pool_, type(sas_t::integer, 10), 0));
  const std::int32_t text_size = spgsd2(address(&pool_, type(sas_t::varchar, 5), 0));
  // The third field is untyped and takes no room in the row. The fourth therefore lies at
  // integer_size + text_size, yet its number is still 4, because the null is counted.
  const std::int32_t fields =
      row({type(sas_t::integer, 10), type(sas_t::varchar, 5), 0, type(sas_t::integer, 10)});
  const std::int32_t r = row_variable("rf", fields);
  // Each field's store names the field's own place and the target's.
  const std::int32_t first = fresh(sas_t::decimal, 12, 2);
  const std::int32_t second = fresh(sas_t::varchar, 5);
  const std::int32_t fourth = fresh(sas_t::integer, 10);
  // The operand that names the source depends on the instruction: number 2 in an MVN, but number 3
  // in an MTV, where the place of the target's length comes before it.
  const struct {
    std::int32_t field, target, source_at;
    std::size_t
        source_operand;  // MVN {target, precision, source, ...}, MTV {target, length, field, source, ...}
  } placed[] = {{1, first, offset_of(r), 2},
                {2, second, offset_of(r) + integer_size, 3},
                {4, fourth, offset_of(r) + integer_size + text_size, 2}};
  for (const auto& c : placed) {
    const Stored s = store_field(r, c.field, c.target);
    ASSERT_EQ(s.status, 0) << c.field;
    const auto ins = code(s.first);
    ASSERT_FALSE(ins.empty()) << c.field;
    // Only the last instruction is compared, because a range check may stand in front of it, as
    // for the INTEGER target of field 4.
    EXPECT_EQ(ins.back().operands[0], offset_of(c.target)) << c.field;
    EXPECT_EQ(ins.back().operands[c.source_operand], c.source_at) << c.field;
  }
  const Stored nulled = store_field(r, 3, fresh(sas_t::integer, 10));
  ASSERT_EQ(nulled.status, 0);
  EXPECT_EQ(mnemonics(nulled.first), "SNV");
  // The row has four fields, counting the null, so 5 is the first number past its end.
  EXPECT_EQ(store_field(r, 5, fresh(sas_t::integer, 10)).status, status_internal);
  EXPECT_TRUE(logged("SPSAD3: Unmatched numbers (2)"));

  // A row value, as (x, 1): a field with storage of its own is read there.
  const std::int32_t x = fresh(sas_t::integer, 10);
  // The place of a field is recorded on the field's symbol, which hangs from the row type and not
  // from the variable. The type is made for this one row, since another row sharing it would see
  // the changed places too.
  const std::int32_t value_type = row({type(sas_t::integer, 10), type(sas_t::integer, 10)});
  const std::int32_t value = row_variable("rv", value_type);
  constexpr std::int32_t row_value_symbol = 15;
  set(value, symbol::type, row_value_symbol);
  // Goes from the row type to its first field and on to that field's symbol. Giving the symbol the
  // offset and size of x makes the field lie outside the storage of the row variable.
  const std::int32_t first_field = get(get(value_type, attribute::type_fields), attribute::symbol);
  set(first_field, storage_word::offset, offset_of(x));
  set(first_field, storage_word::size, get(x, storage_word::size));
  const Stored from_x = store_field(value, 1, fresh(sas_t::decimal, 12, 2));
  ASSERT_EQ(from_x.status, 0);
  // The source must be the place of x. The offset of `value` here would mean that the field was
  // still looked up inside the row's own storage.
  EXPECT_EQ(code(from_x.first).back().operands[2], offset_of(x));
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, DatetimeCodesFollowTheTypeCodes) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {sas_t::date, 1}, {sas_t::time, 2}, {sas_t::timestamp, 3}, {sas_t::interval_year, 4},
      {sas_t::interval_minute_to_second, 16}, {sas_t::integer, 0}, {sas_t::varbinary, 0},
      {psm_type::day_time_result, -1}, {sas_t::blob, 0}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(spdtm3_c(code), expected) << code;
  // spdtm3_c has no status to report through. An undefined code returns 0 just as an INTEGER does,
  // and the log is what tells the two apart.
  EXPECT_TRUE(logged("SPDTM3: Undefined datatype ="));
}

// Input arguments of calls: passed as they are when they fit the parameter, else through a
// temporary of the parameter's type.
TEST_F(StoreCode, InputArgumentsGoThroughATemporaryOnlyWhenTheyDoNotFit) {
  const std::int32_t x = fresh(sas_t::integer, 10);
  const std::int32_t text = fresh(sas_t::varchar, 5);
  const std::int32_t fixed = fresh(sas_t::character, 1);
  const std::int32_t literal = fresh(sas_t::integer_p, 1);  // a one-digit literal's type
  const std::int32_t wide = fresh(sas_t::decimal, 15, 1);
  const std::int32_t fine = fresh(sas_t::decimal, 9, 4);
  const std::int32_t fixed_ten = fresh(sas_t::character, 10);
  // `itself` says that the argument's own place is passed on. In `emitted`, an empty text demands
  // that no instruction was generated, while "*" leaves the instructions open and the test checks
  // only where the value ends up.
  struct Case {
    std::string_view name;
    std::int32_t argument, check, code, length, scale;
    bool itself;
    std::string_view emitted;
  };
  // Equal size alone is not enough: DECIMAL(9,4) for DECIMAL(9,2) goes through a temporary,
  // because four fraction digits do not fit into two. INTEGER into DECIMAL(20,2) needs only an
  // MVN, as its 18 whole digits hold the 10 of an INTEGER. With check 0 even an INTEGER for an
  // INTEGER is copied.
  const Case cases[] = {
      {"same type", x, 1, sas_t::integer, 10, 0, true, ""},
      {"INTEGER for INT(p) of its size", x, 1, sas_t::integer_p, 10, 0, true, ""},
      // A number is read with the parameter's size: a shorter one would be read with the
      // bytes behind it, a longer one copied past the parameter's place.
      {"INTEGER for a shorter INT(p)", x, 1, sas_t::integer_p, 5, 0, false, "*"},
      {"a literal for INTEGER", literal, 1, sas_t::integer, 10, 0, false, "*"},
      {"a longer decimal", wide, 1, sas_t::decimal, 9, 2, false, "*"},
      {"a shorter decimal", fine, 1, sas_t::decimal, 15, 1, false, "*"},
      // The same place, but the parameter's type keeps fewer fraction digits.
      {"a decimal of more fraction digits", fine, 1, sas_t::decimal, 9, 2, false, "*"},
      {"a decimal of its type", fine, 1, sas_t::decimal, 9, 4, true, ""},
      {"text of the same length", text, 1, sas_t::varchar, 5, 0, true, ""},
      // The callee reads a varying value's length where its own maximum length puts it.
      {"text of another length", text, 1, sas_t::varchar, 20, 0, false, "*"},
      // A fixed-length value has no length word for a varying parameter to read, nor the
      // padding of a longer fixed one.
      {"CHAR for VARCHAR", fixed, 1, sas_t::varchar, 20, 0, false, "*"},
      {"CHAR(1) for CHAR(10)", fixed, 1, sas_t::character, 10, 0, false, "*"},
      {"CHAR(10) for CHAR(1)", fixed_ten, 1, sas_t::character, 1, 0, false, "*"},
      {"a decimal parameter", x, 1, sas_t::decimal, 20, 2, false, "MVN"},
      {"no check asked", x, 0, sas_t::integer, 10, 0, false, "CNT CNF SEE MVN"},
  };
  // The entries lie past the code the cases emit, at the program's end.
  std::int32_t entry = program_bytes / 4 - 3 * static_cast<std::int32_t>(std::size(cases));
  // An entry is three words: the position of the next entry, the offset of the value and its size.
  // Each pass marks its entry as the last with -1 and then moves on by three words.
  for (const Case& c : cases) {
    set(program_, entry, -1);
    const std::int32_t before = get(ccb_, emit::next_position);
    std::int32_t status = -1;
    spctm3_c(&status, &pool_, ccb_, &program_, c.argument, c.check, c.code, c.length, c.scale, entry, 0);
    ASSERT_EQ(status, 0) << c.name;
    if (c.emitted != "*") {
      EXPECT_EQ(mnemonics(before), c.emitted) << c.name;
    }
    EXPECT_EQ(get(program_, entry), -1) << "the last entry stays the last";
    if (c.itself) {
      EXPECT_EQ(get(program_, entry + 1), offset_of(c.argument)) << c.name;
      EXPECT_EQ(get(program_, entry + 2), get(c.argument, storage_word::size)) << c.name;
    } else {
      // The temporary receives the value: the last instruction's target.
      const auto emitted = code(before);
      // Has to stop the test when nothing was emitted, since back() of an empty vector is
      // undefined.
      ASSERT_FALSE(emitted.empty()) << c.name;
      EXPECT_EQ(get(program_, entry + 1), emitted.back().operands[0]) << c.name;
      // spgsd2 reads type code, length and scale from a row of words, so a plain array filled at
      // these three indexes serves as a type without creating a node. The size entered must be
      // that of the parameter, not that of the argument.
      std::array<std::int32_t, 16> parameter{};
      parameter[attribute::type_code] = c.code;
      parameter[attribute::type_length] = c.length;
      parameter[attribute::type_scale] = c.scale;
      EXPECT_EQ(get(program_, entry + 2), spgsd2(parameter.data())) << c.name;
    }
    entry += 3;
  }
  // A fixed offset is entered in place of the argument's.
  set(program_, 90, 0);
  std::int32_t status = -1;
  // The argument fits its parameter, so its own offset would be entered if the last argument were
  // 0. With 200 there, that value takes its place.
  spctm3_c(&status, &pool_, ccb_, &program_, x, 1, sas_t::integer, 10, 0, 90, 200);
  ASSERT_EQ(status, 0);
  // The word held 0 and not -1 before the call, so it is linked to the entry directly behind it:
  // 90 + 3 = 93.
  EXPECT_EQ(get(program_, 90), 93) << "the next entry follows";
  EXPECT_EQ(get(program_, 91), 200);
}

TEST_F(StoreCode, MovesBetweenSymbolsAndPendingMovesBack) {
  const std::int32_t a = fresh(sas_t::integer, 10);
  const std::int32_t b = fresh(sas_t::integer, 10);
  const std::int32_t before = get(ccb_, emit::next_position);
  std::int32_t status = -1;
  // spmtm3_c takes the target first, the reverse of spsas3_c.
  spmtm3_c(&status, &pool_, ccb_, &program_, a, b);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(mnemonics(before), "MVB");
  // One place size, but the target keeps fewer fraction digits: the store cuts the value.
  const std::int32_t cents = fresh(sas_t::decimal, 9, 2);
  const std::int32_t fine = fresh(sas_t::decimal, 9, 4);
  // With equal sizes the byte move can be ruled out only by the digits. Without this condition the
  // test would also pass on a mere difference in size.
  ASSERT_EQ(get(cents, storage_word::size), get(fine, storage_word::size));
  const std::int32_t cut = get(ccb_, emit::next_position);
  spmtm3_c(&status, &pool_, ccb_, &program_, cents, fine);
  ASSERT_EQ(status, 0);
  EXPECT_NE(mnemonics(cut), "MVB");

  // An output argument of another size comes back from its temporary after the call.
  set(program_, 60, -1);
  // Prepares an output argument: the call will deliver a DECIMAL(20,2), which the INTEGER `a`
  // cannot take as it is. The move back is only noted in the pending list and becomes code when
  // spptm3_c runs.
  spitm3_c(&status, &pool_, ccb_, &program_, a, sas_t::decimal, 20, 2, 60);
  ASSERT_EQ(status, 0);
  const std::int32_t after_call = get(ccb_, emit::next_position);
  set(ccb_, ccb::generated_kind, 145);
  spptm3_c(&status, &pool_, ccb_, &program_);
  ASSERT_EQ(status, 0);
  // The value may lie outside INTEGER, hence the check up to the SEE, and it has two decimals,
  // hence the copy, the TRN and the final move into `a`.
  EXPECT_EQ(mnemonics(after_call), "CNT CNF SEE MVN TRN MVN");
  EXPECT_EQ(code(after_call).back().operands[0], offset_of(a));
  // An entry left in the list would be emitted again at the next spptm3_c, behind a call it does
  // not belong to.
  EXPECT_EQ(get(ccb_, pending_move::list), 0) << "the list is drained";
  EXPECT_EQ(load_check().code, 0);
}

// A statement's number of the target's storage size comes straight into the target when the
// target holds it as it is, and through a temporary and the cut of a store when it has more
// fraction or whole digits than the target keeps, or is approximate.
TEST_F(StoreCode, AnOutputNumberTheTargetCannotHoldAsItIsIsCut) {
  const std::int32_t target = fresh(sas_t::decimal, 9, 1);
  // DECIMAL(9,1) keeps 8 whole digits and 1 fraction digit. DECIMAL(8,1) has 7 and 1 and fits, as
  // does an integer of 8 digits. DECIMAL(9,2) has one fraction digit too many, and DECIMAL(9,0)
  // has 9 whole digits against 8. The approximate number is cut whatever its length.
  const struct {
    std::string_view name;
    std::int32_t code, length, scale;
    bool cut;
  } cases[] = {
      {"the same type", sas_t::decimal, 9, 1, false},
      {"fewer digits", sas_t::decimal, 8, 1, false},
      {"a fraction digit more", sas_t::decimal, 9, 2, true},
      {"a whole digit more", sas_t::decimal, 9, 0, true},
      {"an integer", sas_t::integer, 8, 0, false},
      {"approximate", sas_t::float_p, 9, 0, true},
  };
  for (const auto& c : cases) {
    set(program_, 60, -1);
    std::int32_t status = -1;
    spitm3_c(&status, &pool_, ccb_, &program_, target, c.code, c.length, c.scale, 60);
    ASSERT_EQ(status, 0) << c.name;
    const std::int32_t after_call = get(ccb_, emit::next_position);
    set(ccb_, ccb::generated_kind, 145);
    // Run in each pass, also when no cut is expected, so that a pending move of one case cannot
    // turn up in the code of the next.
    spptm3_c(&status, &pool_, ccb_, &program_);
    ASSERT_EQ(status, 0) << c.name;
    // Word 61 is the offset in the entry that starts at 60. It equals the target's offset exactly
    // when the statement may write straight into the target.
    EXPECT_EQ(get(program_, 61) == offset_of(target), !c.cut) << c.name;
    // Looks for the TRN alone, so the result does not depend on which other instructions come with
    // it.
    EXPECT_EQ(mnemonics(after_call).find("TRN") != std::string::npos, c.cut)
        << c.name << ": " << mnemonics(after_call);
  }
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, ImplicitCastsMakeTheOtherCharacterWidth) {
  const std::int32_t fixed = fresh(sas_t::character, 4);
  std::array<std::int32_t, 10> operands{};
  // A filler no operand here would hold, so that words written outside the requested range show up
  // in the comparison below.
  operands.fill(-7);
  const std::int32_t before = get(ccb_, emit::next_position);
  std::int32_t status = -1;
  // Position 2 counts from 1, so the three words go to operands[1] to operands[3]. operands[0] and
  // operands[4] must keep the filler.
  spimplcast3_c(&status, &pool_, ccb_, fixed, &program_, operands.data(), 2, 3);
  ASSERT_EQ(status, 0);
  const auto i = code(before);
  ASSERT_EQ(i.size(), 1u);
  EXPECT_EQ(i[0].mnemonic, "CCU");
  const std::int32_t t = i[0].operands[0];
  // The length field of the national temporary lies 13 bytes in, which is 4 characters of three
  // bytes plus one. The final -1 stands where a varying source would name its length field;
  // CHAR(4) has none.
  EXPECT_EQ(i[0].operands, (std::vector<std::int32_t>{t, 4, t + 13, offset_of(fixed), 4, -1}));
  EXPECT_EQ((std::vector<std::int32_t>(operands.begin(), operands.begin() + 5)),
            (std::vector<std::int32_t>{-7, t, 4, t + 13, -7}));
  EXPECT_EQ(load_check().code, 0);
}

}  // namespace
}  // namespace tavik::psm

namespace tavik::psm {
namespace {

TEST_F(StoreCode, ArithmeticOperandsAndTheTruncationAfterADivision) {
  struct Case {
    std::string_view name;
    std::int32_t opcode, target_code, target_length, target_scale, source_code;
    std::int32_t mode;
    std::string_view emitted;   // emitted here
    std::string_view returned;  // handed back
  };
  const std::int32_t add = exec::opcode_of("ADD"), div = exec::opcode_of("DIV");
  // Only a quotient into a target without fraction takes two instructions. For 7 / 2 into an
  // INTEGER, the DIV comes first and the TRN then leaves 3, while a DECIMAL(9,2) target takes the
  // DIV alone.
  const Case cases[] = {
      {"decimals", add, sas_t::decimal, 9, 2, sas_t::decimal, 2, "", "ADD"},
      {"with a double", add, sas_t::decimal, 9, 2, sas_t::double_precision, 1, "", "ADD"},
      {"decimal quotient", div, sas_t::decimal, 9, 2, sas_t::integer, 2, "", "DIV"},
      {"integer quotient", div, sas_t::integer, 10, 0, sas_t::integer, 2, "DIV", "TRN"},
      {"whole interval", div, sas_t::interval_day, 4, 0, sas_t::integer, 2, "DIV", "DTT"},
  };
  for (const Case& c : cases) {
    const std::int32_t t = fresh(c.target_code, c.target_length, c.target_scale);
    const std::int32_t s = fresh(c.source_code, 10);
    const std::int32_t before = get(ccb_, emit::next_position);
    // A copy, because spnao3_c may replace the opcode: DIV goes in, and TRN or DTT can come back.
    std::int32_t opcode = c.opcode;
    std::array<std::int32_t, store_operand_words> operands{};
    std::int32_t status = -1;
    spnao3_c(&status, &pool_, ccb_, &program_, &opcode, t, s, operands.data());
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_EQ(mnemonics(before), c.emitted) << c.name;
    EXPECT_EQ(opcode, exec::opcode_of(c.returned)) << c.name;
    // The operands belong to the instruction handed back. With nothing emitted they are those of
    // the arithmetic and include the mode; otherwise they describe the truncation, so the mode in
    // the last two cases is not compared.
    if (c.emitted.empty()) {
      EXPECT_EQ((std::vector<std::int32_t>(operands.begin(), operands.begin() + 5)),
                (std::vector<std::int32_t>{c.mode, offset_of(t), c.target_length, offset_of(s), 10}))
          << c.name;
    } else {
      EXPECT_EQ(operands[0], offset_of(t)) << c.name;
      EXPECT_EQ(operands[3], 0) << c.name << ": no fraction";
    }
    // Emits the returned instruction as well, so that the load check sees the division followed by
    // its truncation.
    spgci3_c(&status, &pool_, ccb_, &program_, opcode, operands.data());
    ASSERT_EQ(status, 0);
  }
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, DatetimeArithmeticFunctionsByOperatorAndClasses) {
  struct Case {
    std::int32_t operation, datetime_code, datetime_length, interval_code;
    std::int32_t function;  // 0: refused
  };
  const std::int32_t add = exec::opcode_of("ADD"), sub = exec::opcode_of("SUB");
  // The function depends on the operator, the datetime type and whether the interval is year-month
  // or day-time. DATE + INTERVAL YEAR is 1 and DATE + INTERVAL DAY is 2; with SUB they become 3
  // and 4. A TIME has no years or months, so adding a year-month interval to it is refused.
  const Case cases[] = {
      {add, sas_t::date, 8, sas_t::interval_day, 2},
      {add, sas_t::time, 6, sas_t::interval_hour, 5},
      {add, sas_t::timestamp, 20, sas_t::interval_day_to_second, 8},
      {add, sas_t::date, 8, sas_t::interval_year, 1},
      {add, sas_t::timestamp, 20, sas_t::interval_year_to_month, 7},
      {sub, sas_t::date, 8, sas_t::interval_day, 4},
      {sub, sas_t::time, 6, sas_t::interval_minute, 6},
      {sub, sas_t::timestamp, 20, sas_t::interval_second, 10},
      {sub, sas_t::date, 8, sas_t::interval_month, 3},
      {sub, sas_t::timestamp, 20, sas_t::interval_year, 9},
      {add, sas_t::time, 6, sas_t::interval_year, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t d = fresh(c.datetime_code, c.datetime_length);
    const std::int32_t i = fresh(c.interval_code, 10);
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    std::int32_t status = -1;
    spdta3_c(&status, &pool_, ccb_, &program_, c.operation, d, i, &opcode, operands.data());
    if (c.function == 0) {
      EXPECT_EQ(status, status_internal);
      EXPECT_TRUE(logged("SPDTA3: Unexpected class for DTA"));
      continue;
    }
    ASSERT_EQ(status, 0) << c.function;
    EXPECT_EQ(opcode, exec::opcode_of("DTA"));
    EXPECT_EQ((std::vector<std::int32_t>(operands.begin(), operands.begin() + 5)),
              (std::vector<std::int32_t>{c.function, offset_of(d), c.datetime_length, offset_of(i), 10}));
  }

  // INTERVAL + DATE into the first operand's storage: the interval is saved aside and the
  // date copied into its place; the second operand is left as it was.
  const std::int32_t interval_first = fresh(sas_t::interval_day, 10);
  const std::int32_t date_second = fresh(sas_t::date, 8);
  const std::int32_t before = get(ccb_, emit::next_position);
  std::int32_t opcode = 0;
  std::array<std::int32_t, store_operand_words> operands{};
  std::int32_t status = -1;
  spdta3_c(&status, &pool_, ccb_, &program_, add, interval_first, date_second, &opcode, operands.data());
  ASSERT_EQ(status, 0);
  const auto moves = code(before);
  ASSERT_EQ(moves.size(), 2u);
  const std::int32_t saved = moves[0].operands[0];
  // The interval has to be saved before the date is copied, because the second move overwrites its
  // storage. In the other order the interval would be lost.
  EXPECT_EQ(moves[0].operands, (std::vector<std::int32_t>{saved, offset_of(interval_first),
                                                          get(interval_first, storage_word::size)}));
  EXPECT_EQ(moves[1].operands[0], offset_of(interval_first));
  EXPECT_EQ(moves[1].operands[1], offset_of(date_second));
  // Function 2 is the one for DATE + INTERVAL DAY, as if the operands had been written the other
  // way round. The datetime is now read at the first operand's offset with precision 8, and the
  // interval at the saved place with its precision 10.
  EXPECT_EQ((std::vector<std::int32_t>(operands.begin(), operands.begin() + 5)),
            (std::vector<std::int32_t>{2, offset_of(interval_first), 8, saved, 10}));

  const std::int32_t two_dates[] = {fresh(sas_t::date, 8), fresh(sas_t::date, 8)};
  // With no interval on either side there is no function to choose. Subtracting one datetime from
  // another belongs to spdtd3_c.
  spdta3_c(&status, &pool_, ccb_, &program_, sub, two_dates[0], two_dates[1], &opcode, operands.data());
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPGCE3: Unexpected type for DTA"));
  EXPECT_EQ(load_check().code, 0);
}

TEST_F(StoreCode, DatetimeDifferencesTakeTheirModeFromClassAndInterval) {
  struct Case {
    std::int32_t code, length, interval_class, mode, fraction;
  };
  // Class 17 yields a year-month interval without fraction, class 16 here a day-time interval with
  // 9 fraction digits. The mode also depends on the datetime type: for DATE it is 1 or 2, for
  // TIMESTAMP 4 or 5.
  const Case cases[] = {
      {sas_t::date, 8, 16, 2, 9}, {sas_t::date, 8, 17, 1, 0},      {sas_t::time, 6, 16, 3, 9},
      {sas_t::timestamp, 20, 16, 5, 9}, {sas_t::timestamp, 20, 17, 4, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t a = fresh(c.code, c.length);
    const std::int32_t b = fresh(c.code, c.length);
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    std::int32_t status = -1;
    spdtd3_c(&status, &pool_, ccb_, c.interval_class, a, b, &opcode, operands.data());
    ASSERT_EQ(status, 0);
    EXPECT_EQ(opcode, exec::opcode_of("DTD"));
    // The offset of `a` appears twice, as the result and as the first operand, because the
    // difference replaces the first datetime. The precision of the result is 14 plus the fraction:
    // 23 for the day-time cases and 14 for the year-month ones.
    EXPECT_EQ((std::vector<std::int32_t>(operands.begin(), operands.begin() + 8)),
              (std::vector<std::int32_t>{c.mode, offset_of(a), 14 + c.fraction, c.fraction, offset_of(a), c.length,
                                         offset_of(b), c.length}))
        << "mode " << c.mode;
  }
  std::int32_t opcode = 0;
  std::array<std::int32_t, store_operand_words> operands{};
  std::int32_t status = -1;
  // Two numbers reach the refusal even though both sides have the same type: the difference is
  // defined here for datetimes only.
  spdtd3_c(&status, &pool_, ccb_, 16, fresh(sas_t::integer, 10), fresh(sas_t::integer, 10), &opcode, operands.data());
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPDTD3: Unexpected class for DTD"));
}

TEST_F(StoreCode, ThePatternTypeComesFromTheFollowingConditionalJump) {
  typed("p", sas_t::nvarchar, 12);
  const std::int32_t jump = op(131);
  set(jump, node::attributes, get(v("p"), node::attributes));
  // The chain is predicate, operand, jump. The operand in between makes the search pass over a
  // node that is not a conditional jump before it finds the type of p.
  const std::int32_t predicate = op(15);
  const std::int32_t operand = op(1);
  set(predicate, node::next, operand);
  set(operand, node::next, jump);
  std::int32_t code = 0, collation = -1, explicit_collation = -1;
  spgetliketype3_c(&pool_, predicate, &code, &collation, &explicit_collation);
  EXPECT_EQ(code, sas_t::nvarchar);
  // The variable started at -1, so 0 shows that the routine wrote the collation.
  EXPECT_EQ(collation, 0);
  set(operand, node::next, 0);
  // `code` still holds the NVARCHAR code from the first call. The 0 expected next therefore proves
  // that the routine clears its result when the chain ends without a jump.
  spgetliketype3_c(&pool_, predicate, &code, &collation, &explicit_collation);
  EXPECT_EQ(code, 0) << "no jump follows";
}

}  // namespace
}  // namespace tavik::psm
