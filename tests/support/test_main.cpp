// main() of the engine test programs: every process gets a system temporary folder of its
// own, so the default work area of one test never meets another test's files when CTest
// runs them in parallel. A desktop session's runtime folder would be shared by them all.
#include "support/test_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir private_tmp(QDir::tempPath() + QStringLiteral("/kovalin-tmp-XXXXXX"));
    if (private_tmp.isValid())
        testing_support::use_temporary_folder(private_tmp.path());
    qunsetenv("XDG_RUNTIME_DIR");
    testing_support::use_test_font();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
