// Volume levelling through libmpv: two songs (the same tone, tagged with different ReplayGain
// values) played one after the other without a gap into mpv's PCM file output. The level of
// each part follows its gain, Off leaves both as they are, a gain the peak would clip is
// lowered, a file without tags takes the gain its server gives, and the change falls exactly
// where the first song hands over to the second.
#undef QT_NO_CAST_FROM_ASCII

#include "service/music/mpv_audio_engine.h"
#include "service/music/volume_levelling.h"

#include "tagged_audio.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <optional>

namespace {

// The samples of a WAV file as written by mpv's PCM output (16-bit or float), first channel.
QList<double> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray wav = file.readAll();
    if (wav.size() < 12 || !wav.startsWith("RIFF")) return {};
    int format = 0, channels = 1, bits = 16;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(wav.constData() + body);
            channels = qFromLittleEndian<quint16>(wav.constData() + body + 2);
            bits = qFromLittleEndian<quint16>(wav.constData() + body + 14);
            if (format == 0xFFFE) format = qFromLittleEndian<quint16>(wav.constData() + body + 24);
        } else if (id == "data") {
            // mpv writes the data's size when it closes the file; until then it is unknown.
            if (size == 0 || size == 0xFFFFFFFF || body + size > wav.size()) size = quint32(wav.size() - body);
            QList<double> samples;
            const int bytes = bits / 8, frame = bytes * channels;
            for (qsizetype p = body; p + frame <= body + qsizetype(size); p += frame) {
                if (format == 3 && bits == 32) {
                    const quint32 raw = qFromLittleEndian<quint32>(wav.constData() + p);
                    float v;
                    std::memcpy(&v, &raw, 4);
                    samples.append(v);
                } else if (format == 1 && bits == 16) {
                    samples.append(qFromLittleEndian<qint16>(wav.constData() + p) / 32768.0);
                } else {
                    return {};
                }
            }
            return samples;
        }
        at = body + size + (size & 1);
    }
    return {};
}

double rmsOf(const QList<double>& samples, qsizetype from, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / double(count));
}

double dB(double ratio) { return 20.0 * std::log10(ratio); }

// REPLAYGAIN_* comments for a gain and a peak; none when `gain` is empty.
QList<QPair<QString, QString>> replayGainTags(std::optional<double> track, std::optional<double> album, double peak)
{
    QList<QPair<QString, QString>> tags;
    const QString peakText = QString::number(peak, 'f', 6);
    if (track)
        tags << qMakePair(QString("REPLAYGAIN_TRACK_GAIN"), QString::number(*track, 'f', 2) + " dB")
             << qMakePair(QString("REPLAYGAIN_TRACK_PEAK"), peakText);
    if (album)
        tags << qMakePair(QString("REPLAYGAIN_ALBUM_GAIN"), QString::number(*album, 'f', 2) + " dB")
             << qMakePair(QString("REPLAYGAIN_ALBUM_PEAK"), peakText);
    return tags;
}

} // namespace

using Gain = std::optional<double>;
Q_DECLARE_METATYPE(Gain)
Q_DECLARE_METATYPE(VolumeLevelling)
Q_DECLARE_METATYPE(ReplayGain)

class TestVolumeLevelling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The gain for a file without tags, from the values its server gives.
    void levellingGain_data()
    {
        QTest::addColumn<VolumeLevelling>("levelling");
        QTest::addColumn<ReplayGain>("values");
        QTest::addColumn<Gain>("expected");
        const ReplayGain all{-6.0, -3.0, 0.5, 0.25, -1.0};
        QTest::newRow("off") << VolumeLevelling::Off << all << Gain();
        QTest::newRow("by song") << VolumeLevelling::BySong << all << Gain(-6.0);
        QTest::newRow("by album") << VolumeLevelling::ByAlbum << all << Gain(-3.0);
        QTest::newRow("by album without an album gain: the song's")
            << VolumeLevelling::ByAlbum << ReplayGain{-6.0, {}, 0.5, {}, {}} << Gain(-6.0);
        QTest::newRow("by song without a song gain: the album's")
            << VolumeLevelling::BySong << ReplayGain{{}, -3.0, {}, 0.25, {}} << Gain(-3.0);
        QTest::newRow("only the fallback") << VolumeLevelling::BySong << ReplayGain{{}, {}, {}, {}, -1.0} << Gain(-1.0);
        QTest::newRow("held by the peak: 0.5 allows +6.02 dB")
            << VolumeLevelling::BySong << ReplayGain{9.0, {}, 0.5, {}, {}} << Gain(-20.0 * std::log10(0.5));
        QTest::newRow("nothing") << VolumeLevelling::BySong << ReplayGain{} << Gain();
    }
    void levellingGain()
    {
        QFETCH(VolumeLevelling, levelling);
        QFETCH(ReplayGain, values);
        QFETCH(Gain, expected);
        QCOMPARE(::levellingGain(values, levelling), expected);
    }

    void levelFollowsTheGain_data()
    {
        QTest::addColumn<VolumeLevelling>("levelling");
        QTest::addColumn<Gain>("secondTrackGain"); // none: the second file has no tags
        QTest::addColumn<Gain>("secondServerGain"); // the gain its server gives
        QTest::addColumn<double>("firstChange"); // dB
        QTest::addColumn<double>("secondChange");
        // The first song: track gain -6 dB, album gain -3 dB; the tone peaks at 0.3.
        QTest::newRow("off") << VolumeLevelling::Off << Gain(4.0) << Gain() << 0.0 << 0.0;
        QTest::newRow("by song") << VolumeLevelling::BySong << Gain(4.0) << Gain() << -6.0 << 4.0;
        QTest::newRow("by album") << VolumeLevelling::ByAlbum << Gain(4.0) << Gain() << -3.0 << -3.0;
        // +12 dB would lift the 0.3 peak past full scale: it is held at 1 / 0.3 (+10.46 dB).
        QTest::newRow("a gain the peak would clip is lowered")
            << VolumeLevelling::BySong << Gain(12.0) << Gain() << -6.0 << 10.46;
        QTest::newRow("an untagged file takes its server's gain, held by the peak too")
            << VolumeLevelling::BySong << Gain() << Gain(12.0) << -6.0 << 10.46;
        QTest::newRow("an untagged file takes its server's gain")
            << VolumeLevelling::BySong << Gain() << Gain(-9.0) << -6.0 << -9.0;
        QTest::newRow("the server's gain yields to the file's own tags")
            << VolumeLevelling::BySong << Gain(4.0) << Gain(-9.0) << -6.0 << 4.0;
        QTest::newRow("off: the server's gain is not used either")
            << VolumeLevelling::Off << Gain() << Gain(-9.0) << 0.0 << 0.0;
    }
    void levelFollowsTheGain()
    {
        QFETCH(VolumeLevelling, levelling);
        QFETCH(Gain, secondTrackGain);
        QFETCH(Gain, secondServerGain);
        QFETCH(double, firstChange);
        QFETCH(double, secondChange);

        QTemporaryDir dir;
        const QString first = dir.filePath("first.flac"), second = dir.filePath("second.flac");
        QVERIFY(copyFixture("tone.flac", first) && setVorbisComments(first, replayGainTags(-6.0, -3.0, 0.3)));
        QVERIFY(copyFixture("tone.flac", second));
        if (secondTrackGain) QVERIFY(setVorbisComments(second, replayGainTags(secondTrackGain, -3.0, 0.3)));

        const QString pcm = dir.filePath("out.wav");
        {
            MpvAudioEngine engine(
                {QStringLiteral("pcm"), false, {{"ao-pcm-file", pcm.toUtf8()}, {"ao-pcm-waveheader", "yes"}}});
            await(engine.start());
            engine.setVolumeLevelling(levelling);
            ReplayGain server;
            server.trackGain = secondServerGain;
            server.trackPeak = 0.3;
            engine.setServerReplayGain(second, server);
            QSignalSpy followed(&engine, &AudioEngine::voiceFollowed);
            QSignalSpy ended(&engine, &AudioEngine::voiceEnded);
            const AudioEngine::Handle voice = engine.play(await(engine.load(first)));
            QVERIFY(engine.queueNext(voice, second) != 0);
            QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
            QCOMPARE(followed.count(), 1);
        } // the output file is complete once the engine has gone

        const QList<double> samples = readWav(pcm);
        const qsizetype one = 8000; // each song: 1 s at 8 kHz
        QVERIFY2(samples.size() >= 2 * one, qPrintable(QString::number(samples.size())));
        const double tone = 9830.0 / 32768.0 / std::sqrt(2.0); // the tone's own RMS
        const qsizetype window = 80; // 10 ms
        QCOMPARE(std::round(dB(rmsOf(samples, window, one - 2 * window) / tone) * 10) / 10,
                 std::round(firstChange * 10) / 10);
        QCOMPARE(std::round(dB(rmsOf(samples, one + window, one - 2 * window) / tone) * 10) / 10,
                 std::round(secondChange * 10) / 10);
        // The hand-over: the last 10 ms of the first song at its level, the first 10 ms of the
        // second at its own.
        const double before = dB(rmsOf(samples, one - window, window) / tone);
        const double after = dB(rmsOf(samples, one, window) / tone);
        qInfo("last 10 ms of the first song %+.2f dB, first 10 ms of the second %+.2f dB", before, after);
        QVERIFY(std::abs(before - firstChange) < 0.3);
        QVERIFY(std::abs(after - secondChange) < 0.3);
    }
};

QTEST_GUILESS_MAIN(TestVolumeLevelling)
#include "tst_volume_levelling.moc"
