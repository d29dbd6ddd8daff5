// The test programs' main: the process takes its locale from the environment first, as a Qt host does at start
// (QCoreApplication calls setlocale(LC_ALL, "") on Unix), so that a run under LANG=pt_BR.UTF-8 converts numbers
// through the C library as a plant's desktop does, whether or not a test makes a Qt application.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
