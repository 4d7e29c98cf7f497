#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// A WAV of a quiet tone this long: 8 kHz, mono, 16 bits (16,000 bytes a second after its header).
inline QByteArray longWav(int seconds)
{
    const quint32 data = quint32(seconds) * 16000u;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    for (quint32 i = 0; i < data / 2; ++i) out << qint16((i / 8) % 2 ? 600 : -600);
    return wav;
}
