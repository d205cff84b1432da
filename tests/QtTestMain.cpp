/*
 * Runs the registered tests under one TApplication, built after QT_QPA_PLATFORM is set, since Qt
 * reads it at application start.
 */
#include "PrivateStateHome.h"
#include "platform/widgets/TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Widget tests run headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
