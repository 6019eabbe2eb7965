#pragma once

#include <QString>

#include <exception>

/// The program's error: a failure that ends the current handler and reaches the user through the
/// application's error display with its message.
class CitymapError : public std::exception
{
public:
    explicit CitymapError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
