// Empty text producers of the server's areas (server_dumps.h).
#include "kernel/srvdum/server_dumps.h"

namespace {

// A resume word of 0 tells a caller that loops over portions that the text is complete. Neither
// pointer may be null.
void nothing(std::int32_t* length, std::int32_t* resume) {
  *length = 0;
  *resume = 0;
}

}  // namespace

// As in the other producers here, the text area is never touched and the capacity passed in is
// overwritten unread.
TAVIK_API void dump_srv_buf(char* /*text*/, std::int32_t* length, std::int32_t* resume) {
  nothing(length, resume);
}
TAVIK_API void dump_srv_nobuf(char* /*text*/, std::int32_t* length, std::int32_t* resume) {
  nothing(length, resume);
}
TAVIK_API void dump_srvctx(char* /*text*/, std::int32_t* length, std::int32_t* resume) {
  nothing(length, resume);
}
TAVIK_API void rq_print_wrap(char* /*text*/, std::int32_t* length, std::int32_t* resume) {
  nothing(length, resume);
}
TAVIK_API void mio_print_wrap(char* /*text*/, std::int32_t* length, std::int32_t* resume) {
  nothing(length, resume);
}
