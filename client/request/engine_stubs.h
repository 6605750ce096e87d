// The engine request stubs: one routine per engine request. The process-wide ones (names
// ending in 4) build in the process-wide buffer and exchange with dsnet4; the per-connection
// ones (ending in 5) build in the caller's block and exchange on its context. R is the
// caller's header record (R0 the status), B a word buffer; fields are fixed-length bytes.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Code 35, begin session (engines below level 20): status, OS word, text length and name
// length, then the text and the name.
TAVIK_API void dsbeg4(std::int32_t* r);
TAVIK_API void dsbeg5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 36, end session.
TAVIK_API void dsend4(std::int32_t* status);
TAVIK_API void dsend5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status);
TAVIK_API void dsare4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsare5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsarf4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsarf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsbtr4(std::int32_t* r);
TAVIK_API void dsbtr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 40: the 20-byte user name and password as the caller prepared them.
TAVIK_API void dsbus4(std::int32_t* r, const char* user, const char* password);
TAVIK_API void dsbus5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* user,
                      const char* password);
TAVIK_API void dscdb4(std::int32_t* r);
TAVIK_API void dscdb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dscpd4(std::int32_t* r);
TAVIK_API void dscpd5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsdmp4_c(std::int32_t* r, std::int32_t value);
TAVIK_API void dsdmp5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t value);
// Code 45: the 20-byte ident name and password.
TAVIK_API void dsent4(std::int32_t* r, const char* ident, const char* password);
TAVIK_API void dsent5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* ident,
                      const char* password);
TAVIK_API void dserm4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dserm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsetr4(std::int32_t* r);
TAVIK_API void dsetr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dseus4(std::int32_t* r);
TAVIK_API void dseus5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsgvm4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsgvm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
// Code 50: three state words and two 20-byte fields come back.
TAVIK_API void dsius4(std::int32_t* r, std::int32_t* state, char* first, char* second);
TAVIK_API void dsius5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* state, char* first,
                      char* second);
TAVIK_API void dslea4(std::int32_t* r);
TAVIK_API void dslea5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dslgt4(std::int32_t* r, const std::int32_t* values);
TAVIK_API void dslgt5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const std::int32_t* values);
TAVIK_API void dsmes4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsmes5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsodb4(std::int32_t* r);
TAVIK_API void dsodb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsopn4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsopn5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dspin4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dspin5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dspop4(std::int32_t* r);
TAVIK_API void dspop5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dspsh4(std::int32_t* r);
TAVIK_API void dspsh5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsrst4(std::int32_t* r);
TAVIK_API void dsrst5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 61: a 20-byte name; two 64-byte fields come back.
TAVIK_API void dssiz4(std::int32_t* r, const char* name, char* first, char* second);
TAVIK_API void dssiz5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* name, char* first,
                      char* second);
TAVIK_API void dsslm4(std::int32_t* r);
TAVIK_API void dsslm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsssd4(std::int32_t* r);
TAVIK_API void dsssd5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dssts4(std::int32_t* r);
TAVIK_API void dssts5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dssvt4(std::int32_t* r);
TAVIK_API void dssvt5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsexc4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsexc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsinf4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsinf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsgst4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsgst5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsaxc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsarx5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 73 through the process-wide buffer, for the host-language interface, which runs a
// statement of several frames with it.
TAVIK_API void dsarx4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsbuc4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsbuc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsstr4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsstr5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsbss4(std::int32_t* r);
TAVIK_API void dsess4(std::int32_t* status);
TAVIK_API void dsarc4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsarc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 95: three login words and the word buffer with user and password.
TAVIK_API void dsbvc4(std::int32_t* r, const std::int32_t* login, std::int32_t* b);
TAVIK_API void dsbvc5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const std::int32_t* login,
                      std::int32_t* b);
TAVIK_API void dsaxf4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsaxf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsdbg5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsenter4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsenter5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsddi4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsddi5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
// Code 101: a 128-byte name; two 64-byte fields come back.
TAVIK_API void dssize4(std::int32_t* r, const char* name, char* first, char* second);
TAVIK_API void dssize5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, const char* name, char* first,
                       char* second);
TAVIK_API void dsinfo4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsinfo5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dsxar4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsxar5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsxat4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsxat5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* b);
TAVIK_API void dsputlob4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dsgetlob4(std::int32_t* r, std::int32_t* b);
// Codes 115 and 116 on a context: the caller put the 14-word piece buffer at w5; the LOB
// bytes move between the channel and the data buffer directly.
TAVIK_API void dsputlob5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::uint8_t* data,
                           std::int32_t offset);
TAVIK_API void dsgetlob5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::uint8_t* data,
                           std::int32_t offset);
TAVIK_API void dsstm4(std::int32_t* r);
TAVIK_API void dsstm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
