#pragma once

#include "audio_input.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

// Passes a microphone through, counting the starts and the reports it
// gives, so that a test or a benchmark can wait for a stretch of sound to
// have been analysed.
class CountedMicrophone : public AudioInput {
public:
    explicit CountedMicrophone(AudioInput& microphone)
        : m_microphone(microphone)
    {
    }

    int reports = 0;
    int starts = 0;
    double seconds = 0;  // of sound analysed since the last start
    // When the first note heard since the last start reached the caller's
    // thread: what the screen is told, before it paints.
    std::optional<std::chrono::steady_clock::time_point> heardAt;

    void start(Reports reports, Failed failed) override
    {
        ++starts;
        this->reports = 0;
        seconds = 0;
        heardAt.reset();
        m_microphone.start(
            [this, reports = std::move(reports)](const ListeningReport& report) {
                ++this->reports;
                seconds = report.seconds;
                if (!report.heard.empty() && !heardAt)
                    heardAt = std::chrono::steady_clock::now();
                reports(report);
            },
            std::move(failed));
    }
    void stop() override { m_microphone.stop(); }

private:
    AudioInput& m_microphone;
};
