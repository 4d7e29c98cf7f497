/*
 * Turns animation values, elapsed time and drag speeds into the panel's geometry, its blur, the
 * record's motion and the time text. The functions keep no state besides their constant curves:
 * the caller holds the record's speed and rotation and passes them back in for the next step.
 * PlayerMath offers the same results to QML, with the structs turned into maps that are read by
 * key.
 */
#include "player_math.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace player_math {

namespace {
constexpr double kCollapsedHeight = 85;
constexpr double kCollapsedBottom = 86;
constexpr double kCollapsedMargin = 10;
constexpr double kCollapsedRadius = 12;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    // The curve starts at (0, 0) by itself; the segment has to end at (1, 1) to cover the whole
    // progress.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double ease(const QEasingCurve& curve, double v) { return curve.valueForProgress(std::clamp(v, 0.0, 1.0)); }
} // namespace

PanelGeometry panelGeometry(double t, double slide, double w, double h, double b)
{
    PanelGeometry g;
    g.x = lerp(kCollapsedMargin, 0, t);
    g.width = lerp(w - 2 * kCollapsedMargin, w, t);
    g.height = lerp(kCollapsedHeight, h, t);
    g.radius = lerp(kCollapsedRadius, 0, t);
    // Distance of the panel's bottom edge from the window's bottom; the slide lowers it.
    const double bottom = lerp(b + kCollapsedBottom, 0, t) - slide * kCollapsedHeight;
    // In a window 800 high without an inset, the shown bar has its bottom 86 up and y = 800 - 86 -
    // 85 = 629. A slide of 1 lowers it by 85, to 714.
    g.y = h - bottom - g.height;
    return g;
}

BlurAmounts blurAmounts(double t)
{
    BlurAmounts a;
    // 10 at both ends, 5 at t = 0.25 and 0 half-way.
    a.strength = std::abs(t - 0.5) * 20;
    // The top edge jumps from 0 to 0.255 at t = 0.5, which doesn't show because the strength is 0
    // there.
    a.topEdge = t < 0.5 ? 0 : lerp(0, 0.5, (t - 0.33) * 3);
    a.bottomEdge = t < 0.5 ? lerp(0.5, 0, 2 * t) : 0;
    return a;
}

double vinylSpeedStep(double speed, double dt, bool playing, bool spinRound)
{
    const double target = spinRound ? kVinylSpinRoundSpeed : kVinylBaseSpeed;
    if (playing) {
        // While playing, a speed already at or above the target is left as it is. From rest the
        // base speed is reached in about 0.42 s, and stopping from it takes 0.625 s.
        if (speed < target) speed = std::min(target, speed + kVinylAcceleration * dt);
    } else if (speed > 0) {
        speed = std::max(0.0, speed - kVinylDeceleration * dt);
    }
    return speed;
}

double vinylRotationStep(double rotation, double speed, double dt)
{
    if (speed <= 0) return rotation;
    const double r = std::fmod(rotation + speed * dt, 1.0);
    // fmod keeps the sign of its input, so a negative rotation is moved up by one turn.
    return r < 0 ? r + 1 : r;
}

int vinylTickInterval(double speed, double side)
{
    const double rimPixelsPerSecond = speed * std::numbers::pi * std::max(0.0, side);
    const double fastest = 1000.0 / kVinylMaxStepsPerSecond;
    const double slowest = 1000.0 / kVinylMinStepsPerSecond;
    // A record at rest would divide by zero below; it gets the slowest interval, 100 ms.
    if (rimPixelsPerSecond <= 0) return int(std::lround(slowest));
    return int(std::lround(std::clamp(1000.0 * kVinylStepPixels / rimPixelsPerSecond, fastest, slowest)));
}

double enterSlide(double v)
{
    // Built on the first call and reused after that.
    static const QEasingCurve easeOutCirc = bezier(0.075, 0.82, 0.165, 1);
    return 1 - ease(easeOutCirc, v);
}

double enterFade(double v)
{
    static const QEasingCurve easeOut = bezier(0, 0, 0.58, 1);
    return ease(easeOut, v);
}

double expansion(double v, bool forward)
{
    static const QEasingCurve easeOutCubic = bezier(0.215, 0.61, 0.355, 1);
    static const QEasingCurve easeInOutCubic = bezier(0.645, 0.045, 0.355, 1);
    return ease(forward ? easeOutCubic : easeInOutCubic, v);
}

bool releaseExpands(double velocity, double value)
{
    // A fast flick decides whatever the position; otherwise the nearer end wins, and exactly 0.5
    // collapses.
    if (velocity < -300) return true;
    if (velocity > 300) return false;
    return value > 0.5;
}

QString formatDuration(qint64 ms)
{
    // Negative times count as zero and part seconds are dropped, so 59999 ms shows "00:59".
    const qint64 totalSeconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 % 60;
    const qint64 seconds = totalSeconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + mmss : mmss;
}

} // namespace player_math

QVariantMap PlayerMath::panelGeometry(double t, double slide, double w, double h, double b)
{
    const auto g = player_math::panelGeometry(t, slide, w, h, b);
    return {{QStringLiteral("x"), g.x},
            {QStringLiteral("y"), g.y},
            {QStringLiteral("width"), g.width},
            {QStringLiteral("height"), g.height},
            {QStringLiteral("radius"), g.radius}};
}

QVariantMap PlayerMath::blurAmounts(double t)
{
    const auto a = player_math::blurAmounts(t);
    return {{QStringLiteral("strength"), a.strength},
            {QStringLiteral("topEdge"), a.topEdge},
            {QStringLiteral("bottomEdge"), a.bottomEdge}};
}

double PlayerMath::monotonicMs()
{
    using namespace std::chrono;
    // The steady clock ignores changes to the system time, but its start is arbitrary, so only
    // differences between two readings mean something.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
