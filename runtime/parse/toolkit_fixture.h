// Test fixture of the parser toolkit: a heap-backed memory pool and the test language's
// generated tables (testdata/calc.*).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "calc_tables.h"
#include "runtime/parse/memory_pool.h"

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_.routine.heap = allocator;
    pool_.space_base = nullptr;
    pool_.first_block = nullptr;
    pool_.stats = stats_;
    pool_.min_extension = 1024;
  }
  void TearDown() override { MemDestroy(&pool_); }
  tavik::MemPool pool_{};
  std::int32_t stats_[4] = {};
};
