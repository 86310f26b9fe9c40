#pragma once
// Plays the user's WAV and MP3 files without blocking, on Qt Multimedia. One player per file:
// starting a file that already plays leaves it playing, as the media interface does; the
// alarm and the options dialog's play buttons stop the file first, so that it starts again
// from the beginning and never overlaps itself. An empty path plays nothing; a missing or
// unplayable file, and a machine without an audio output, are silently ignored.
#include "tour/TourWindow.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QAudioOutput;

namespace qv {

// The options dialog's file choice: the filter, and the folder it opens in (the folder last
// chosen while it exists, else the system's sound folder).
inline const QString kSoundFileFilter = QStringLiteral("サウンド (*.wav *.mp3)");
QString SoundDialogFolder(const QString& lastChosenFolder, const QString& mediaFolder);

class SoundPlayer final : public QObject, public TourSound {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Starts the file (a file that already plays goes on).
    void Play(const QString& path);
    // Stops the file and rewinds it.
    void Stop(const QString& path);
    // Stop, then play from the beginning.
    void Restart(const QString& path);

    // The tour's sounds: the alarm at a task's bid time restarts; the failure sound only starts.
    void PlayAlarm(const QString& path) override { Restart(path); }
    void PlayErrorSound(const QString& path) override { Play(path); }
    // The main window's reminder sound: only started.
    void PlayReminder(const QString& path) { Play(path); }
    // The options dialog's play buttons: like the alarm.
    void Preview(const QString& path) { Restart(path); }

    // Stops every file and releases the players.
    void StopAll();

    // What was asked of the media layer, in order ("play PATH", "stop PATH"), for tests and
    // the debug log; requests that do nothing (empty path, missing file) are not listed.
    const QStringList& Requests() const { return m_requests; }
    // The player of a file, or null when the file was never played.
    QMediaPlayer* PlayerFor(const QString& path) const;
    int PlayerCount() const { return int(m_players.size()); }
    // True when the machine offers an audio output.
    static bool HasAudioOutput();

private:
    QMediaPlayer* Open(const QString& path);
    static QString Key(const QString& path);

    struct Entry {
        std::unique_ptr<QMediaPlayer> player;
        std::unique_ptr<QAudioOutput> output;
    };
    std::map<QString, Entry> m_players;
    QStringList m_requests;
};

} // namespace qv
