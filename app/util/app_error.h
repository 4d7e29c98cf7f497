#pragma once

#include "util/result.h"

#include <exception>

// An AppException thrown as a C++ exception, for the few operations whose failures travel as
// exceptions rather than as Error values (the song download). `what()` is the user-visible
// text, "Exception: " followed by the message.
class AppError : public std::exception {
public:
    explicit AppError(QString message) : m_exception(std::move(message)), m_text(m_exception.toString().toUtf8()) { }

    const AppException& exception() const { return m_exception; }
    const char* what() const noexcept override { return m_text.constData(); }

private:
    AppException m_exception;
    QByteArray m_text;
};
