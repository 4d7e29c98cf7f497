// Test tables read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII

#include "screens/player/player_images.h"
#include "screens/player/player_math.h"

#include <QTest>

using namespace player_math;

// Qt Test calls the argument-free void slots in declaration order, and a slot with a matching
// _data slot runs once per row of that table. A row value must have exactly the type of its
// column, so double columns are fed 0.0 and not 0.
class TestPlayerMath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // t runs from 0, the collapsed bar, to 1, the full window, and slide from 0, in place, to 1,
    // moved down. Binary minus binds tighter than <<, so a sum such as 720.0 - 86 - 85 streams as
    // one value, here a top edge of 549.
    void panelGeometry_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("slide");
        QTest::addColumn<double>("bottomInset");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("radius");
        // Window 1280 x 720.
        QTest::newRow("collapsed") << 0.0 << 0.0 << 0.0 << 10.0 << 720.0 - 86 - 85 << 1260.0 << 85.0 << 12.0;
        // The inset joins the bottom margin, 86 + 20 = 106, so the bar moves up and keeps its
        // size.
        QTest::newRow("collapsed above an inset")
            << 0.0 << 0.0 << 20.0 << 10.0 << 720.0 - 106 - 85 << 1260.0 << 85.0 << 12.0;
        // Every value is the midpoint of the two end states: height (85 + 720) / 2 = 402.5, margin
        // 86 / 2 = 43, radius 12 / 2 = 6.
        QTest::newRow("half way") << 0.5 << 0.0 << 0.0 << 5.0 << 720.0 - 43 - 402.5 << 1270.0 << 402.5 << 6.0;
        QTest::newRow("expanded") << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 1280.0 << 720.0 << 0.0;
        // Entering: the bar starts one bar height lower and slides up.
        QTest::newRow("collapsed, hidden below")
            << 0.0 << 1.0 << 0.0 << 10.0 << 720.0 - 1 - 85 << 1260.0 << 85.0 << 12.0;
        // Half of the 85 px bar height is 42.5, so the top edge goes from 549 to 591.5, which is
        // 720 - 43.5 - 85.
        QTest::newRow("collapsed, half slid")
            << 0.0 << 0.5 << 0.0 << 10.0 << 720.0 - 43.5 - 85 << 1260.0 << 85.0 << 12.0;
        // The slide offset stays 85 px when expanded; it does not grow with the panel's height.
        QTest::newRow("expanded, sliding out") << 1.0 << 1.0 << 0.0 << 0.0 << 85.0 << 1280.0 << 720.0 << 0.0;
    }
    void panelGeometry()
    {
        QFETCH(double, t);
        QFETCH(double, slide);
        QFETCH(double, bottomInset);
        // The slot has the same name as the function under test and hides it inside the class, so
        // the call must be qualified. The same holds for the other qualified calls in this class.
        const auto g = player_math::panelGeometry(t, slide, 1280, 720, bottomInset);
        QTEST(g.x, "x");
        QTEST(g.y, "y");
        QTEST(g.width, "width");
        QTEST(g.height, "height");
        QTEST(g.radius, "radius");
    }

    // Strength falls in a straight line from 10 to 0 at the half way point and rises again, 20 *
    // |t - 0.5|. The bottom edge is 0.5 - t, held at 0 from half way on. The top edge fits 1.5 * t
    // - 0.495, which would be -0.12 at a quarter and is held at 0 there, but it may pass 1 at the
    // end.
    void blurAmounts_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("topEdge");
        QTest::addColumn<double>("bottomEdge");
        QTest::newRow("collapsed") << 0.0 << 10.0 << 0.0 << 0.5;
        QTest::newRow("quarter") << 0.25 << 5.0 << 0.0 << 0.25;
        QTest::newRow("half way is sharp") << 0.5 << 0.0 << 0.255 << 0.0;
        QTest::newRow("three quarters") << 0.75 << 5.0 << 0.63 << 0.0;
        QTest::newRow("expanded") << 1.0 << 10.0 << 1.005 << 0.0;
    }
    void blurAmounts()
    {
        QFETCH(double, t);
        const auto a = player_math::blurAmounts(t);
        QFETCH(double, strength);
        QFETCH(double, topEdge);
        QFETCH(double, bottomEdge);
        // An absolute tolerance is used because QCOMPARE on doubles is relative: against an
        // expected 0 it accepts nothing but 0.
        QVERIFY(qAbs(a.strength - strength) < 1e-9);
        QVERIFY2(qAbs(a.topEdge - topEdge) < 1e-9, qPrintable(QString::number(a.topEdge)));
        QVERIFY(qAbs(a.bottomEdge - bottomEdge) < 1e-9);
    }

    // Runs the record for the given seconds at 60 frames per second.
    static double run(double speed, double seconds, bool playing, bool spinRound, double* reachedAt = nullptr,
                      double target = -1)
    {
        // qRound gives whole frames even when the product lands just under an integer. Pass
        // reachedAt holding a negative value: that marks "not reached yet", so only the first hit
        // is stored. The test for target is exact equality, which relies on the step landing on
        // the target itself and not merely near it. Qt Test does not run this helper as a test
        // because it takes arguments.
        const double dt = 1.0 / 60;
        for (int frame = 1; frame <= qRound(seconds * 60); ++frame) {
            speed = vinylSpeedStep(speed, dt, playing, spinRound);
            if (reachedAt && *reachedAt < 0 && speed == target) *reachedAt = frame * dt;
        }
        return speed;
    }

    void vinylSpinRoundAcceleratesToThreeTurnsInAboutTenSeconds()
    {
        double reachedAt = -1;
        // The gain is 0.3 / 60 = 0.005 per frame, so the 2.875 from 0.125 to 3 takes 575 frames,
        // about 9.58 s. The window leaves room for one more frame from rounding. If the target is
        // never hit, reachedAt stays -1 and the range check fails.
        const double speed = run(0.125, 12, true, true, &reachedAt, 3.0);
        QCOMPARE(speed, 3.0);
        QVERIFY2(reachedAt > 9.55 && reachedAt < 9.65, qPrintable(QString::number(reachedAt)));
        // Half way there after about 4.8 s.
        QVERIFY(qAbs(run(0.125, 4.8, true, true) - (0.125 + 0.3 * 4.8)) < 1e-9);
    }

    // While playing, the target is 0.125 turns per second, or 3 with spinRound, and speed climbs
    // towards it by 0.3 per second. While paused it falls by 0.2 per second whatever spinRound
    // says.
    void vinylSteps_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("dt");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("spinRound");
        QTest::addColumn<double>("expected");
        QTest::newRow("starts from rest at 0.3 per second") << 0.0 << 0.1 << true << false << 0.03;
        // An unclamped step would give 0.1 + 0.3 = 0.4.
        QTest::newRow("never passes the target") << 0.1 << 1.0 << true << false << 0.125;
        QTest::newRow("at the target stays") << 0.125 << 1.0 << true << false << 0.125;
        // Switching spinRound off does not brake the record; only a pause slows it down.
        QTest::newRow("above the target is kept") << 3.0 << 1.0 << true << false << 3.0;
        QTest::newRow("spin round accelerates") << 0.125 << 1.0 << true << true << 0.425;
        QTest::newRow("paused slows 0.2 per second") << 3.0 << 1.0 << false << true << 2.8;
        QTest::newRow("paused stops at zero") << 0.125 << 1.0 << false << false << 0.0;
        QTest::newRow("at rest stays") << 0.0 << 1.0 << false << false << 0.0;
    }
    void vinylSteps()
    {
        QFETCH(double, speed);
        QFETCH(double, dt);
        QFETCH(bool, playing);
        QFETCH(bool, spinRound);
        QFETCH(double, expected);
        QVERIFY(qAbs(vinylSpeedStep(speed, dt, playing, spinRound) - expected) < 1e-9);
    }

    void vinylPauseSlowsToAStopAndResumeAccelerates()
    {
        // 3 turns per second take 15 s to stop; 0.125 takes 0.625 s.
        QVERIFY(run(3.0, 14.9, false, true) > 0);
        // Comparing with 0.0 demands a true zero, so the last step has to clamp and not leave a
        // small remainder or go negative. At 14.9 s above, 0.02 is still left.
        QCOMPARE(run(3.0, 15.1, false, true), 0.0);
        QCOMPARE(run(0.125, 0.65, false, false), 0.0);
        QVERIFY(qAbs(run(0.0, 0.25, true, false) - 0.075) < 1e-9);
    }

    void vinylRotationWrapsAndHoldsAtRest()
    {
        // Rotation is a fraction of a turn: 0.9 + 3.0 * 0.1 = 1.2, which wraps to 0.2.
        QVERIFY(qAbs(vinylRotationStep(0.9, 3.0, 0.1) - 0.2) < 1e-9);
        QCOMPARE(vinylRotationStep(0.4, 0.0, 1.0), 0.4);
        // One whole turn has to come back below 1; the range check covers the open upper end of
        // the interval.
        const double r = vinylRotationStep(0.0, 1.0, 1.0);
        QVERIFY(r >= 0 && r < 1);
    }

    // The record steps when its rim has moved a few pixels, within a frame-rate band.
    void vinylTickInterval_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("side");
        QTest::addColumn<int>("expected");
        // Rim speed at 0.125 turns/s on a 500 px record: about 196 px/s, a step of 10 px.
        QTest::newRow("normal speed") << 0.125 << 500.0 << 51;
        // The rim moves about 39 px/s, so 10 px would take some 255 ms; the upper limit applies.
        QTest::newRow("small record: at most 10 steps a second") << 0.125 << 100.0 << 100;
        QTest::newRow("spin round: at most 30 steps a second") << 3.0 << 500.0 << 33;
        // Speed 0 and side 0 both give a rim speed of 0, where the division has no usable result,
        // so these rows pin the fallback to the longest interval.
        QTest::newRow("at rest, speeding up") << 0.0 << 500.0 << 100;
        QTest::newRow("not laid out yet") << 0.125 << 0.0 << 100;
    }
    void vinylTickInterval()
    {
        QFETCH(double, speed);
        QFETCH(double, side);
        QFETCH(int, expected);
        QCOMPARE(player_math::vinylTickInterval(speed, side), expected);
    }

    // The end points are compared exactly, so an animation finishes in its final state; in
    // between, loose bounds check only the shape of the curve. enterSlide runs from 1 to 0,
    // matching the slide argument of panelGeometry, where 1 is the lowered bar.
    void curves()
    {
        QCOMPARE(enterSlide(0), 1.0);
        QCOMPARE(enterSlide(1), 0.0);
        QCOMPARE(enterFade(0), 0.0);
        QCOMPARE(enterFade(1), 1.0);
        // Ease-out circular is far along early; ease-out cubic leads ease-in-out cubic.
        QVERIFY(enterSlide(0.2) < 0.3);
        QVERIFY(expansion(0.3, true) > 0.5);
        QVERIFY(expansion(0.3, false) < 0.2);
        QVERIFY(qAbs(expansion(0.5, false) - 0.5) < 0.02);
        QCOMPARE(expansion(1, false), 1.0);
    }

    // Negative velocity points up. Beyond 300 in either direction the fling alone decides;
    // otherwise the panel expands if value is above 0.5.
    void releaseExpands_data()
    {
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("expands");
        QTest::newRow("fast fling up from a tiny drag") << -301.0 << 0.02 << true;
        QTest::newRow("fast fling down from nearly open") << 301.0 << 0.98 << false;
        // Both limits are strict: -300 is not yet a fling, and exactly 0.5 does not expand.
        QTest::newRow("slow, below half") << -300.0 << 0.5 << false;
        QTest::newRow("slow, above half") << 300.0 << 0.51 << true;
        QTest::newRow("still, below half") << 0.0 << 0.2 << false;
    }
    void releaseExpands()
    {
        QFETCH(double, velocity);
        QFETCH(double, value);
        QTEST(player_math::releaseExpands(velocity, value), "expands");
    }

    // Milliseconds are cut to whole seconds, and hours appear, without padding, only from one hour
    // on. 3'725'000 ms is 3725 s, which is 1 h, 2 min and 5 s. The qint64 casts are needed to
    // match the column type.
    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("2 min 5 s") << qint64(125'000) << "02:05";
        QTest::newRow("fraction dropped") << qint64(125'999) << "02:05";
        QTest::newRow("59 min 59 s") << qint64(3'599'000) << "59:59";
        QTest::newRow("62 min 5 s") << qint64(3'725'000) << "1:02:05";
        QTest::newRow("1 h 2 min 3 s") << qint64(3'723'000) << "1:02:03";
        QTest::newRow("10 h") << qint64(36'000'000) << "10:00:00";
        QTest::newRow("negative") << qint64(-5'000) << "00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QTEST(player_math::formatDuration(ms), "text");
    }
};

// The player's pictures: shape and colour where it matters (the look as a whole is compared
// in the QML tests, on both scene graphs).
class TestPlayerImages : public QObject {
    Q_OBJECT
private slots:
    void backdropIsRoundedVeiledAndOpaqueInside()
    {
        player_images::BackdropLook look;
        look.size = QSize(100, 60);
        look.dominant = QColor(200, 0, 0);
        look.radius = 12;
        look.veil = 0.5;
        // A null cover makes the backdrop fall back to the dominant colour.
        const QImage image = player_images::backdrop(QImage(), look);
        QCOMPARE(image.size(), look.size);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // outside the rounded corner
        QCOMPARE(qAlpha(image.pixel(99, 59)), 0);
        const QRgb middle = image.pixel(50, 30);
        QCOMPARE(qAlpha(middle), 255);
        // The veil darkens the colour: 200 * (1 - 0.5) = 100, with one level allowed for rounding.
        QVERIFY2(qAbs(qRed(middle) - 100) <= 1, qPrintable(QString::number(qRed(middle))));
    }

    void recordLabelShowsTheCoversMiddleInACircle()
    {
        // A cover red on the left, blue on the right, with a green middle the label must show.
        QImage cover(400, 200, QImage::Format_ARGB32_Premultiplied);
        cover.fill(Qt::red);
        for (int y = 0; y < 200; ++y)
            for (int x = 150; x < 250; ++x) cover.setPixel(x, y, qRgb(0, 255, 0));
        const QImage label = player_images::recordLabel(cover, 50);
        QCOMPARE(label.size(), QSize(50, 50));
        QCOMPARE(qAlpha(label.pixel(0, 0)), 0);
        QCOMPARE(label.pixel(25, 25), qRgb(0, 255, 0));
        // The label takes less than the cover's full height. A 200 px square would scale by 4 and
        // put x = 5 at source column 120, outside the green strip of columns 150 to 249.
        QCOMPARE(label.pixel(5, 25), qRgb(0, 255, 0)); // the middle square only: no red at the rim
    }

    void glowFadesOutwards()
    {
        const QImage image = player_images::glow(QSize(60, 40), 5, 4, QColor(0, 0, 0, 51));
        QCOMPARE(image.size(), QSize(60, 40));
        QVERIFY(qAbs(qAlpha(image.pixel(30, 20)) - 51) <= 1);
        // Both samples lie on the middle row, so only their distance from the left edge differs.
        QVERIFY(qAlpha(image.pixel(2, 20)) < qAlpha(image.pixel(8, 20)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
};

int main(int argc, char** argv)
{
    // qExec returns a non-zero value when tests fail, so the sum makes the exit code non-zero if
    // either class fails, and the second class runs even after failures in the first.
    int failed = 0;
    {
        TestPlayerMath math;
        failed += QTest::qExec(&math, argc, argv);
    }
    {
        TestPlayerImages images;
        failed += QTest::qExec(&images, argc, argv);
    }
    return failed;
}
#include "tst_player_math.moc"
