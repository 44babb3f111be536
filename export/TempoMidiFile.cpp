#include "TempoMidiFile.h"

#include "platform/RecordFile.h"

#include <stdexcept>

std::uint32_t microsecondsPerQuarter(std::uint16_t tempo)
{
    if (tempo == 0)
        throw std::invalid_argument(ZeroTempoMessage);
    constexpr std::uint32_t Largest = 0xFFFFFF;   // the tempo event has three bytes
    const auto t = static_cast<std::uint32_t>(60000000.0 / static_cast<double>(tempo));
    return t > Largest ? Largest : t;
}

TempoMidiFileBytes tempoMidiFile(std::uint16_t tempo)
{
    const std::uint32_t t = microsecondsPerQuarter(tempo);
    return {
        'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,   // header chunk, 6 bytes of data
        0x00, 0x00,                                   // format 0
        0x00, 0x01,                                   // one track
        0x00, 0x04,                                   // 4 ticks per quarter note
        'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x0B,   // track chunk, 11 bytes of data
        0x00, 0xFF, 0x51, 0x03,                       // at 0: tempo
        static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8),
        static_cast<std::uint8_t>(t),
        0x00, 0xFF, 0x2F, 0x00,                       // at 0: end of track
    };
}

void writeTempoMidiFile(const std::string& path, std::uint16_t tempo)
{
    const TempoMidiFileBytes bytes = tempoMidiFile(tempo);
    platform::AtomicFileWriter file(path);
    for (std::uint8_t byte : bytes)
        file.writeByte(byte);
    file.commit();
}
