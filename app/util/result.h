#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The failure carried by an `Error`: an exception with an optional message. Its text form,
// the one users see, is "Exception: " followed by the message, or "Exception" alone.
class AppException {
public:
    AppException() = default;
    explicit AppException(QString message) : m_message(std::move(message)) { }

    // A failure of a request that did not reach the server (HttpError::unreachable).
    static AppException serverUnreachable(QString message)
    {
        AppException e(std::move(message));
        e.m_serverUnreachable = true;
        return e;
    }

    const std::optional<QString>& message() const { return m_message; }
    bool isServerUnreachable() const { return m_serverUnreachable; }
    QString toString() const
    {
        return m_message ? QStringLiteral("Exception: ") + *m_message : QStringLiteral("Exception");
    }

private:
    std::optional<QString> m_message;
    bool m_serverUnreachable = false;
};

// Outcome of a server call: `Ok` with a value or `Error` with an exception.
// Result<void> carries no value.
template <typename T>
class Result {
public:
    static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result err(QString message) { return Result(std::in_place_index<1>, AppException(std::move(message))); }
    static Result err(AppException e) { return Result(std::in_place_index<1>, std::move(e)); }

    bool isOk() const { return m_v.index() == 0; }
    bool isError() const { return m_v.index() == 1; }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    const AppException& error() const { return std::get<1>(m_v); }

private:
    template <std::size_t I, typename... A>
    explicit Result(std::in_place_index_t<I> i, A&&... a) : m_v(i, std::forward<A>(a)...)
    {
    }
    std::variant<T, AppException> m_v;
};

template <>
class Result<void> {
public:
    static Result ok() { return Result(std::nullopt); }
    static Result err(QString message) { return Result(AppException(std::move(message))); }
    static Result err(AppException e) { return Result(std::move(e)); }

    bool isOk() const { return !m_error.has_value(); }
    bool isError() const { return m_error.has_value(); }
    const AppException& error() const { return *m_error; }

private:
    explicit Result(std::optional<AppException> e) : m_error(std::move(e)) { }
    std::optional<AppException> m_error;
};
