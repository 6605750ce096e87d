// Direct databank file I/O, vectored: one positioned transfer between a run of a file's
// pages and several memory pieces, so that a caller whose page images lie in parts (a
// header here, the data in its own caller's buffer) needs no buffer to assemble them.
// Not exported.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <span>

namespace tavik::kernel {

// Read or write the request's byte count (word fcb::bytes) at its page (fcb::page) of its
// slot (fcb::slot), scattered to or gathered from `pieces` in order; their lengths must add
// up to the byte count. The status is that of mdrdsr and mdrdsw: 1 when every byte was
// moved, else the same failures with the same OS error words (under mdrdsr's and mdrdsw's
// operations). A transfer that comes up short goes on from where it stopped; only one that
// moves nothing fails as short.
void file_read_vectored(std::int32_t* request, std::span<const iovec> pieces);
void file_write_vectored(std::int32_t* request, std::span<const iovec> pieces);

}  // namespace tavik::kernel
