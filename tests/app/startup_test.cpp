// The windows' start-up check in a build on a system without a GBK converter
// (support/gbk_missing.cpp in place of the system's); with one:
// commands_test.cpp.
#include "vantrel/app/startup.h"

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

TEST(Startup, WithoutAGbkConverterNoWindowStarts)
{
    EXPECT_FALSE(systemHasGbk());
    // What a terminal shows, as vantrel-cli shows it.
    EXPECT_EQ(NO_GBK_CONVERTER_LINE,
              "this system has no GBK converter (the ICU data, or code page 936 on Windows); cannot start");
}

}  // namespace
}  // namespace vantrel::app
