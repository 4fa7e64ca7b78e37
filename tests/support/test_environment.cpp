/*
 * Changes process-wide state: environment variables, which programs started later inherit, and the
 * engine's default font, which stays as it is unless the build names a font file that exists.
 */
#include "support/test_environment.h"

#include "engine/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace testing_support {

void use_temporary_folder(const QString& folder)
{
#ifdef Q_OS_WIN
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(folder));
    qputenv("TMP", native);
    qputenv("TEMP", native);
#else
    qputenv("TMPDIR", QFile::encodeName(folder));
#endif
}

void use_test_font()
{
#ifdef KOVALIN_TEST_FONT
    const QString font = QStringLiteral(KOVALIN_TEST_FONT);
    if (QFileInfo(font).isFile())
        converter::set_default_font_file_for_testing(font);
#endif
}

} // namespace testing_support
