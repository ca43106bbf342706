#pragma once

#include "audio_output.h"
#include "pulse_connection.h"

#include <QObject>

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The notes' playback streams on the connection, each in its role. Each note
// plays on a stream of its own, from index 0, so that the sample at any index
// of a cut note's stream is known; the next note's is connected ahead, from
// the first load on, so that a note starts at once, from idle as when it cuts
// another. A cut note fades out in a few milliseconds instead of stopping
// dead, which would click.
//
// Everything is called with the connection's lock held, and only while the
// connection is Connected.
class NoteStreams final : public StreamOwner {
public:
    NoteStreams(PulseConnection& connection, pa_usec_t keepReadyRunning, pa_usec_t targetLength);
    ~NoteStreams();
    NoteStreams(const NoteStreams&) = delete;
    NoteStreams& operator=(const NoteStreams&) = delete;

    // Gets ready to play `sound` in `format`, a stream connected for it.
    void load(std::shared_ptr<const Sound> sound, const pa_sample_spec& format);
    // Cuts the note and forgets the sound.
    void unload();
    // Plays the loaded sound from its beginning; `finished` runs on the GUI
    // thread once it has played to its end, unless it is cut first.
    void play(std::function<void()> finished);
    // Sounding -> Fading.
    void cut();
    // Called at every load, stop and end of a note.
    void markInUse();

    void dropStreams() override;

private:
    // What a stream is for; its state changes mean something else in each
    // role (changed()).
    enum class Role {
        // Connected ahead, playing nothing, for the next note.
        Ready,
        // The note that plays.
        Sounding,
        // A cut note, rewritten to fade out once the server has told where
        // it is, and dropped once the fade has long been heard.
        Fading,
        // Let go while the server was still making it: it cannot be
        // disconnected before it is made, so it goes once it is.
        Abandoned,
    };
    struct Note;
    using Owned = std::unique_ptr<Note>;

    // A person at practice presses again within seconds of the last note or
    // of a new one being loaded: meanwhile the ready stream runs, playing
    // nothing, and its note is heard at the server's next cycle (PipeWire
    // starts a corked stream a cycle later). After `m_keepRunning` of no
    // use, as long as the servers themselves wait before they let an unused
    // device sleep, the output goes idle and the ready stream is corked: the
    // server neither plays it nor waits on it.
    enum class Activity {
        Idle,
        // Since the last use, for as long as the keep-running timer runs.
        InUse,
    };

    bool inUse() const;
    Owned newStream(Role role);
    bool fits(const Note& note) const;
    void startNote();
    void queue(Note& note, std::size_t limit);
    void prepareReady();
    void runReadyWhileInUse();
    void keepRunningDue();
    void stopKeepRunning();
    void end();
    void abandon(Owned stream);
    static void erase(std::vector<Owned>& streams, const Note& stream);
    void dropFadesDue();
    void writeFade(Note& cutNote);
    void changed(Note& stream);

    static void onStreamState(pa_stream*, void* stream);
    static void onKeepRunningOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void onFadeOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void onCutTiming(pa_stream*, int success, void* stream);
    static void onStarted(pa_stream*, void* stream);
    static void onRest(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* stream);
    static void onWritable(pa_stream*, std::size_t requested, void* stream);
    static void onDrained(pa_stream*, int success, void* stream);

    PulseConnection& m_connection;
    // Receives the end-of-sound calls on the GUI thread; calls still queued
    // when the output goes away die with it.
    QObject m_receiver;

    // What each stream asks the server to keep queued ahead of what is
    // heard; the server derives its latency, and PipeWire its cycle, from it.
    pa_usec_t m_targetLength;
    pa_sample_spec m_format{};
    std::shared_ptr<const Sound> m_sound;

    Owned m_ready;
    Owned m_sounding;
    std::vector<Owned> m_fading;  // oldest first
    std::vector<Owned> m_abandoned;
    pa_time_event* m_fadeTimer = nullptr;

    pa_usec_t m_keepRunning;
    Activity m_activity = Activity::Idle;
    pa_time_event* m_keepRunningTimer = nullptr;
    pa_usec_t m_lastUse = 0;

    // Bumped by every start and stop, so that the end of a cut sound,
    // already on its way to the GUI thread, is never reported.
    std::uint64_t m_playId = 0;
};
