// The reminder's count on its own: the panel texts, the start and the end, the settings read
// live, nesting suspensions, and an end that falls into another operation's wait.
#include "app/Reminder.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Runs a Reminder without a window or sound: the hooks write panel texts, sounds and tour starts
// into lists and counters, and the two flags play the part of the surrounding program.
struct Harness {
    Settings settings;
    QStringList panel;
    QStringList sounds;
    int tourStarts = 0;
    bool buttonDown = false;
    bool waiting = false;
    // Stays last, because it is built from settings and from hooks that point into this object.
    // The constructor body changes the settings only afterwards, which works because the reminder
    // reads them live.
    Reminder reminder{settings, Hooks()};

    Harness() {
        settings.reminderEnabled = true;
        settings.reminderLimit = 1;
        settings.reminderAlarm = true;
        settings.reminderTimer = true;
        settings.soundReminder = u"/sounds/Reminder.wav"_s;
    }
    Reminder::Hooks Hooks() {
        Reminder::Hooks h;
        h.showPanel = [this](const QString& t) { panel << t; };
        h.playSound = [this](const QString& p) { sounds << p; };
        // A started tour leaves the timer button down, and the count does not start while it is
        // down.
        h.startTour = [this] {
            ++tourStarts;
            buttonDown = true;
        };
        h.timerButtonDown = [this] { return buttonDown; };
        h.otherOperationWaiting = [this] { return waiting; };
        return h;
    }
};

} // namespace

TEST(Reminder, PanelTexts) {
    // Minutes are not carried into hours, so 6000 seconds read 100:00, and a negative rest is
    // shown as 00:00.
    const std::pair<qint64, const char16_t*> countdown[] = {
        {599, u"09:59"}, {60, u"01:00"}, {59, u"00:59"},  {1, u"00:01"},
        {0, u"00:00"},   {-5, u"00:00"}, {3599, u"59:59"}, {6000, u"100:00"}};
    for (const auto& [seconds, text] : countdown)
        EXPECT_EQ(Reminder::CountdownText(seconds), QString::fromUtf16(text)) << seconds;
    // Takes minutes, while CountdownText takes seconds.
    EXPECT_EQ(Reminder::StartText(5), u"05:00"_s);
    EXPECT_EQ(Reminder::StartText(60), u"60:00"_s);
    EXPECT_EQ(Reminder::kStoppedText, u"--:--"_s);
}

TEST(Reminder, CountsDownAndActsOnceAtZero) {
    Harness h;
    h.reminder.Start();
    EXPECT_EQ(h.panel.last(), u"01:00"_s);
    // One tick is one second. Countdown() counts the time gone by, the panel the time left: after
    // 59 ticks of a one-minute limit they are 59 and 00:01.
    for (int k = 0; k < 59; ++k) h.reminder.Tick();
    EXPECT_EQ(h.panel.last(), u"00:01"_s);
    EXPECT_EQ(h.reminder.Countdown(), 59);
    EXPECT_EQ(h.tourStarts, 0);
    h.reminder.Tick();
    EXPECT_EQ(h.panel.last(), u"--:--"_s);
    EXPECT_FALSE(h.reminder.IsRunning());
    EXPECT_EQ(h.sounds, QStringList{u"/sounds/Reminder.wav"_s});
    EXPECT_EQ(h.tourStarts, 1);
    // Stopped: further ticks do nothing.
    h.reminder.Tick();
    EXPECT_EQ(h.tourStarts, 1);
    EXPECT_EQ(h.sounds.size(), 1);
}

TEST(Reminder, TheEndWaitsWhileAnotherOperationWaits) {
    Harness h;
    h.settings.reminderAlarm = false;
    h.reminder.Start();
    for (int k = 0; k < 59; ++k) h.reminder.Tick();
    // Set with one second left, so the first of the three ticks reaches zero and the others find
    // the end still held back. The count stays running at 00:00, and the first tick after the flag
    // clears starts the tour.
    h.waiting = true;
    for (int k = 0; k < 3; ++k) h.reminder.Tick();
    EXPECT_EQ(h.tourStarts, 0);
    EXPECT_TRUE(h.reminder.IsRunning());
    EXPECT_EQ(h.panel.last(), u"00:00"_s);
    h.waiting = false;
    h.reminder.Tick();
    EXPECT_EQ(h.tourStarts, 1);
    EXPECT_TRUE(h.sounds.isEmpty());
}

TEST(Reminder, RunsOnlyWhenSwitchedOnWithTheButtonUpAndNothingSuspendingIt) {
    Harness h;
    h.settings.reminderEnabled = false;
    h.reminder.Start();
    EXPECT_FALSE(h.reminder.IsRunning());
    EXPECT_EQ(h.panel.last(), u"--:--"_s);

    h.settings.reminderEnabled = true;
    // Switched on again, but the button alone must keep Restart from running the count.
    h.buttonDown = true;
    h.reminder.Restart();
    EXPECT_FALSE(h.reminder.IsRunning());
    h.buttonDown = false;
    h.reminder.Restart();
    EXPECT_TRUE(h.reminder.IsRunning());
    // Switched off in the options while running: the next tick stops it.
    h.settings.reminderEnabled = false;
    h.reminder.Tick();
    EXPECT_FALSE(h.reminder.IsRunning());
    EXPECT_EQ(h.panel.last(), u"--:--"_s);

    // Suspensions nest; the last resume starts from the full time.
    h.settings.reminderEnabled = true;
    h.settings.reminderLimit = 5;
    h.reminder.Start();
    h.reminder.Tick();
    // Two suspensions need two resumes. Start in between has no effect, and neither does the first
    // Resume.
    h.reminder.Suspend();
    h.reminder.Suspend();
    h.reminder.Start();
    EXPECT_FALSE(h.reminder.IsRunning());
    h.reminder.Resume();
    EXPECT_FALSE(h.reminder.IsRunning());
    h.reminder.Resume();
    EXPECT_TRUE(h.reminder.IsRunning());
    EXPECT_EQ(h.panel.last(), u"05:00"_s);
    // The tick made before the suspension is forgotten: the elapsed count is back at 0.
    EXPECT_EQ(h.reminder.Countdown(), 0);
    h.reminder.Resume(); // unbalanced: ignored
    EXPECT_FALSE(h.reminder.IsSuspended());

    // A limit below one minute counts as one; a user action starts the count again.
    h.settings.reminderLimit = -3;
    h.reminder.Restart();
    EXPECT_EQ(h.panel.last(), u"01:00"_s);
    for (int k = 0; k < 30; ++k) h.reminder.Tick();
    // After 30 ticks the panel stood at 00:30; one tick after the reset it shows 00:59 instead of
    // 00:29.
    h.reminder.ResetCountdown();
    h.reminder.Tick();
    EXPECT_EQ(h.panel.last(), u"00:59"_s);
}

