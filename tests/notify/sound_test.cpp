// The sound player on a real QMediaPlayer: the alarm restarts instead of overlapping, the
// failure sound only starts, empty and missing files play nothing.
#include "notify/desktop/SoundPlayer.h"

#include "TestEnv.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace {

// A mono 16-bit WAV file of `ms` milliseconds of a quiet tone.
void WriteWav(const QString& path, int ms) {
    const int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i)
        out << qint16(2000 * std::sin(i * 0.3));
    qvtest::WriteAll(path, data);
}

// Lets events run until `done` holds or the deadline passes (no assertion on the time).
bool WaitFor(const std::function<bool()>& done, int deadlineMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > deadlineMs) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

TEST(SoundPlayer, EmptyPathAndMissingFilePlayNothing) {
    qvtest::TempDir dir;
    SoundPlayer sound;
    for (const QString& path : {QString(), QStringLiteral("   "),
                                dir.file(QStringLiteral("none.wav")), dir.path() /* a folder */}) {
        sound.PlayAlarm(path);
        sound.PlayErrorSound(path);
        sound.PlayReminder(path);
        sound.Preview(path);
        sound.Stop(path);
        EXPECT_EQ(sound.PlayerFor(path), nullptr) << path.toStdString();
    }
    EXPECT_TRUE(sound.Requests().isEmpty()) << sound.Requests().join(u", ").toStdString();
    EXPECT_EQ(sound.PlayerCount(), 0);
}

TEST(SoundPlayer, AlarmStopsBeforePlayingAndKeepsOnePlayerPerFile) {
    qvtest::TempDir dir;
    const QString wav = dir.file(QStringLiteral("alarm with spaces.wav"));
    WriteWav(wav, 300);
    const QString err = dir.file(QStringLiteral("error.wav"));
    WriteWav(err, 300);
    SoundPlayer sound;
    sound.PlayAlarm(wav);
    sound.PlayAlarm(wav);
    sound.PlayErrorSound(err);
    sound.PlayErrorSound(err);
    sound.Preview(wav);
    const QString a = Canonical(wav), e = Canonical(err);
    const QStringList expected = {QStringLiteral("stop ") + a, QStringLiteral("play ") + a,
                                  QStringLiteral("stop ") + a, QStringLiteral("play ") + a,
                                  QStringLiteral("play ") + e, QStringLiteral("play ") + e,
                                  QStringLiteral("stop ") + a, QStringLiteral("play ") + a};
    EXPECT_EQ(sound.Requests(), expected) << sound.Requests().join(u"\n").toStdString();
    EXPECT_EQ(sound.PlayerCount(), 2);
    ASSERT_NE(sound.PlayerFor(wav), nullptr);
    EXPECT_EQ(sound.PlayerFor(wav)->source().toLocalFile(), a);
}

TEST(SoundPlayer, UnplayableFileIsIgnored) {
    qvtest::TempDir dir;
    const QString bad = dir.file(QStringLiteral("broken.wav"));
    qvtest::WriteAll(bad, "this is no sound");
    SoundPlayer sound;
    sound.PlayAlarm(bad);
    QMediaPlayer* p = sound.PlayerFor(bad);
    ASSERT_NE(p, nullptr);
    // The media layer gives up on it by itself; nothing is raised and the player stays usable.
    WaitFor([&] {
        return p->mediaStatus() == QMediaPlayer::InvalidMedia ||
               p->playbackState() == QMediaPlayer::StoppedState;
    });
    sound.PlayAlarm(bad);
    EXPECT_EQ(sound.PlayerCount(), 1);
}

// On the real media layer: a second alarm while the first plays starts the file again from
// the beginning, with one player, instead of a second copy.
TEST(SoundPlayer, SecondAlarmRestartsThePlayingFile) {
    qvtest::TempDir dir;
    const QString wav = dir.file(QStringLiteral("long.wav"));
    WriteWav(wav, 4000);
    SoundPlayer sound;
    sound.PlayAlarm(wav);
    QMediaPlayer* p = sound.PlayerFor(wav);
    ASSERT_NE(p, nullptr);
    const bool started = WaitFor([&] {
        return p->mediaStatus() == QMediaPlayer::InvalidMedia ||
               (p->playbackState() == QMediaPlayer::PlayingState && p->position() >= 300);
    });
    if (!started || p->mediaStatus() == QMediaPlayer::InvalidMedia)
        GTEST_SKIP() << "the media layer does not play WAV files on this machine (no GStreamer "
                        "plugins or no audio sink): "
                     << p->errorString().toStdString();
    const qint64 before = p->position();
    ASSERT_GE(before, 300);
    QList<int> states;
    QObject::connect(p, &QMediaPlayer::playbackStateChanged,
                     [&](QMediaPlayer::PlaybackState s) { states << int(s); });
    sound.PlayAlarm(wav);
    // Stopped and started again: back at the beginning, playing, still the only player.
    EXPECT_LT(p->position(), before);
    EXPECT_EQ(p->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(states,
              (QList<int>{int(QMediaPlayer::StoppedState), int(QMediaPlayer::PlayingState)}));
    EXPECT_EQ(sound.PlayerCount(), 1);
    // An error sound of the same file while it plays does not start a second copy either.
    sound.PlayErrorSound(wav);
    EXPECT_EQ(sound.PlayerCount(), 1);
    EXPECT_EQ(p->playbackState(), QMediaPlayer::PlayingState);
    sound.StopAll();
}

TEST(SoundPlayer, DialogFolder) {
    qvtest::TempDir dir;
    const QString media = QStringLiteral("/usr/share/sounds");
    EXPECT_EQ(SoundDialogFolder(QString(), media), media);
    EXPECT_EQ(SoundDialogFolder(dir.path(), media), dir.path());
    EXPECT_EQ(SoundDialogFolder(dir.file(QStringLiteral("gone")), media), media);
    EXPECT_EQ(kSoundFileFilter, QStringLiteral("サウンド (*.wav *.mp3)"));
}

// The reminder's default sound, shipped beside the program, is a file the media layer reads.
TEST(SoundPlayer, ShippedReminderSoundLoads) {
    const QString path = QStringLiteral(QUORVIN_REMINDER_WAV);
    ASSERT_TRUE(QFileInfo(path).isFile());
    SoundPlayer sound;
    sound.PlayReminder(path);
    QMediaPlayer* p = sound.PlayerFor(path);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(WaitFor(
        [&] { return p->mediaStatus() == QMediaPlayer::InvalidMedia || p->duration() > 0; }));
    EXPECT_NE(p->mediaStatus(), QMediaPlayer::InvalidMedia) << p->errorString().toStdString();
    EXPECT_GE(p->duration(), 1000);
    EXPECT_LE(p->duration(), 1500);
    sound.StopAll();
}

