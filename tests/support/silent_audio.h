#pragma once

#include "audio_output.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Takes the place of the sound server in the window tests: plays nothing and
// remembers what the media player asked of it, in order.
class SilentAudio : public AudioOutput {
public:
    enum class Event { Load, Start, Stop };

    std::vector<Event> events;
    std::shared_ptr<const Sound> loaded;  // the sound of the last load()

    // Runs inside start(), to look at the screen at the moment a sound starts.
    std::function<void()> whenStarted;

    void load(std::shared_ptr<const Sound> sound) override
    {
        events.push_back(Event::Load);
        loaded = std::move(sound);
        m_finished = {};
    }

    void start(std::function<void()> finished) override
    {
        events.push_back(Event::Start);
        m_finished = std::move(finished);
        if (whenStarted)
            whenStarted();
    }

    void stop() override
    {
        events.push_back(Event::Stop);
        m_finished = {};
    }

    // The started sound plays to its end now.
    void finish()
    {
        if (auto finished = std::exchange(m_finished, {}))
            finished();
    }

    int count(Event event) const { return int(std::ranges::count(events, event)); }

private:
    std::function<void()> m_finished;
};
