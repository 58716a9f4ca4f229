#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Offscreen, on one screen of 1024x768: the smallest screen an office
    // has, which every window must fit and which the screenshots show.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + OMBX_TEST_SCREEN);
#ifdef OMBX_BUILD_BIN
    if (qEnvironmentVariableIsEmpty("OMBX_BUILD_BIN"))
        qputenv("OMBX_BUILD_BIN", OMBX_BUILD_BIN);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
