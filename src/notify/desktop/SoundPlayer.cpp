#include "notify/desktop/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

namespace qv {

namespace {
// A handful of sound files at most are ever chosen; beyond this many players the least
// recently added idle ones are let go so that a long run holds no stream of players.
constexpr std::size_t kMaxPlayers = 8;
} // namespace

QString SoundDialogFolder(const QString& lastChosenFolder, const QString& mediaFolder) {
    if (!lastChosenFolder.trimmed().isEmpty() && QFileInfo(lastChosenFolder.trimmed()).isDir())
        return lastChosenFolder.trimmed();
    return mediaFolder;
}

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() {
    StopAll();
}

QString SoundPlayer::Key(const QString& path) {
    const QFileInfo f(path);
    const QString canonical = f.canonicalFilePath();
    return canonical.isEmpty() ? f.absoluteFilePath() : canonical;
}

bool SoundPlayer::HasAudioOutput() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

QMediaPlayer* SoundPlayer::PlayerFor(const QString& path) const {
    if (path.trimmed().isEmpty()) return nullptr;
    const auto it = m_players.find(Key(path.trimmed()));
    return it == m_players.end() ? nullptr : it->second.player.get();
}

QMediaPlayer* SoundPlayer::Open(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    // A file that is not there (or a folder) is not played; the media layer would only
    // report an error nobody reads.
    if (!QFileInfo(trimmed).isFile()) return nullptr;
    const QString key = Key(trimmed);
    auto it = m_players.find(key);
    if (it != m_players.end()) return it->second.player.get();

    if (m_players.size() >= kMaxPlayers) {
        for (auto i = m_players.begin(); i != m_players.end(); ++i) {
            if (i->second.player->playbackState() != QMediaPlayer::PlayingState) {
                m_players.erase(i);
                break;
            }
        }
    }
    Entry e;
    e.player = std::make_unique<QMediaPlayer>();
    e.output = std::make_unique<QAudioOutput>();
    e.player->setAudioOutput(e.output.get());
    // Errors (unsupported format, no audio device) are not examined: the sound just does not
    // play, as with the media interface's commands.
    e.player->setSource(QUrl::fromLocalFile(key));
    QMediaPlayer* player = e.player.get();
    m_players.emplace(key, std::move(e));
    return player;
}

void SoundPlayer::Play(const QString& path) {
    QMediaPlayer* player = Open(path);
    if (!player) return;
    m_requests << QStringLiteral("play ") + Key(path.trimmed());
    player->play();
}

void SoundPlayer::Stop(const QString& path) {
    QMediaPlayer* player = PlayerFor(path);
    if (!player) return;
    m_requests << QStringLiteral("stop ") + Key(path.trimmed());
    player->stop();
    player->setPosition(0);
}

void SoundPlayer::Restart(const QString& path) {
    if (!Open(path)) return;
    Stop(path);
    Play(path);
}

void SoundPlayer::StopAll() {
    for (auto& [key, e] : m_players)
        e.player->stop();
    m_players.clear();
}

} // namespace qv
