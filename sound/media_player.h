#pragma once

#include "audio_output.h"
#include "data_file.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Plays sound files through an AudioOutput, one file open at a time, in the
// manner of a media control: set FileName, Open, then Play. The files are
// read by loadSound.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    // The time of day in whole seconds on the file system's clock, which
    // says whether a file has been still long enough for its sound to be
    // kept; tests give their own.
    using Now = std::function<std::int64_t()>;
    static std::int64_t timeOfDay();

    explicit MediaPlayer(AudioOutput& output, QObject* parent = nullptr, Now now = &MediaPlayer::timeOfDay);
    ~MediaPlayer() override;

    // The file that the next Open opens.
    QString FileName;

    // When true, the next Open sends a notice for the file it closes, if one
    // was open; it is reset by that Open. Play always sends one.
    bool Notify = false;

    // Closes the open file first, which cuts its sound, then opens FileName
    // and decodes the whole of it, unless it is a file lately decoded and
    // has not changed since. Throws Failure with the reason when it cannot; no
    // file is open afterwards.
    void Open();

    // Starts the open file from its beginning and returns at once. Throws
    // Failure("Aucun périphérique MCI ouvert") when no file is open.
    void Play();

    bool isOpen() const;
    // A sound started by Play that has neither ended nor been cut.
    bool isPlaying() const { return m_state == State::Playing; }

signals:
    // A completion notice (played to the end, cut by the next Open, or
    // closed), delivered on the GUI thread.
    void notified(MediaPlayer* sender);

private:
    std::shared_ptr<const Sound> soundOf(const QString& fileName);
    std::shared_ptr<const Sound> keptSound(const QString& fileName);
    void close();
    void sendNotice();
    void playEnded();

    // Open: a file's sound is loaded in the output. Playing: it was started,
    // and its notice is due when it ends or is cut.
    enum class State { Closed, Open, Playing };

    AudioOutput& m_output;
    Now m_now;
    State m_state = State::Closed;
    // The files last decoded, the latest first, each kept while its stamp
    // stays as it was.
    struct Decoded {
        FileStamp stamp;
        std::shared_ptr<const Sound> sound;
    };
    static constexpr std::size_t DecodedKept = 8;
    std::vector<Decoded> m_decoded;
};
