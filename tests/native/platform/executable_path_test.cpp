#include "platform/executable_path.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(ExecutablePath, NamesTheRunningProgramsOwnFile)
{
    auto program = platform::executable_path();
    ASSERT_TRUE(program) << program.error();
    EXPECT_TRUE(program->is_absolute());
    EXPECT_EQ(program->stem(), "native_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(*program));
}

}
}
