// Probing raw devices (and files) by trial reads: the smallest block size the device
// accepts and how far it reaches.
//
// Trial reads go through a buffer aligned to 512 bytes, as raw devices demand. Failures
// are reported as OS error words: errno | 0x500D0000 for a failed seek, 0xE00D0000 for a
// seek that lands elsewhere, errno | 0x500A0000 for a failed read, 0xE0240002 when no
// probed block size is accepted (or a trial is asked for an unsupported size).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Block size (512, 1024, 1536, 2048, 4096, 8192 or 16384, the first that reads block 1)
// and the size in bytes, found by doubling and then halving over trial reads; the size
// is the byte offset of the last block that reads data. -1 on failure, with *os_word.
TAVIK_API std::int64_t mdrgps(const std::int32_t* fd, std::int32_t* block_size, std::int32_t* os_word);
// Trial read of one block of block_size bytes (1..16384): 1 when data was read (OS word
// 0), 0 when there is no such block (EIO, ENXIO or nothing read), -1 on an error.
TAVIK_API std::int32_t mdrtry(const std::int32_t* fd, const std::int64_t* block, const std::int32_t* block_size,
                              std::int32_t* os_word);
