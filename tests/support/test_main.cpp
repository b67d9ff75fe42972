// Entry of the test programs without Qt: the tests run in a home of their own.
#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv)
{
    TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
