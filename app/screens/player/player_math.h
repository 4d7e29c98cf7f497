#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The floating player's arithmetic, kept apart from the QML so it can be checked as tables.
namespace player_math {

// The panel at expansion t (0 collapsed bar, 1 full window) in a window of width w and
// height h with bottom safe-area inset b; slide is the enter offset (1 hidden below, 0 shown).
struct PanelGeometry {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
};
PanelGeometry panelGeometry(double t, double slide, double w, double h, double b = 0);

// The background blur at expansion t: sharp half-way, strongest collapsed and expanded.
// The two band edges grade the blur near the top (expanded) and the bottom (collapsed).
struct BlurAmounts {
    double strength = 0;
    double topEdge = 0;
    double bottomEdge = 0;
};
BlurAmounts blurAmounts(double t);

// The record's speed in turns per second after dt seconds.
inline constexpr double kVinylBaseSpeed = 0.125;
inline constexpr double kVinylSpinRoundSpeed = 3.0;
inline constexpr double kVinylAcceleration = 0.3;
inline constexpr double kVinylDeceleration = 0.2;
double vinylSpeedStep(double speed, double dt, bool playing, bool spinRound);
// The rotation (turns, 0 <= r < 1) after dt seconds at the given speed.
double vinylRotationStep(double rotation, double speed, double dt);
// How long the record waits between two steps of its rotation, in whole milliseconds: until
// the rim of a record `side` pixels across has moved by kVinylStepPixels, but at least one
// frame of kVinylMaxStepsPerSecond and at most one of kVinylMinStepsPerSecond (a record at rest
// that starts again, or that is slowing to a stop, still moves on visibly). Every step redraws
// the record, which a software rasteriser does pixel by pixel. What turns is the label (the
// cover in the disc's hole, under half the record's width), whose edge moves less than 5 px a
// step, and the sheen, a soft light: at the normal speed on a 380 px record that is 15 steps a
// second.
inline constexpr double kVinylStepPixels = 10;
inline constexpr double kVinylMaxStepsPerSecond = 30;
inline constexpr double kVinylMinStepsPerSecond = 10;
int vinylTickInterval(double speed, double side);

// The player's curves over the animations' linear values (0 to 1).
double enterSlide(double v); // vertical offset 1 -> 0, ease-out circular
double enterFade(double v); // opacity 0 -> 1, ease-out
double expansion(double v, bool forward); // ease-out cubic forward, ease-in-out cubic otherwise

// Where the panel goes when a drag ends with vertical velocity (units per second, downwards
// positive) at the expand animation's value: true expands, false collapses.
bool releaseExpands(double velocity, double value);

// "02:05" below an hour, "1:02:05" from an hour on.
QString formatDuration(qint64 ms);

} // namespace player_math

// The same functions for the player's QML.
class PlayerMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // {x, y, width, height, radius}
    Q_INVOKABLE static QVariantMap panelGeometry(double t, double slide, double w, double h, double b);
    // {strength, topEdge, bottomEdge}
    Q_INVOKABLE static QVariantMap blurAmounts(double t);
    Q_INVOKABLE static double vinylSpeedStep(double speed, double dt, bool playing, bool spinRound)
    {
        return player_math::vinylSpeedStep(speed, dt, playing, spinRound);
    }
    Q_INVOKABLE static double vinylRotationStep(double rotation, double speed, double dt)
    {
        return player_math::vinylRotationStep(rotation, speed, dt);
    }
    Q_INVOKABLE static int vinylTickInterval(double speed, double side)
    {
        return player_math::vinylTickInterval(speed, side);
    }
    // A monotonic clock in milliseconds (the record's ticker measures its steps with it).
    Q_INVOKABLE static double monotonicMs();
    Q_INVOKABLE static double enterSlide(double v) { return player_math::enterSlide(v); }
    Q_INVOKABLE static double enterFade(double v) { return player_math::enterFade(v); }
    Q_INVOKABLE static double expansion(double v, bool forward) { return player_math::expansion(v, forward); }
    Q_INVOKABLE static bool releaseExpands(double velocity, double value)
    {
        return player_math::releaseExpands(velocity, value);
    }
    Q_INVOKABLE static QString formatDuration(qint64 ms) { return player_math::formatDuration(ms); }
};
