/*
 * Runs libpulse's threaded main loop and keeps one context on it, turning asynchronous answers
 * into blocking calls. connect() and learnServer() send a request and sleep in waitUntil(); the
 * static callbacks, on the sound thread, record the outcome in m_state, m_serverKnown or
 * m_timedOut and signal the loop to wake it. startThread() must come before connect(), which needs
 * the loop. A failed connect() takes its context down again before it throws, so it can be
 * retried.
 */
#include "pulse_connection.h"

#include "error_report.h"
#include "pulse_cookie.h"

#include <cstring>
#include <utility>

QString noOutputMessage()
{
    return QStringLiteral("Aucune sortie audio n’est disponible");
}

// Dropping the reference does not cancel the operation: its callback still runs. Null, from a
// request that could not be made, is accepted.
void forget(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

Locked::Locked(pa_threaded_mainloop* loop)
    : m_loop(loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

Locked::~Locked()
{
    pa_threaded_mainloop_unlock(m_loop);
}

PulseConnection::PulseConnection(pa_usec_t answerTimeout)
    : m_answerTimeout(answerTimeout)
{
}

PulseConnection::~PulseConnection()
{
    shutDown();
}

void PulseConnection::startThread()
{
    if (m_state != State::NoThread)
        return;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        throw Failure(noOutputMessage());
    // Before the start: on a running loop libpulse renames the calling
    // thread, so the program itself would be listed as "ecoutel-sound".
    pa_threaded_mainloop_set_name(m_loop, "ecoutel-sound");
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        // Forget the loop, or the next load would wait on a thread that
        // never runs.
        pa_threaded_mainloop_free(std::exchange(m_loop, nullptr));
        throw Failure(noOutputMessage());
    }
    m_state = State::Disconnected;
}

// Waits, lock held, for `settled` or the answer timeout.
template <typename Predicate>
bool PulseConnection::waitUntil(Predicate settled)
{
    // The wait releases the lock while it sleeps, which lets the callbacks run. Any signal can
    // wake it, hence the loop. The timer is made on m_context, so that must exist already.
    m_timedOut = false;
    pa_time_event* timer = newTimer(pa_rtclock_now() + m_answerTimeout, &PulseConnection::onTimeout, this);
    while (!settled() && !m_timedOut)
        pa_threaded_mainloop_wait(m_loop);
    freeTimer(timer);
    // Asked once more, so an answer that arrives together with the timeout still counts.
    return settled();
}

void PulseConnection::connect()
{
    if (m_state == State::Connected)
        return;
    // Clears what a refused or dropped connection left behind, the owners' streams included.
    disconnect();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), ApplicationName);
    if (!m_context)
        throw Failure(noOutputMessage());
    if (zeroCookieWillDo())
        pa_context_load_cookie_from_file(m_context, "/dev/zero");
    // Set before connecting, so that no state change is missed.
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    const bool connected =
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && waitUntil([this] {
            // m_state is Disconnected during the handshake too, so only the context's own state
            // tells a refusal from a connection still being made.
            return m_state == State::Connected || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
        })
        && m_state == State::Connected && learnServer();
    if (!connected) {
        disconnect();
        throw Failure(noOutputMessage());
    }
}

bool PulseConnection::learnServer()
{
    m_serverKnown = false;
    pa_operation* asked = pa_context_get_server_info(m_context, &PulseConnection::onServerInfo, this);
    if (!asked)
        return false;
    const bool answered = waitUntil([this] { return m_serverKnown || m_state != State::Connected; }) && m_serverKnown;
    // Keeps a late answer from calling onServerInfo() after the wait was given up.
    if (!answered)
        pa_operation_cancel(asked);
    pa_operation_unref(asked);
    return answered;
}

// The owners' streams go first: a stream outliving its context is freed
// with nothing left to tell the server.
void PulseConnection::disconnect()
{
    for (StreamOwner* owner : m_owners)
        owner->dropStreams();
    if (m_state == State::Connected)
        m_state = State::Disconnected;
    if (!m_context)
        return;
    // Disconnecting changes the context's state, which would otherwise call onContextState() in
    // the middle of the teardown.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(std::exchange(m_context, nullptr));
}

void PulseConnection::shutDown()
{
    if (m_state == State::NoThread)
        return;
    // Waits for the sound thread to end, which would deadlock if the caller held the lock.
    // Afterwards no callback can run, so disconnect() needs no lock; the loop is freed last
    // because the context uses it.
    pa_threaded_mainloop_stop(m_loop);
    disconnect();
    pa_threaded_mainloop_free(std::exchange(m_loop, nullptr));
    m_state = State::NoThread;
}

void PulseConnection::addOwner(StreamOwner& owner)
{
    // Only the pointer is kept and nothing removes it, so an owner must live until the last
    // disconnect() has called its dropStreams().
    m_owners.push_back(&owner);
}

pa_time_event* PulseConnection::newTimer(pa_usec_t at, pa_time_event_cb_t call, void* data)
{
    // `at` is a moment on the pa_rtclock_now() clock, not a delay.
    return pa_context_rttime_new(m_context, at, call, data);
}

void PulseConnection::restartTimer(pa_time_event* timer, pa_usec_t at)
{
    pa_context_rttime_restart(m_context, timer, at);
}

void PulseConnection::freeTimer(pa_time_event*& timer)
{
    // The caller's pointer is set to null, so freeing a timer twice does nothing.
    if (timer)
        pa_threaded_mainloop_get_api(m_loop)->time_free(std::exchange(timer, nullptr));
}

void PulseConnection::onContextState(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    // Every state but READY counts as Disconnected, the intermediate ones of a connection being
    // made included.
    connection->m_state = pa_context_get_state(context) == PA_CONTEXT_READY ? State::Connected : State::Disconnected;
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

void PulseConnection::onServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    // pipewire-pulse calls itself "PulseAudio (on PipeWire 0.3.65)".
    const bool pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    // An answer without info or server name is taken as PulseAudio and still counts as an answer.
    connection->m_server = pipeWire ? Server::PipeWire : Server::PulseAudio;
    connection->m_serverKnown = true;
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

void PulseConnection::onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    connection->m_timedOut = true;
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}
