#pragma once
// Error kinds of the program. A message that shows "the error's class name" shows className().

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    virtual const char* className() const { return "AppError"; }
    const QString& message() const { return message_; }

private:
    QString message_;
};

#define TESSARIN_ERROR_CLASS(Name)                                                                                   \
    class Name : public AppError {                                                                                   \
    public:                                                                                                          \
        using AppError::AppError;                                                                                    \
        const char* className() const override { return #Name; }                                                    \
    };

TESSARIN_ERROR_CLASS(DatabaseError)      // main database and template database
TESSARIN_ERROR_CLASS(FileDatabaseError)  // the file database
TESSARIN_ERROR_CLASS(SettingsError)      // settings files in the program folder
TESSARIN_ERROR_CLASS(FileError)          // reading and writing files on disk
TESSARIN_ERROR_CLASS(MailError)          // SMTP
TESSARIN_ERROR_CLASS(ArchiveError)       // backup archives
TESSARIN_ERROR_CLASS(ExportError)        // grid exports
TESSARIN_ERROR_CLASS(HttpError)          // web requests
TESSARIN_ERROR_CLASS(WorkbookError)      // reading Excel workbooks

#undef TESSARIN_ERROR_CLASS

// How a caught error is shown: "ClassName: text". describeError(e) puts the error's own message after the
// separator; errorText(e, text) puts a text of the catch point's own there (which may end with the message).
QString describeError(const std::exception& e);
QString errorText(const std::exception& e, const QString& text);
QString errorClassName(const std::exception& e);
QString errorMessage(const std::exception& e);
