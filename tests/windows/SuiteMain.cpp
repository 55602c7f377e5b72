// The main function of the Windows test programs. It ends the process as soon as the results are
// written, without running the static destructors: under Wine, a program that ran the component's
// worker threads can hang in the thread library's key deletion at exit, after every test passed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
