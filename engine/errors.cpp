/*
 * Builds the engine's exceptions and turns others into "{kind}: {text}". The classes for the user
 * keep their message as a QString and as UTF-8 bytes, so the pointer from what() stays valid as
 * long as the exception; general errors leave their text to std::runtime_error.
 */
#include "engine/errors.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace converter {

// Members are initialized in the order of their declaration: utf8_ must stay declared after
// message_, from which it is made, as the parameter is already moved from.
ConversionError::ConversionError(QString message, std::exception_ptr cause)
    : message_(std::move(message)), utf8_(message_.toUtf8()), cause_(std::move(cause))
{
}

ConversionCancelled::ConversionCancelled() : ConversionCancelled(QStringList())
{
}

ConversionCancelled::ConversionCancelled(QStringList left_behind)
    : message_(QStringLiteral("変換はユーザーによってキャンセルされました。")), utf8_(message_.toUtf8()),
      left_behind_(std::move(left_behind))
{
}

GeneralError::GeneralError(QString kind, const QString& text)
    : std::runtime_error(text.toStdString()), kind_(std::move(kind))
{
}

FileSystemError::FileSystemError(const QString& text) : GeneralError(QStringLiteral("FileSystemError"), text)
{
}

ImageError::ImageError(const QString& text) : GeneralError(QStringLiteral("ImageError"), text)
{
}

QString general_error_text(const std::exception& error)
{
    QString kind;
    // Derived types come before their bases: GeneralError and std::system_error are both runtime
    // errors, and filesystem_error is a system_error. Tested later, they would get the broader
    // name.
    if (const auto* general = dynamic_cast<const GeneralError*>(&error))
        kind = general->kind();
    else if (dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        kind = QStringLiteral("FileSystemError");
    else if (dynamic_cast<const std::system_error*>(&error))
        kind = QStringLiteral("SystemError");
    else if (dynamic_cast<const std::bad_alloc*>(&error))
        kind = QStringLiteral("MemoryError");
    else if (dynamic_cast<const std::invalid_argument*>(&error))
        kind = QStringLiteral("ValueError");
    else if (dynamic_cast<const std::out_of_range*>(&error))
        kind = QStringLiteral("IndexError");
    else if (dynamic_cast<const std::runtime_error*>(&error))
        kind = QStringLiteral("RuntimeError");
    else
        kind = QStringLiteral("Error");
    // Both places are filled in one pass, so a "%1" inside the error text stays as it is.
    return QStringLiteral("%1: %2").arg(kind, QString::fromUtf8(error.what()));
}

QString current_general_error_text()
{
    try {
        // Rethrows the exception being handled to learn its type; with none, the program would
        // terminate.
        throw;
    } catch (const std::exception& error) {
        return general_error_text(error);
    } catch (...) {
        return QStringLiteral("Error: unknown error");
    }
}

} // namespace converter
