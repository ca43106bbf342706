/*
 * Opens a synchronous PulseAudio playback stream whose buffer settings fix only the target length,
 * leaving the rest to the server. A failed open ends the process, so callers get a usable stream,
 * which they own and release with pa_simple_free.
 */
#include "plain_stream.h"

#include "monitor_recorder.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

pa_simple* plainStream(const char* sink, std::chrono::milliseconds targetLength)
{
    const pa_sample_spec spec{PA_SAMPLE_S16NE, MonitorRecorder::Rate, 1};
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // PulseAudio sizes buffers in bytes, so milliseconds become microseconds, then bytes of this
    // sample format.
    attributes.tlength = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(targetLength.count()) * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "bench-plain", PA_STREAM_PLAYBACK, sink, "note", &spec, nullptr, &attributes, &error);
    if (!stream) {
        std::fprintf(stderr, "plain stream: %s\n", pa_strerror(error));
        std::exit(1);
    }
    return stream;
}
