#pragma once

#include <pulse/pulseaudio.h>

#include <QString>

#include <vector>

// The name the server lists the program's context and streams under.
inline constexpr char ApplicationName[] = "Ecoutel";

QString noOutputMessage();

// Lets go of an operation whose answer nobody waits for.
void forget(pa_operation* operation);

// Holds the sound thread's lock for as long as it lives.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Whoever makes streams on the connection: it is told to let them go before
// the context they were made on goes.
class StreamOwner {
public:
    virtual void dropStreams() = 0;

protected:
    ~StreamOwner() = default;
};

// The sound thread and the one context on the server. Every stream the
// program makes goes on this context, each kind kept by an owner of its own:
// the notes' playback streams (NoteStreams), and beside them a record stream
// from the default source would be another owner (addOwner), so that
// playing and listening share one connection and one thread.
//
// Everything but shutDown() is called with the lock held (Locked): the GUI
// thread takes it, libpulse's callbacks run with it.
class PulseConnection {
public:
    enum class State {
        // Nothing asked of the server yet: no sound thread.
        NoThread,
        // The sound thread runs, with no context, or one the server refused,
        // dropped, or never answered on.
        Disconnected,
        // Connected: streams can be made on context().
        Connected,
    };

    explicit PulseConnection(pa_usec_t answerTimeout);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // NoThread -> Disconnected; called without the lock. Throws Failure when
    // the thread cannot start.
    void startThread();
    // Disconnected -> Connected, after the owners have let their streams go;
    // throws Failure when the server refuses or does not answer within the
    // answer timeout.
    void connect();
    // Any state -> NoThread: stops the thread, then lets every stream and the
    // context go. Called without the lock.
    void shutDown();

    State state() const { return m_state; }
    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

    void addOwner(StreamOwner& owner);

    // Timers on the sound thread, `call` run with the lock held.
    pa_time_event* newTimer(pa_usec_t at, pa_time_event_cb_t call, void* data);
    void restartTimer(pa_time_event* timer, pa_usec_t at);
    void freeTimer(pa_time_event*& timer);

private:
    template <typename Predicate>
    bool waitUntil(Predicate settled);
    void disconnect();

    static void onContextState(pa_context* context, void* self);
    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    // A server that accepts the connection but never answers must not
    // freeze the window for good.
    pa_usec_t m_answerTimeout;
    bool m_timedOut = false;
    State m_state = State::NoThread;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::vector<StreamOwner*> m_owners;
};
