#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <variant>

// Every state holder derives from CubitBase, so QML reads any of them the same way:
// `kind` names the current state's class (for example "PlaylistsLoaded") and `state`
// holds its fields; both change with `stateChanged`, which fires for every emitted state.
// C++ listeners connect to `stateChanged` and read the typed state.
class CubitBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap state READ stateMap NOTIFY stateChanged)
    QML_ANONYMOUS
public:
    using QObject::QObject;

    virtual QString kind() const = 0;
    QVariantMap stateMap() const
    {
        if (!m_mapValid) {
            m_map = buildStateMap();
            m_map.insert(QStringLiteral("kind"), kind());
            m_mapValid = true;
        }
        return m_map;
    }

Q_SIGNALS:
    void stateChanged();

protected:
    virtual QVariantMap buildStateMap() const = 0;
    void notifyStateChanged()
    {
        m_mapValid = false;
        Q_EMIT stateChanged();
    }

private:
    mutable QVariantMap m_map;
    mutable bool m_mapValid = false;
};

// How a state presents itself to QML. A state struct provides
//   static constexpr const char* kind = "SettingsState";
//   QVariantMap toVariant() const;            (optional: no fields otherwise)
namespace cubit_detail {
template <typename S>
concept HasToVariant = requires(const S& s)
{
    {
        s.toVariant()
        } -> std::convertible_to<QVariantMap>;
};

template <typename S>
QString kindOf(const S&)
{
    return QString::fromLatin1(S::kind);
}
template <typename... A>
QString kindOf(const std::variant<A...>& v)
{
    return std::visit([](const auto& s) { return kindOf(s); }, v);
}

template <typename S>
QVariantMap fieldsOf(const S& s)
{
    if constexpr (HasToVariant<S>) return s.toVariant();
    else return {};
}
template <typename... A>
QVariantMap fieldsOf(const std::variant<A...>& v)
{
    return std::visit([](const auto& s) { return fieldsOf(s); }, v);
}
} // namespace cubit_detail

// A state holder: one current state of type State (a struct, or a closed std::variant family
// of small immutable structs). Every emitted state reaches the listeners: states define no
// equality of their own.
template <typename State>
class Cubit : public CubitBase {
public:
    explicit Cubit(State initial, QObject* parent = nullptr) : CubitBase(parent), m_state(std::move(initial)) { }

    const State& state() const { return m_state; }
    QString kind() const override { return cubit_detail::kindOf(m_state); }

    // True when the current state is of the given alternative of the family.
    template <typename S>
    bool is() const
    {
        return std::holds_alternative<S>(m_state);
    }
    template <typename S>
    const S* as() const
    {
        return std::get_if<S>(&m_state);
    }

protected:
    void emitState(State s)
    {
        m_state = std::move(s);
        notifyStateChanged();
    }
    QVariantMap buildStateMap() const override { return cubit_detail::fieldsOf(m_state); }

private:
    State m_state;
};
