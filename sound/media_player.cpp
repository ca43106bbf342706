#include "media_player.h"

#include "data_file.h"
#include "error_report.h"
#include "sound_file.h"

#include <QMetaObject>
#include <QPointer>

#include <ctime>

#include <algorithm>
#include <utility>

std::int64_t MediaPlayer::timeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

MediaPlayer::MediaPlayer(AudioOutput& output, QObject* parent, Now now)
    : QObject(parent)
    , m_output(output)
    , m_now(std::move(now))
{
}

MediaPlayer::~MediaPlayer()
{
    if (m_state != State::Closed)
        m_output.stop();
}

void MediaPlayer::Open()
{
    const bool noticeForClose = Notify && m_state != State::Closed;
    Notify = false;
    close();
    if (noticeForClose)
        sendNotice();
    m_output.load(soundOf(FileName));
    m_state = State::Open;
}

// Each press looks at its note's file again, so a file removed, replaced or
// broken since is seen at once; but a note is decoded again only when its
// file has changed: the press is heard sooner. An exercise draws from a few
// notes, so the last few decoded are kept; a file changed too lately for a
// later change to show in its stamp is decoded at every open.
std::shared_ptr<const Sound> MediaPlayer::soundOf(const QString& fileName)
{
    if (std::shared_ptr<const Sound> kept = keptSound(fileName))
        return kept;
    const DataFile data(fileName);
    auto sound = std::make_shared<const Sound>(loadSound(data, fileName));
    if (!data.stamp().settledBy(m_now()))
        return sound;
    if (m_decoded.size() == DecodedKept)
        m_decoded.pop_back();
    m_decoded.insert(m_decoded.begin(), {data.stamp(), std::move(sound)});
    return m_decoded.front().sound;
}

// The sound of a file as it was when decoded, on a look at its name alone:
// opening it again would delay the press for nothing. Anything else, even a
// name that is no longer a regular file, goes to the open that checks it.
std::shared_ptr<const Sound> MediaPlayer::keptSound(const QString& fileName)
{
    const std::optional<FileStamp> stamp = stampOfName(fileName);
    if (!stamp || !stamp->settledBy(m_now()))
        return nullptr;
    const auto known = std::find_if(m_decoded.begin(), m_decoded.end(),
                                    [&](const Decoded& decoded) { return decoded.stamp == *stamp; });
    if (known == m_decoded.end())
        return nullptr;
    std::rotate(m_decoded.begin(), known, known + 1);
    return m_decoded.front().sound;
}

void MediaPlayer::Play()
{
    if (m_state == State::Closed)
        throw Failure(QStringLiteral("Aucun périphérique MCI ouvert"));
    if (m_state == State::Playing)
        sendNotice();
    m_state = State::Playing;
    m_output.start([player = QPointer<MediaPlayer>(this)] {
        if (player)
            player->playEnded();
    });
}

bool MediaPlayer::isOpen() const
{
    return m_state != State::Closed;
}

void MediaPlayer::close()
{
    if (m_state == State::Closed)
        return;
    m_output.stop();
    if (std::exchange(m_state, State::Closed) == State::Playing)
        sendNotice();
}

// Notices come as later events, never inside the call that caused them: a
// handler that re-arms Notify must see the Open that sent them finished.
void MediaPlayer::sendNotice()
{
    QMetaObject::invokeMethod(
        this, [this] { emit notified(this); }, Qt::QueuedConnection);
}

void MediaPlayer::playEnded()
{
    if (m_state == State::Playing)
        m_state = State::Open;
    emit notified(this);
}
