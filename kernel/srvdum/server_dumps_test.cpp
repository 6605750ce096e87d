/*
 * Holds the five producers to one contract: nonzero length and resume words come back as 0, and
 * the text keeps its content.
 */
#include "kernel/srvdum/server_dumps.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerDumps, ProduceNoText) {
  for (auto* producer : {dump_srv_buf, dump_srv_nobuf, dump_srvctx, rq_print_wrap, mio_print_wrap}) {
    char text[8] = "unset";
    std::int32_t length = sizeof text;
    std::int32_t resume = 5;
    producer(text, &length, &resume);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(resume, 0);
    EXPECT_STREQ(text, "unset");
  }
}

}  // namespace
