/*
 * Puts playback and recording on one PulseAudio connection: the output owns the connection, the
 * note streams and the microphone, and passes playback calls on under the sound thread's lock.
 * load() is what starts the thread and connects, so a start() or stop() that finds no thread
 * returns at once. One shared object stands behind both the desktop output and the desktop
 * microphone, so loading a sound also gives the microphone its connection.
 */
#include "pulse_output.h"

#include "error_report.h"
#include "note_streams.h"
#include "pulse_connection.h"
#include "pulse_input.h"

#include <cstdint>
#include <utility>

namespace {

QString unknownErrorMessage()
{
    return QStringLiteral("Code d'erreur inconnu");
}

pa_usec_t microseconds(std::chrono::milliseconds length)
{
    return static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(length).count());
}

pa_sample_spec formatOf(const Sound& sound)
{
    pa_sample_spec format;
    format.format = PA_SAMPLE_S16NE;
    format.rate = static_cast<std::uint32_t>(sound.sampleRate);
    format.channels = static_cast<std::uint8_t>(sound.channels);
    // The checks read the sound's own numbers, not the narrowed ones: 257 channels become 1 in
    // eight bits, which pa_sample_spec_valid() alone would accept.
    if (sound.sampleRate <= 0 || sound.channels <= 0 || sound.channels > static_cast<int>(PA_CHANNELS_MAX)
        || !pa_sample_spec_valid(&format))
        throw Failure(unknownErrorMessage());
    return format;
}

}  // namespace

PulseOutput::PulseOutput(std::chrono::milliseconds keepSpareRunning, std::chrono::milliseconds answerTimeout,
                         std::chrono::milliseconds targetLength)
    : m_connection(std::make_unique<PulseConnection>(microseconds(answerTimeout)))
    , m_notes(std::make_unique<NoteStreams>(*m_connection, microseconds(keepSpareRunning), microseconds(targetLength)))
    , m_microphone(std::make_unique<PulseInput>(*m_connection, answerTimeout))
{
}

// The sound thread stops before the streams go, so that no callback runs
// on a stream being freed.
PulseOutput::~PulseOutput()
{
    m_connection->shutDown();
}

void PulseOutput::load(std::shared_ptr<const Sound> sound)
{
    m_connection->startThread();
    Locked locked(m_connection->loop());
    // The old sound is unloaded before the new format is checked: when formatOf() throws, nothing
    // new is loaded or connected.
    m_notes->unload();
    const pa_sample_spec format = formatOf(*sound);
    m_connection->connect();
    m_notes->load(std::move(sound), format);
}

void PulseOutput::start(std::function<void()> finished)
{
    // `finished` is dropped here without being called.
    if (m_connection->state() == PulseConnection::State::NoThread)
        return;
    Locked locked(m_connection->loop());
    m_notes->play(std::move(finished));
}

void PulseOutput::stop()
{
    if (m_connection->state() == PulseConnection::State::NoThread)
        return;
    Locked locked(m_connection->loop());
    m_notes->cut();
    if (m_connection->state() == PulseConnection::State::Connected)
        m_notes->markInUse();
}

AudioInput& PulseOutput::microphone()
{
    return *m_microphone;
}

namespace {

PulseOutput& desktopOutput()
{
    // Built at the first call, from either accessor.
    static PulseOutput output;
    return output;
}

}  // namespace

AudioOutput& desktopAudio()
{
    return desktopOutput();
}

AudioInput& desktopMicrophone()
{
    return desktopOutput().microphone();
}
