#include "pulse_input.h"

#include "pulse_cookie.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char ApplicationName[] = "Ecoutel";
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

}  // namespace

// One listening, from start() to stop(): its own loop thread, connection and
// record stream. Everything in it but the constructor and destructor runs on
// that thread.
struct PulseInput::Capture {
    using Post = std::function<void(std::function<void(PulseInput&)>)>;

    explicit Capture(Post post) : post(std::move(post)) {}
    ~Capture()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_free(loop);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // False when the loop or the connection cannot even be begun.
    bool begin()
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_threaded_mainloop_set_name(loop, "ecoutel-micro");
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), ApplicationName);
        if (!context)
            return false;
        if (zeroCookieWillDo())
            pa_context_load_cookie_from_file(context, "/dev/zero");
        pa_context_set_state_callback(context, &Capture::onContextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        return pa_threaded_mainloop_start(loop) >= 0;
    }

    static void onContextState(pa_context* context, void* self)
    {
        auto& capture = *static_cast<Capture*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            capture.openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            capture.failOnce(noMicrophone("le serveur de son ne répond pas."));
            break;
        default:
            break;
        }
    }

    void openStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, SampleRate, 1};
        stream = pa_stream_new(context, "Écoute du violon", &spec, nullptr);
        if (!stream) {
            failOnce(noMicrophone("le serveur de son a refusé l’enregistrement."));
            return;
        }
        pa_stream_set_state_callback(stream, &Capture::onStreamState, this);
        pa_stream_set_read_callback(stream, &Capture::onRead, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentLength, &spec));
        if (pa_stream_connect_record(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            failOnce(noMicrophone("le serveur de son a refusé l’enregistrement."));
    }

    static void onStreamState(pa_stream* stream, void* self)
    {
        auto& capture = *static_cast<Capture*>(self);
        if (pa_stream_get_state(stream) != PA_STREAM_FAILED)
            return;
        const int error = pa_context_errno(capture.context);
        capture.failOnce(noMicrophone(error == PA_ERR_NOENTITY ? "le bureau n’a pas de source d’entrée par défaut."
                                                               : "le serveur de son a refusé l’enregistrement."));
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
            input.m_answerTimer.stop();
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
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    PitchListener listener{SampleRate};
    std::vector<float> samples;
    bool failed = false;
};

PulseInput::PulseInput(std::chrono::milliseconds answerTimeout)
{
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeout);
    QObject::connect(&m_answerTimer, &QTimer::timeout, &m_receiver,
                     [this] { fail(noMicrophone("le serveur de son ne répond pas.")); });
}

PulseInput::~PulseInput()
{
    stop();
}

void PulseInput::start(Reports reports, Failed failed)
{
    stop();
    m_reports = std::move(reports);
    m_failed = std::move(failed);
    const int generation = m_generation;
    m_capture = std::make_unique<Capture>([this, generation](std::function<void(PulseInput&)> job) {
        QMetaObject::invokeMethod(&m_receiver, [this, generation, job = std::move(job)] {
            if (generation == m_generation)
                job(*this);
        }, Qt::QueuedConnection);
    });
    m_answerTimer.start();
    if (!m_capture->begin())
        fail(noMicrophone("le serveur de son ne répond pas."));
}

void PulseInput::stop()
{
    ++m_generation;
    m_answerTimer.stop();
    m_capture.reset();
    m_reports = {};
    m_failed = {};
}

void PulseInput::fail(const std::string& message)
{
    Failed failed = std::move(m_failed);
    stop();
    if (failed)
        failed(message);
}

AudioInput& desktopMicrophone()
{
    static PulseInput microphone;
    return microphone;
}
