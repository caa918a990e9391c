/*
 * Drives the profiler with a tick counter moved by hand and checks which category the elapsed
 * ticks are charged to. The tests open categories with osd_timing_switch, advance fake_ticks,
 * close them with PROFILER_END and read the totals. The fixture starts each test from a reset,
 * enabled profiler and sends errorlog to a temporary file, so error messages can be compared as
 * text.
 */
#include "host/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machine/lifecycle.h"

namespace {

uint32_t fake_ticks = 0;

class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    profiler_reset();
    profiler_enable(true);
    fake_ticks = 0xFFFFFF00u;  // differences wrap modulo 2^32
    profiler_set_tick_source([] { return fake_ticks; });
    errorlog = std::tmpfile();
  }
  void TearDown() override {
    profiler_enable(false);
    profiler_set_tick_source(nullptr);
    profiler_reset();
    std::fclose(errorlog);
    errorlog = nullptr;
  }
  std::string log_text() {
    std::fflush(errorlog);
    // The stream was last written, so it must be flushed and repositioned before it can be read.
    std::rewind(errorlog);
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, errorlog)) > 0) s.append(buf, n);
    return s;
  }
};

TEST_F(Profiler, TimeIsChargedToTheInnermostCategoryOnly) {
  osd_timing_switch(PROFILER_EXTRA);
  fake_ticks += 5;
  osd_timing_switch(PROFILER_CPU1);
  fake_ticks += 100;
  osd_timing_switch(PROFILER_END);
  fake_ticks += 10;
  osd_timing_switch(PROFILER_END);
  EXPECT_EQ(profiler_ticks(PROFILER_CPU1), 100u);
  // 5 ticks before CPU1 opened plus 10 after it closed; the 100 between are not counted twice.
  EXPECT_EQ(profiler_ticks(PROFILER_EXTRA), 15u);
  EXPECT_EQ(log_text(), "");
}

TEST_F(Profiler, StackLimitsAreReportedAndChangeNothing) {
  for (int i = 0; i < PROFILER_STACK_DEPTH; i++) osd_timing_switch(PROFILER_USER1);
  fake_ticks += 7;
  osd_timing_switch(PROFILER_USER2);  // the eleventh
  fake_ticks += 3;
  // The refused push took no slot, so this closes a USER1 entry; the loop below closes the rest
  // and one further END underflows.
  osd_timing_switch(PROFILER_END);
  EXPECT_EQ(profiler_ticks(PROFILER_USER2), 0u);
  EXPECT_EQ(profiler_ticks(PROFILER_USER1), 10u);
  for (int i = 1; i < PROFILER_STACK_DEPTH; i++) osd_timing_switch(PROFILER_END);
  osd_timing_switch(PROFILER_END);
  EXPECT_EQ(log_text(), "Profiler error: FILO buffer overflow\nProfiler error: FILO buffer underflow\n");
}

TEST_F(Profiler, DisplayKeepsSixFramesAndSurvivesTinyTotals) {
  osd_timing_switch(PROFILER_VIDEO);
  fake_ticks += 3;  // too few ticks for percentages: nothing is divided by zero
  osd_timing_switch(PROFILER_END);
  profiler_display();
  osd_timing_switch(PROFILER_VIDEO);
  // Crosses the 32-bit wrap: 0xFFFFFF03 + 1000 gives 747, yet the difference is still 1000.
  fake_ticks += 1000;
  osd_timing_switch(PROFILER_END);
  for (int frame = 0; frame < 5; frame++) profiler_display();
  EXPECT_GE(profiler_ticks(PROFILER_VIDEO), 1000u);
  profiler_display();  // the slot of the first ticks is reused and cleared
  profiler_display();
  EXPECT_EQ(profiler_ticks(PROFILER_VIDEO), 0u);

  profiler_enable(false);
  osd_timing_switch(PROFILER_CPU1);
  fake_ticks += 50;
  osd_timing_switch(PROFILER_END);
  EXPECT_EQ(profiler_ticks(PROFILER_CPU1), 0u);
}

}  // namespace
