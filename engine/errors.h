#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace converter {

// A failure the user can understand and act on. The message is finished Japanese text that
// every caller shows unchanged; the cause (a lower-level failure it replaced) is kept but
// never shown.
class ConversionError : public std::exception {
public:
    explicit ConversionError(QString message, std::exception_ptr cause = nullptr);

    const QString& message() const noexcept { return message_; }
    std::exception_ptr cause() const noexcept { return cause_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
    std::exception_ptr cause_;
};

// The output is held by another run, in this process or another, that is making it right now.
class OutputInUse : public ConversionError {
public:
    using ConversionError::ConversionError;
};

// The user cancelled a conversion. Deliberately unrelated to ConversionError, so a handler
// for ConversionError never swallows a cancellation.
class ConversionCancelled : public std::exception {
public:
    ConversionCancelled();
    // The cancelled run could not remove these files of its own (another program held them open).
    explicit ConversionCancelled(QStringList left_behind);

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    const QStringList& left_behind() const noexcept { return left_behind_; }

private:
    QString message_;
    QByteArray utf8_;
    QStringList left_behind_;
};

// Base of the engine's general errors: failures it does not translate for the user.
// The workers report them as "{kind}: {text}".
class GeneralError : public std::runtime_error {
public:
    GeneralError(QString kind, const QString& text);

    const QString& kind() const noexcept { return kind_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    QString kind_;
};

// A file-system operation failed (folder creation, listing, writing, renaming).
class FileSystemError : public GeneralError {
public:
    explicit FileSystemError(const QString& text);
};

// A picture or font library failure that was not translated into a ConversionError.
class ImageError : public GeneralError {
public:
    explicit ImageError(const QString& text);
};

// "{kind}: {text}" for any exception that is neither a ConversionError nor a ConversionCancelled,
// with a readable kind name.
QString general_error_text(const std::exception& error);

// The same for the exception currently being handled (call inside a catch block only).
QString current_general_error_text();

} // namespace converter
