#include "pulse_input.h"

#include <QMetaObject>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int SampleRate = 44100;
// The answer may come 120 ms after the note's onset, 70 ms of which the
// steadiness rule waits: fragments of 25 ms cost at most that much more,
// and let a PipeWire graph keep its desktop default of 1024-sample cycles
// (23 ms) rather than hold every application on it to shorter ones.
constexpr pa_usec_t FragmentLength = 25 * PA_USEC_PER_MSEC;

std::string noMicrophone(const std::string& why)
{
    return "Aucun micro n’est disponible\u00a0: " + why;
}

const std::string NoServer = noMicrophone("le serveur de son ne répond pas.");
const std::string Suspended = noMicrophone("la source d’entrée est suspendue.");

}  // namespace

// One listening, from start() to stop(): the record stream and the analysis.
// Made and freed with the sound thread's lock held; its callbacks run on
// that thread.
struct PulseInput::Capture {
    using Post = std::function<void(std::function<void(PulseInput&)>)>;

    Capture(pa_context* context, Post post)
        : post(std::move(post))
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, SampleRate, 1};
        stream = pa_stream_new(context, "Écoute du violon", &spec, nullptr);
        if (!stream) {
            failOnce(noMicrophone("le serveur de son a refusé l’enregistrement."));
            return;
        }
        pa_stream_set_state_callback(stream, &Capture::onStreamState, this);
        pa_stream_set_read_callback(stream, &Capture::onRead, this);
        pa_stream_set_suspended_callback(stream, &Capture::onSuspended, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentLength, &spec));
        if (pa_stream_connect_record(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            failOnce(noMicrophone("le serveur de son a refusé l’enregistrement."));
    }
    ~Capture()
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    static void onStreamState(pa_stream* stream, void* self)
    {
        auto& capture = *static_cast<Capture*>(self);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            onSuspended(stream, self);
        if (pa_stream_get_state(stream) != PA_STREAM_FAILED)
            return;
        // A stream killed by a live server lost its source, or was ended from the
        // desktop's sound settings; the server itself going ends the connection.
        const int error = pa_context_errno(pa_stream_get_context(stream));
        capture.failOnce(error == PA_ERR_NOENTITY ? noMicrophone("le bureau n’a pas de source d’entrée par défaut.")
                         : error == PA_ERR_KILLED ? noMicrophone("le serveur de son a interrompu l’enregistrement.")
                         : error == PA_ERR_CONNECTIONTERMINATED
                             ? NoServer
                             : noMicrophone("le serveur de son a refusé l’enregistrement."));
    }

    // A source suspended by the user or its device gives nothing until it
    // wakes; one suspended only for being idle wakes as the stream starts.
    static void onSuspended(pa_stream* stream, void* self)
    {
        if (pa_stream_is_suspended(stream) == 1)
            static_cast<Capture*>(self)->failOnce(Suspended);
    }

    static void onRead(pa_stream* stream, std::size_t, void* self)
    {
        auto& capture = *static_cast<Capture*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
            // A hole (no data for a stretch) is silence to the analysis.
            capture.samples.assign(bytes / sizeof(float), 0.0f);
            if (data)
                std::memcpy(capture.samples.data(), data, capture.samples.size() * sizeof(float));
            pa_stream_drop(stream);
            if (!capture.failed)
                capture.report(capture.listener.feed(capture.samples));
        }
    }

    void report(ListeningReport report)
    {
        post([report = std::move(report)](PulseInput& input) {
            // A server that stops giving sound mid-listening is as gone as one that never answered.
            input.m_answerTimer.start();
            // The listener may stop listening from inside: a copy outlives stop().
            if (const Reports reports = input.m_reports)
                reports(report);
        });
    }

    void failOnce(std::string message)
    {
        if (std::exchange(failed, true))
            return;
        post([message = std::move(message)](PulseInput& input) { input.fail(message); });
    }

    Post post;
    pa_stream* stream = nullptr;
    PitchListener listener{SampleRate};
    std::vector<float> samples;
    bool failed = false;
};

PulseInput::PulseInput(PulseConnection& connection, std::chrono::milliseconds answerTimeout)
    : m_connection(connection)
{
    m_connection.addOwner(*this);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeout);
    QObject::connect(&m_answerTimer, &QTimer::timeout, &m_receiver, [this] { fail(NoServer); });
}

// The connection shuts down before its owners go (PulseOutput's destructor).
PulseInput::~PulseInput() = default;

void PulseInput::start(Reports reports, Failed failed)
{
    stop();
    m_reports = std::move(reports);
    m_failed = std::move(failed);
    if (m_connection.state() != PulseConnection::State::Connected) {
        fail(NoServer);
        return;
    }
    const int generation = m_generation;
    auto post = [this, generation](std::function<void(PulseInput&)> job) {
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, generation, job = std::move(job)] {
                if (generation == m_generation)
                    job(*this);
            },
            Qt::QueuedConnection);
    };
    Locked locked(m_connection.loop());
    if (m_connection.state() != PulseConnection::State::Connected) {
        post([](PulseInput& input) { input.fail(NoServer); });
        return;
    }
    m_capture = std::make_unique<Capture>(m_connection.context(), std::move(post));
    m_answerTimer.start();
}

void PulseInput::stop()
{
    ++m_generation;
    m_answerTimer.stop();
    m_reports = {};
    m_failed = {};
    if (!m_capture)
        return;
    Locked locked(m_connection.loop());
    m_capture.reset();
}

// Called with the lock held when the connection goes: a listening stream
// goes first, and says why.
void PulseInput::dropStreams()
{
    if (!m_capture)
        return;
    m_capture->failOnce(NoServer);
    m_capture.reset();
}

void PulseInput::fail(const std::string& message)
{
    Failed failed = std::move(m_failed);
    stop();
    if (failed)
        failed(message);
}
